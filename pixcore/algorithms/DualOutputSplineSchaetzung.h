#pragma once
// The engine behind the dual-output calibration: from calibration images it
// measures how the right readout half of a sensor differs from the left as a
// function of level, bins the differences, fits uniform cubic B-splines to
// them (a coarse main spline over all bins and finer pieces over the low
// bins) and writes the coefficients as the firmware correction table: word 0
// the piece count, words 1 and 2 the main knot step and interval count, the
// N0 + 3 main coefficients, then per further piece its step, interval count
// and N + 3 coefficients; every coefficient in grey levels times 1024,
// rounded half away from zero; at most 67 words.
//
// Tables, vectors and images from outside are never read past 67 words or
// past their own size, whatever counts they announce. One object belongs to
// one thread.
#include "pixcore/Matrizen.h"

#include <vector>

class VektorMatrixAlgorithmenInterface;

// Difference sums and counts per level and channel, fed from the row-pair
// means left (the cut "links") and right of the seam.
class DualOutputStatistik001 {
public:
    explicit DualOutputStatistik001(int levelLimit);
    virtual ~DualOutputStatistik001() = default;

    int InitDiff(int L);
    int ResetDiff();
    int ResetSchnittLinks();
    int ResetSchnittRechts();
    int SetLinksSchnitt(int n, int* c0, int* c1, int* c2, int* c3);
    int SetRechtsSchnitt(int n, int* c0, int* c1, int* c2, int* c3);
    // 1, nothing added, when the cuts differ in length.
    int UpdateDiff();
    int UpdateDiff2();
    int AddDiff(int left, int right, int* diffs, int* counts) const;
    // One entry at the cut's mean level; 1 for an empty left cut. Means at
    // or above the level limit are dropped.
    int AddDiff2(const int* left, const int* right, int* diffs, int* counts) const;
    int GetDiff(int& nBins, int* bins, int* d0, int* d1, int* d2, int* d3, int binWidth, int minCount) const;
    int GetAnz(int& nBins, int* bins, int* c0, int* c1, int* c2, int* c3, int binWidth, int) const;
    int GetDiff(const int* diffs, const int* counts, int n, int minCount) const;
    int GetAnz(const int* counts, int n, int) const;

    // The number of bins of width w (taken as at least 1).
    int BinAnzahl(int w) const { return (levelLimit + 1) / (w < 1 ? 1 : w); }
    int LevelLimit() const { return levelLimit; }

private:
    int levelLimit = 0;
    std::vector<int> summe[4];
    std::vector<int> anzahl[4];
    std::vector<int> links[4];
    std::vector<int> rechts[4];
};

class DualOutputSplineSchaetzung001 {
public:
    enum { kWerte = 64, kTabelle = 67, kMaxStuecke = 16 };

    DualOutputSplineSchaetzung001(VektorMatrixAlgorithmenInterface* profiles = nullptr, int maxGrey = 0x3fff,
                                  int capacity = 4000);
    virtual ~DualOutputSplineSchaetzung001();
    DualOutputSplineSchaetzung001(const DualOutputSplineSchaetzung001&) = delete;
    DualOutputSplineSchaetzung001& operator=(const DualOutputSplineSchaetzung001&) = delete;

    virtual int Init(int width, int count, int* columns);
    virtual int Init();
    virtual int BerechneMessbereichOffset(int width, int count, int* columns);
    virtual int AddBild(int phase, CI2Matrix* image);
    // 1, header and values untouched, when the estimate would need more than
    // 64 values or a fit refuses its input.
    virtual int SchaetzeSplinePrm(int zeroLevel, int* header, double* values);
    virtual int SchaetzeSplinePrm2(int zeroLevel, int* header, double* values);

    int SetParameterMessung(CBereich* region, int binWidth, int minCount);
    int GetParameterMessung(CBereich* region, int& binWidth, int& minCount) const;
    int SetParameterSchaetzung(int selector, int mainStep, int pieces, int* steps, int* lengths, int* endModes);
    int GetParameterSchaetzung(int& selector, int& mainStep, int& pieces, int* steps, int* lengths,
                               int* endModes) const;
    int SetKalibrierTyp(int t);
    int GetKalibrierTyp(int& t) const;
    int SetMessbereichTyp(int t);
    int GetMessbereichTyp(int& t) const;
    int InitRampenbildSchaetzParameter00();
    int InitPunktbildSchaetzParameter00();
    int InitPunktbildSchaetzParameter01();
    int InitQuarnMessbereichParameter00();

    int CreateDiffLenVektoren(int n);
    int CreateRGBVektoren();
    int ClearRGBVektoren();
    int SetDiffVektoren(int n, int* bins, int* d0, int* d1, int* d2, int* d3);
    int GetDiffVektoren(int& n, int* bins, int* d0, int* d1, int* d2, int* d3) const;
    int SetAnzVektoren(int n, int* c0, int* c1, int* c2, int* c3);
    int GetAnzVektoren(int& n, int* c0, int* c1, int* c2, int* c3) const;
    // 1 negative set, 2 too few rows; the vectors take columns / 2 bins.
    int SetDiffBild(int set, CI2Matrix* image);
    // 1 negative set, 2 too few rows, 3 fewer than 2 x bins columns.
    int GetDiffBild(int set, CI2Matrix* image) const;

    int BerechneErweiterungsVektorenLen(int zeroLevel, int piece, int& length);
    int BerechneErweiterungsVektorenLen2(int zeroLevel, int piece, int& length);
    int BerechneErweiterungsVektoren(int zeroLevel, int piece, int capacity, int* weights, int* values);
    int BerechneErweiterungsVektoren2(int zeroLevel, int piece, int capacity, int* weights, int* values);

    int ConvertSchaetzWerteInFirmwareFormat(const int* header, const double* values, int* table) const;
    int ConvertFirmwareFormatInSchaetzWerte(const int* table, int* header, double* values) const;
    int CheckFirmwareFormat(const int* table) const;
    int GetAktSplineDefLen() const;
    int GetAktSplineDefLen(const int* table) const;

    int SpaltenVersatz() const { return versatz; }
    int BinAnzahl() const { return binAnzahl; }

private:
    int Erweiterung(int zeroLevel, int piece, bool fortgesetzt, int capacity, int* weights, int* values,
                    int* length);
    void Voreinstellung(int w, int minCount, int mainStep, int p, const int* s, const int* l, int mode);
    int BinBreite() const { return binBreite < 1 ? 1 : binBreite; }

    int maxGrau;
    int kapazitaet;
    std::vector<int> profil[8];
    int binAnzahl = 0;
    std::vector<int> bins;
    std::vector<int> diff[4];
    std::vector<int> anz[4];
    std::vector<int> mittelDiff, mittelAnz;
    const int* gewaehlteDiff = nullptr;
    const int* gewaehlteAnz = nullptr;
    int kalibrierTyp = 2;
    int binBreite = 16;
    int minAnzahl = 4;
    int kanal = -1;
    int hauptSchritt = 64;
    int stuecke = 0;
    int schritte[kMaxStuecke] = {32, 16, 8, 4, 2};
    int laengen[kMaxStuecke] = {128, 64, 32, 16, 8};
    int endModi[kMaxStuecke] = {1, 1, 1, 1, 1};
    DualOutputStatistik001 statistik;
    int messbereichTyp = 0;
    CBereich bereich;
    int versatz = 0;
    int kopf[4] = {0, 0, 0, 0};
    double werte[kWerte] = {};
    bool fremdeDiff = false;
    bool fremdeAnz = false;
    VektorMatrixAlgorithmenInterface* profile;
    bool eigeneProfile = false;
};
