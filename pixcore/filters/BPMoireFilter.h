#pragma once
// Band-pass colour moire filters. They work on the red and the blue share of
// the intensity sum R + G + B: each share is split into bands by a Gauss mean
// and box means of three lengths, and where green shows moire marks the band
// between the shortest and the longest length is taken out of the share. Red
// and blue are then rebuilt from the filtered shares and the unchanged sum;
// green passes unchanged.
//
// Chain: 000 (shares, rebuild, bookkeeping) <- 001 (band-pass operations and
// lengths) <- 009 (thresholds, marks) <- 010 <- 011 <- 013. 011 and 013 are
// the filters the facade runs; the others and the diagnostic runs (which
// show intermediate planes instead of a filtered image) serve inspection.
//
// Results of the runs: 0; 2 when a plane cannot be had; 7 when a length is
// below 1 or its window does not fit the region; 8 when a plane is missing,
// an input does not contain the region or an output is not region-sized.
// Refusals come before anything is written. An int thrown during a run (the
// monitor's abort code) leaves the run after its planes are released.
// A time table must be set before a run.
//
// Shares, sums and the rebuild are computed in 64 bits and the sums are kept
// whole, so no maximum grey value makes them wrap.
#include "core/GaussFilter.h"
#include "filters/KastenFilter.h"
#include "filters/FilterRahmen.h"

#include <cstdint>
#include <vector>

enum BPMoireFehler {
    BPMOIRE_OK = 0,
    BPMOIRE_FEHLER_SPEICHER = 2,
    BPMOIRE_FEHLER_LAENGE = 7,
    BPMOIRE_FEHLER_GROESSE = 8
};

class BPMoireFilter000 : public FilterRahmen {
public:
    enum { kMaxStufen = 20 };

    BPMoireFilter000();
    ~BPMoireFilter000() override;
    BPMoireFilter000(const BPMoireFilter000&) = default;
    BPMoireFilter000& operator=(const BPMoireFilter000&) = default;

    virtual int Korrektur(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                          CI2Matrix* out2, CI2Matrix* out3);
    virtual int FarbtonErzeugung();
    virtual int FarbErzeugung();
    virtual int FarbUebernahme();
    int ParameterInitUndCheck() override;
    virtual int ParameterExit();
    virtual int UpdateArbeitsbereich();
    virtual int UpdatePixelCounter();
    int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* in) override;
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);
    virtual int SetParameterPVIA(int* ints, double* doubles);
    virtual int GetParameterPVIA(int* ints, double* doubles);

    CBereich_Offset* region;
    CI2Matrix* in1;
    CI2Matrix* in2;
    CI2Matrix* in3;
    CI2Matrix* out1;
    CI2Matrix* out2;
    CI2Matrix* out3;
    int stageCount;
    int currentStage;
    int stageMargin[kMaxStufen];
    int unitRest;
    int unitsPerStep[kMaxStufen];
    int currentUnits;
    int count;
    int maximum;
    int interval;
    int inRows, inColumns;
    int regionFirstRow, regionFirstColumn, regionRows, regionColumns;
    int outRows, outColumns;
    CI2Matrix redShare;
    CI2Matrix blueShare;
    std::vector<int32_t> sums;  // R + G + B of every region pixel, whole
    int maxGrey;

protected:
    // Entries name the output's rows and columns.
    void Masse(int& a, int& b) const override;
    // Entry with a number formatted into the label.
    void Eintrag(const char* format, int value);
    // A filter run counts and rebuilds, a diagnostic run shows the share
    // planes as they are; the run of 000 rebuilds without filtering.
    enum Laufart { kFilterlauf, kDiagnose, kOhneFilter };
    // The outer sequence of a run: planes stored, set-up, green copy,
    // shares, `inner`, then the rebuild or the plain hand-over of the share
    // planes.
    template <class F>
    int Lauf(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
             CI2Matrix* out2, CI2Matrix* out3, F&& inner, Laufart art);
    // 7 when a length the run would use does not fit; 0 otherwise.
    virtual int LaengenPruefen();
};

class BPMoireFilter001 : public BPMoireFilter000 {
public:
    BPMoireFilter001();

    int Korrektur(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                  CI2Matrix* out2, CI2Matrix* out3) override;
    virtual int KorrekturFaktor(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3,
                                CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3);
    virtual int Bandpass(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                         CI2Matrix* out2, CI2Matrix* out3);
    virtual int BandpassFilter();
    virtual int BandpassFilterFaktor();
    virtual int BandPassReduktion(CI2Matrix* g, CI2Matrix* g1, CI2Matrix* g2, CI2Matrix* c, CI2Matrix* c1,
                                  CI2Matrix* c2);
    virtual int BandPassReduktionFaktor(CI2Matrix* g, CI2Matrix* g1, CI2Matrix* g2, CI2Matrix* c, CI2Matrix* c1,
                                        CI2Matrix* c2);
    virtual int BandpassExtraktion(CI2Matrix* plane, CI2Matrix* fine, CI2Matrix* coarse);
    virtual int BandpassExtraktion();
    virtual int BandpassExtraktion1();
    virtual int BandpassExtraktion2();
    virtual int BandpassExtraktion3();
    virtual int BandpassExtraktion4();
    virtual int BandpassExtraktion5();

