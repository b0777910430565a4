#pragma once
// The development pipeline's object: the three step lists, the image
// correction, in/out and selection blocks, the parameter set loaded last
// for every step type, the run's buffers and the three tone tables.
//
// Every public operation catches: an int thrown below becomes its result
// and an exhausted allocation BE_FEHLER_SPEICHER.
//
// One thread at a time; nothing here locks.
#include "pixcore/BildEntwicklungInterface.h"
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <new>
#include <vector>

namespace entwicklung {

// Runs f: an int thrown below is the result, an exhausted allocation
// BE_FEHLER_SPEICHER.
template <class F>
int Geschuetzt(F f) {
    try {
        return f();
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return BE_FEHLER_SPEICHER;
    }
}

}  // namespace entwicklung

class BildEntwicklungInterface1 : public BildEntwicklungInterface {
public:
    // Storage of the step lists, and the entries one run reads.
    enum { kBayerPlaetze = 60, kRGBPlaetze = 60, kBayerRGBPlaetze = 15, kLaufPlaetze = 10 };
    enum { kTypen = 80 };

    struct Schrittliste {
        explicit Schrittliste(int plaetze) : ints(4 * static_cast<std::size_t>(plaetze) + 1, 0) {}
        int Plaetze() const { return static_cast<int>((ints.size() - 1) / 4); }
        int Laenge() const { return 4 * ints[0] + 1; }
        std::vector<int> ints;  // count, then {type, set, algorithm, off} per entry
    };

    // Throws std::bad_alloc when an interface cannot be made.
    BildEntwicklungInterface1();
    ~BildEntwicklungInterface1() override;
    // It owns its interfaces and tables: a copy would free them twice.
    BildEntwicklungInterface1(const BildEntwicklungInterface1&) = delete;
    BildEntwicklungInterface1& operator=(const BildEntwicklungInterface1&) = delete;

    int GetVersion(int& major, int& minor, int& build) override;
    int GetLastError() override;
    int SetParameter(int id, const int* ints, const double* doubles) override;
    int GetParameter(int id, int* ints, double* doubles) override;
    int GetParameterLen(int id, int& ints, int& doubles) override;
    int GetParameterName(int id, char* name) override;
    int SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) override;
    int SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) override;
    int GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) override;
    int GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) override;
    int SetParameterInPrmListe(int id, int set) override;
    int SetAlleParameterInPrmListe(int set) override;
    int GetParameterAusPrmListe(int id, int set) override;
    int GetAlleParameterAusPrmListe(int set) override;
    int GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets, ProzessPrmListe* list) override;
    int GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets) override;
    int DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) override;
    int DelParameterInPrmListe(int id, int set) override;
    int SetPrmListe(ProzessPrmListe* list) override;
    int GetPrmListe(ProzessPrmListe*& list) override;
    int SetSchrittParameterInPrmListe(int type, int set) override;
    int GetSchrittParameterAusPrmListe(int type, int set) override;
    int DelSchrittParameterInPrmListe(int type, int set) override;
    int GetSchrittParameterIdsAusPrmListe(int type, int max, int& count, int* sets) override;
    int GetAlgorithmusIds(int type, int ignored, int& count, int* ids) override;
    int GetAlgorithmusVorgaben(int type, int ignored, int& count, int* ids) override;
    int GetSchrittName(int type, char* name) override;
    int GetSchrittTyp(int& type, const char* name) override;
    int GetSchrittKlasse(int type, int& klasse) override;
    int ResetSchrittParameterSatz(int type) override;
    int GetAusgabeGroesse(const int in[2], int out[2]) override;
    int Entwickle(CI2Matrix* bayer, C3I2Matrizen* rgb) override;
    CTimeTable* GetTimeTable() override;

    // ---- the run's parts ----
    virtual int BayerSchritte();
    virtual int BayerRGBSchritte();
    virtual int RGBSchritte();
    virtual int SchrittAusfuehren(int type, int set, int algorithm);
    virtual int SchrittWeissKorrektur(int algorithm);
    virtual int SchrittFarbInterpolation(int algorithm);
    virtual int SchrittRGBAbtastung(int algorithm);
    virtual int SchrittBinning(int algorithm);
    virtual int SchrittHighframe(int algorithm);
    virtual int SchrittHighframe2x(int algorithm);
    virtual int SchrittOffsetKorrektur(int algorithm);
    virtual int SchrittOffsetKorrektur2(int algorithm);
    virtual int SchrittFarbTransformationPCS(int algorithm);
    virtual int SchrittFarbTransformationRG(int algorithm);
    virtual int SchrittFarbTransformationBG(int algorithm);
    virtual int SchrittFarbTransformationRB(int algorithm);
    virtual int SchrittFarbTransformationMitWeiss(int algorithm);
    virtual int SchrittLutTransformation(int algorithm);
    virtual int ErzeugeBasisLut();
    virtual int ErzeugeLuts();
    virtual int SchrittRauschFilter(int algorithm);
    virtual int SchrittSchaerfeFilter(int algorithm);
    // The arrays hold list[0] entries; a negative count unpacks nothing.
    virtual int LeseSchrittliste(const int* list, int& count, int* types, int* sets, int* algorithms, int* offs);
    virtual int SchreibeSchrittliste(int* list, int count, const int* types, const int* sets, const int* algorithms,
                                     const int* offs);
    virtual int BrauchtZweitbild(int& out, int type);
    virtual int AnzahlZweitbildSchritte(int& out, const int* list);
    virtual int AnzahlAktiveSchritte(int& out, const int* list);

    // ---- state ----
    CTimeTable* zeitTabelle;
    Schrittliste bayerListe{kBayerPlaetze};
    Schrittliste rgbListe{kRGBPlaetze};
    Schrittliste bayerRGBListe{kBayerRGBPlaetze};
    // Ints 2 and 3 start at 0x3fff and 0 so that a run before they are set
    // is defined.
    int korrekturInts[4] = {0, 0, 0x3fff, 0};
    double korrekturDoubles[4] = {1.0, 1.0, 1.0, 1.0};
    int inoutInts[4] = {0, 0, 0, 0};
    double inoutDoubles[4] = {0.0, 0.0, 0.0, 0.0};
    int auswahl[3] = {0, 0, 0};
    int aktuellerSatz[kTypen];
    int geladeneAuswahl[3] = {-1, -1, -1};
    ProzessPrmListe* prmListe = nullptr;

    CI2Matrix* eingabe = nullptr;
    C3I2Matrizen* ausgabe = nullptr;
    CI2Matrix* bayerBild = nullptr;
    C3I2Matrizen* quelle = nullptr;
    C3I2Matrizen* ziel = nullptr;
    C3I2Matrizen arbeitsEbenen;

    std::vector<unsigned short> basisLut;
    std::vector<unsigned short> kurvenLut;
    std::vector<unsigned short> kompositLut;
    int lutMaximum = 0;
    int kurveInGebrauch = -1;
    double gammaInGebrauch = 0.0;
    bool basisErneuert = false;

private:
    // A plane operation of the colour-transformation interface.
    using FarbOperation = int (PavetFarbtransformationsInterface::*)(CI2Matrix*, CI2Matrix*, CI2Matrix*, int, int);

    Schrittliste* ListeVon(int id);
    int FarbSchritt(FarbOperation op, int algorithm);
    int LaufeListe(const Schrittliste& liste);
    void Tauschen();
    void ZeitTabelleAnhaengen(const CTimeTable* t);
    int BayerNachRGB(int type, int algorithm);
};