    int mode;
    int L1;
    int L2;

protected:
    int LaengenPruefen() override;
    // The middle length a run of this class uses.
    virtual int MittlereLaenge() const;
    // c1 = Box(L1), cm = Box(Lmid), c2 = Box(L2) of Gauss(L1) of `c`; any of
    // the three may be null.
    void Baender(CI2Matrix* c, CI2Matrix* c1, CI2Matrix* cm, CI2Matrix* c2, int lmid);
};

class BPMoireFilter009 : public BPMoireFilter001 {
public:
    BPMoireFilter009();

    int BandpassFilter() override;
    int BandpassFilterFaktor() override;
    int BandPassReduktion(CI2Matrix* c, CI2Matrix* c1, CI2Matrix* cm, CI2Matrix* moire, CI2Matrix* kante,
                          CI2Matrix* result) override;
    virtual int FilterSchwellen(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3,
                                CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3);
    virtual int FilterSchwellenGruen(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3,
                                     CI2Matrix* out1, CI2Matrix* out2, CI2Matrix* out3);
    virtual int BandpassFilterSchwellen();
    virtual int BandpassFilterSchwellenGruen();
    virtual int MoireMarkierung(CI2Matrix* cb, CI2Matrix* b1, CI2Matrix* cr, CI2Matrix* r1, CI2Matrix* marks);
    virtual int KantenMarkierung(CI2Matrix* bm, CI2Matrix* b2, CI2Matrix* rm, CI2Matrix* r2, CI2Matrix* marks);
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

    int Lmid;
    int TM;
    int TK;
    int moireRadius;
    int edgeRadius;

protected:
    int LaengenPruefen() override;
    int MittlereLaenge() const override;
    // Steps 1 to 4 of the 009 filter; zones get `zone`.
    void Zonen(CI2Matrix* r1, CI2Matrix* rm, CI2Matrix* b1, CI2Matrix* bm, CI2Matrix* moireZone, CI2Matrix* edgeZone,
               int zone);
};

class BPMoireFilter010 : public BPMoireFilter009 {
public:
    BPMoireFilter010() = default;

    using BPMoireFilter009::BandPassReduktion;
    using BPMoireFilter009::MoireMarkierung;
    int BandpassFilter() override;
    int BandpassFilterFaktor() override;
    int BandPassReduktionFaktor(CI2Matrix* p, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* marks,
                                CI2Matrix* result) override;
    virtual int BandPassReduktion(CI2Matrix* c, CI2Matrix* f, CI2Matrix* k, CI2Matrix* d1, CI2Matrix* d2,
                                  CI2Matrix* marks, CI2Matrix* result);
    virtual int MoireMarkierung(CI2Matrix* a, CI2Matrix* b, CI2Matrix* marks);
};

class BPMoireFilter011 : public BPMoireFilter010 {
public:
    BPMoireFilter011();

    using BPMoireFilter010::BandPassReduktion;
    using BPMoireFilter010::BandpassExtraktion;
    int BandpassFilter() override;
    int BandpassFilterFaktor() override;
    int BandpassExtraktion() override;
    int BandpassExtraktion1() override;
    int BandpassExtraktion2() override;
    int MoireMarkierung(CI2Matrix* fine, CI2Matrix* coarse, CI2Matrix* marks) override;
    virtual int BandPassReduktion(CI2Matrix* c, CI2Matrix* f, CI2Matrix* k, CI2Matrix* marks, CI2Matrix* result);
    int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* in) override;

protected:
    int MittlereLaenge() const override;
    // The Gauss and box means of the filter run; 013 uses its filter objects.
    virtual void Gauss(int length, CI2Matrix* in, CI2Matrix* out);
    virtual void Kasten(int length, CI2Matrix* in, CI2Matrix* out);
    // Steps 2 and 3 of the run: fine band into g1, coarse into g0, marks.
    void GruenMarken(CI2Matrix* g0, CI2Matrix* g1, CI2Matrix* g2, CI2Matrix* marks, int secondLength, bool entries);
    // The bands of one share (step 5 or 6) with its entries.
    void FarbBaender(CI2Matrix* c, const char* label, CI2Matrix* t, CI2Matrix* c1, CI2Matrix* cm, CI2Matrix* c2);
    void Differenzen(CI2Matrix* c1, CI2Matrix* cm, CI2Matrix* c2, CI2Matrix* d1, CI2Matrix* d2);
    // Modes 1 and 2: green marks, then the bands, differences and reduction
    // of one share; shows d1, d2 and the marks.
    void FarbDiagnose(CI2Matrix* c, const char* label, CI2Matrix* share, bool neueMitte);
};

class BPMoireFilter013 : public BPMoireFilter011 {
public:
    BPMoireFilter013() = default;
    int BandpassFilter() override;

protected:
    void Gauss(int length, CI2Matrix* in, CI2Matrix* out) override;
    void Kasten(int length, CI2Matrix* in, CI2Matrix* out) override;

    // One object each for all Gauss and box means of a filter run.
    GaussFilter000 gauss;
    KastenFilter000 kasten;

private:
    bool mitObjekten = false;  // true while the run's means go through the objects
};
