#pragma once
// D-series demosaicing: run frame and the reference algorithm D001.
//
// The series works with colour shares instead of colour differences. For
// every red and blue site it keeps two hypotheses side by side in a work
// plane: the site's own position holds the horizontal one, the green site to
// its right the vertical one, so the diagonal neighbours of either slot are
// the same-hypothesis slots of the four diagonal colour sites.
//
// A run is a sequence of passes over the working area; each pass first moves
// the area in by its border width, so it may read that far around every cell
// of it. Members of the series replace single steps (virtual operations).
//
// One thread at a time per object; nothing here locks. The reciprocal table
// is shared and read-only.
#include "colour/KehrwertLut.h"
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"
#include "demosaic/BMFarbinterpolation000.h"
#include "demosaic/DSerieKerne.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>

class BMFarbinterpolationD000 : public BMZellenlauf {
public:
    enum { kMaxDurchlaeufe = 40 };

    BMFarbinterpolationD000();
    virtual ~BMFarbinterpolationD000();
    // A copy would share the owned time table and work planes.
    BMFarbinterpolationD000(const BMFarbinterpolationD000&) = delete;
    BMFarbinterpolationD000& operator=(const BMFarbinterpolationD000&) = delete;

    // 0 after a complete run; the non-zero set-up result (BM_FEHLER_SPEICHER,
    // BM_FEHLER_GROESSE) otherwise. An abort of the monitor leaves as the
    // monitor's int after the work planes are released.
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red,
                            CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    // Pass frame: next pass index, its step size to the monitor, the area
    // moved in by the pass's border width.
    virtual int UpdateArbeitsbereich();
    virtual int InitPointerBereich();
    virtual int UpdatePointerUndWerteZeilenanfang();
    virtual int UpdatePointerBayerzelle();
    virtual int UpdatePointerZeilenende();
    virtual int UpdateZeitTabelle(const char* label);
    virtual int GetMaxRand();
    virtual int SetAblaufUeberwachung(AblaufUeberwachung* monitor);
    virtual int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* bayer);
    virtual int SetParameter(int* ints, double* value);
    virtual int GetParameter(int* ints, double* value);

    // Null when it could not be allocated; runs then log nothing.
    CTimeTable* GetZeitTabelle() const { return zeitTabelle; }

    int passCount;  // passes that GetMaxRand and GetMaxSendCount take into account
    int passIndex;  // running pass, 0 for the first
    int marginTop, marginLeft, marginBottom, marginRight;  // set, never read
    int zeitEintrag;  // id of the next time-table entry

protected:
    // Border width and pixels per count step of each pass; the members fix
    // them in their constructors. A pass reads a few samples around its
    // cells; the widths of the first passes are what keeps those reads
    // inside the area set up from the region, so callers cannot change them.
    int border[kMaxDurchlaeufe];
    int pixelsPerStep[kMaxDurchlaeufe];
    AblaufUeberwachung* monitor;
    CTimeTable* zeitTabelle;

    // The count estimate for the current pass count (GetMaxSendCount).
    int ZaehlSchaetzung(CBereich_Offset* region, CI2Matrix* bayer);
    // Sum of the border widths of the first passCount passes plus 4.
    int RandAusBreiten() const;
    // Walks the cells of one pass: `zelle(m, o)` gets the index of the cell's
    // red site in the input plane and in the output planes. Counts each row
    // pair with the monitor unless `zaehleProZeile` is false.
    template <class F>
    void Durchlauf(F&& zelle, bool zaehleProZeile = true);
    // The same walk a row pair at a time: `zeile(m, o, zellen)` gets the
    // indexes of the first cell's red site and the number of cells.
    template <class F>
    void ZeilenDurchlauf(F&& zeile, bool zaehleProZeile = true);
    void ZaehlePixel(long long pixels);

    // Input plane of the stages (the mosaic, or an output-sized plane after
    // the topology change) and its row length.
    uint16_t* ein;
    int einSpalten;
    // Column shift waiting for the next pass (the topology change moves the
    // grid by one column so that its origin lies on a green site).
    int wartenderVersatz;
};

class BMFarbinterpolationD001 : public BMFarbinterpolationD000 {
public:
    BMFarbinterpolationD001();
    ~BMFarbinterpolationD001() override;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int ParameterInitUndCheck() override;
    int ParameterExit() override;
    int GetMaxRand() override;
    int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* bayer) override;
    int SetParameter(int* ints, double* value) override;  // p[4], p[5]
    int GetParameter(int* ints, double* value) override;

    // Topology change: an output-sized plane becomes the input of the stages.
    virtual int ChangeTopologieBMtoGruen();
    virtual int ChangeTopologieBMtoGruenBack();

    // Stage steps at the current cell (cursor fields below); return 1.
    virtual int GruenAufBlauInterpolation();
    virtual int GruenAufRotInterpolation();
    virtual int FarbtonAufRotBerechnung();
    virtual int FarbtonAufBlauBerechnung();
    virtual int FarbtonAufRotBerechnungNeu();
    virtual int FarbtonAufBlauBerechnungNeu();
    virtual int FarbtonAnpassungRotUndBlau();
    virtual int GruenWichtungAufRot();
    virtual int GruenWichtungAufBlau();
    // As the two above in single precision with an ordinary division, also
    // writing R and Bl at the site as the same mix of the B and C slots. No
    // run of the family calls them.
    virtual int GruenUndFarbtonWichtungAufRot();
    virtual int GruenUndFarbtonWichtungAufBlau();
    virtual int RotWertAnpassungAnGruenRichtung();
    virtual int BlauWertAnpassungAnGruenRichtung();

    // Kernels; v, u, h, g point into planes, steps are in samples.
    virtual int FarbtonKruemmungsMass(const uint16_t* v, const uint16_t* u, int s);
    virtual int FarbBerechnung(uint16_t* r, const uint16_t* g, uint16_t* b);
    virtual int KruemmungsInterpolation(const uint16_t* v, int s);
    virtual int KruemmungsInterpolationW(const uint16_t* v);
    virtual int KruemmungsInterpolationS(const uint16_t* v);
    virtual int FarbKorrelation3(const uint16_t* v, const uint16_t* u, int sv, int su);
    virtual int FarbKorrelation3m2(const uint16_t* v, const uint16_t* u);
    virtual int FarbKorrelation3m2Neu(const uint16_t* v, const uint16_t* u);
    virtual int KruemmungsMass(const uint16_t* v, int s);
    virtual int FarbAnpassung(const uint16_t* c, const uint16_t* g, int sc, int sg);
    virtual int FarbtonInterpolation(uint16_t* h, const uint16_t* g);
    virtual int FarbtonGlaettung(const uint16_t* h, const uint16_t* g, int s);
    virtual int FarbtonGlaettung(const uint16_t* h, const uint16_t* g);
    virtual int FarbtonGlaettung1(const uint16_t* k, uint16_t* h);
    virtual int PikDetektion(const uint16_t* v, int s);
    // Earlier form of FarbKorrelation3 without the inside case, and the mean
    // of the axis neighbours weighted against their differences; no run of
    // the family calls them.
    virtual int FarbKorrelation3alt(const uint16_t* v, const uint16_t* u, int sv, int su);
    virtual int AchsenKreuzInterpolation(uint16_t* v);

    int diagMinus, diagPlus;        // mosaic steps N - 1, N + 1
    int outDiagMinus, outDiagPlus;  // output steps W - 1, W + 1
    int letztesMass;                // measure of the last FarbKorrelation3
    int anteilSkala;                // 32767
    unsigned helligkeitsGrenze;     // twice the maximum value
    // Shares at the red (R) and the blue (B) site, horizontal and vertical.
    int rotH_R, rotV_R, blauH_R, blauV_R, rotH_B, rotV_B, blauH_B, blauV_B;
    int glaettungen;   // smoothing iterations, at most 10
    int anteilOffset;  // at least 1 in a run
    int kntAnz, extAnz;  // shown in the share labels; always 0
    int ersetzungen;     // replacements of the last FarbtonGlaettung1 pass

protected:
    // Passes after which no stage of the family needs more; members override.
    virtual int DurchlaufZahl();
    // 2 x smoothing iterations + rest. Iterations come from the caller's
    // parameter block and are not bounded below; far below 0 the count is
    // held at the int bottom instead of overflowing (any count of 0 or
    // less means the same: no pass).
    int MitGlaettungen(int rest) const;
    // The frame of every member's run: arguments stored, set-up, time table
    // started, `stufen` run, work planes released on every way out.
    template <class F>
    int Lauf(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
             CI2Matrix* blue, F&& stufen);
    int Klemme(long long v) const {
        return static_cast<int>(pixcore::Clamp<long long>(v, minGrey, obergrenze));
    }
    // Reciprocal of a weight sum: the shared table inside its range, the
    // same quotient computed directly beyond it.
    float Kehrwert(long long i) const {
        if (i >= 0 && i < kKehrwertLutLaenge) return kehrwerte[i];
        if (i < 0) i = -i;
        return static_cast<float>(1.0L / static_cast<long double>(i));
    }
    // weighted x (table): the numerator times the reciprocal of the weight
    // sum in single precision, truncated.
    int TabellenMittel(long long zaehler, long long summe) const {
        return dserie::TruncClamp<int>(static_cast<float>(zaehler) * Kehrwert(summe));
    }
    // Which steps a pass may call directly, without the virtual table, so
    // that the compiler can inline them. Only an object of exactly one of the
    // family's classes knows its steps; a class derived elsewhere may have
    // replaced any of them, and its passes call every step virtually.
    struct Direkt {
        bool bekannt;   // exactly one of the family's classes
        bool fitFloat;  // curvature fits in single precision (D015, D017, D019)
        bool anteilD001;  // D001's share interpolation (D001, D004)
    };
    Direkt DirekteSchritte() const;
    void Beschrifte(const char* format, int a, int b);

    // One pass that calls the given steps at every cell, cursors set.
    using Schritt = int (BMFarbinterpolationD001::*)();
    void SchritteJeZelle(std::initializer_list<Schritt> schritte);
    // The stages of the D001 run, each one pass.
    void StufeGruenSchaetzung(const char* label);
    // Virtual so that D013 can run its own share steps directly.
    virtual void StufeAnteile();
    void StufeGruenWahl(const char* label, bool kopiereGruen);
    void GruenUndFarbtonWichtung(long o);
    void StufeFarbAnpassung();
    // Virtual, as StufeAnteile.
    virtual void StufeEndAnteile();
    void StufeGlaettung();
    void StufeFarbtonInterpolation();
    void StufeFarbBerechnung();
    // The green choice at o; `direkt`: the measures without the virtual
    // table.
    template <bool direkt>
    void GruenWichtung(long o);
    // Both green estimates of every cell with the fits formed in T.
    template <class T>
    void GruenSchaetzungDirekt();
    // The share pass of D001 to D012 with the diagonal correlation `k`
    // (v, u, sv, su, measure) called directly.
    template <class K>
    void AnteileDirekt3(K&& k);
    // The final share pass of D001 to D012 in the same way.
    template <class K>
    void EndAnteileDirekt3(K&& k);
    // The first (`ende` false) or the final share pass, labelled, with the
    // correlation K of class C.
    template <class C, int (C::*K)(const uint16_t*, const uint16_t*, long, long, int*) const>
    void AnteilPassDirekt(bool ende);
    // FarbAnpassung and FarbBerechnung without the virtual table.
    int AnpassungsWert(const uint16_t* c, const uint16_t* g, long sc, long sg) const;
    void Berechne(uint16_t* r, const uint16_t* g, uint16_t* b) const;
    // D001's diagonal correlation; the measure goes to `mass`.
    int Korrelation3(const uint16_t* v, const uint16_t* u, long sv, long su, int* mass) const;

    // Saves the mosaic geometry and makes `ebene` the input.
    void TopologieAuf(uint16_t* ebene);
    // Restores it; `versatz` columns wait for the next pass.
    void TopologieZurueck(int versatz);

    CI2Matrix workA, workB, workC;
    // The work planes' memory, kept from run to run: a run of the same
    // plane size takes it again, zeroed, instead of allocating and faulting
    // in three fresh planes for every frame.
    struct Freigabe {
        void operator()(uint16_t* p) const;
    };
    std::unique_ptr<uint16_t, Freigabe> vorrat[3];
    std::size_t vorratElemente;
    CI2Matrix* pWorkA;
    CI2Matrix* pWorkB;
    CI2Matrix* pWorkC;
    const float* kehrwerte;
    int obergrenze;  // maximum value, limited to what a sample holds

    // Cursor of the current cell and the planes of the run.
    long zm, zo;
    uint16_t *pA, *pB, *pC, *pR, *pG, *pBl;
    uint16_t* gruenZiel;  // plane the green choice writes

    // Geometry saved by the topology change.
    int gespeichert[20];
    uint16_t* gespeicherteEingabe;
    CI2Matrix* gespeichertesBayer;
};

// ---------------------------------------------------------------------------

template <class F>
void BMFarbinterpolationD000::Durchlauf(F&& zelle, bool zaehleProZeile) {
    ZeilenDurchlauf(
        [&zelle](long m, long o, int zellen) {
            for (int j = 0; j < zellen; ++j) zelle(m + 2L * j, o + 2L * j);
        },
        zaehleProZeile);
}

template <class F>
void BMFarbinterpolationD000::ZeilenDurchlauf(F&& zeile, bool zaehleProZeile) {
    UpdateArbeitsbereich();
    if (rows < 2 || columns < 2 || outWorkRows < 2 || outWorkColumns < 2) return;
    const int paare = rows / 2;
    const int zellen = columns / 2;
    const long n = einSpalten;
    const long w = outColumns;
    long m = static_cast<long>(firstRow) * n + firstColumn;
    long o = static_cast<long>(outFirstRow) * w + outFirstColumn;
    for (int i = 0; i < paare; ++i) {
        zeile(m, o, zellen);
        if (zaehleProZeile) ZaehlePixel(outWorkColumns);
        m += 2 * n;
        o += 2 * w;
    }
}

template <class F>
int BMFarbinterpolationD001::Lauf(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                  CI2Matrix* g, CI2Matrix* b, F&& stufen) {
    region = rg;
    bayer = bay;
    red = r;
    green = g;
    blue = b;
    zeitEintrag = 0;
    const int rc = ParameterInitUndCheck();
    if (rc != 0) {
        ParameterExit();
        return rc;
    }
    if (zeitTabelle) zeitTabelle->Reset();
    UpdateZeitTabelle("ParameterInitUndCheck");
    try {
        stufen();
    } catch (...) {
        ParameterExit();
        throw;
    }
    ParameterExit();
    return 0;
}

template <class K>
void BMFarbinterpolationD001::AnteileDirekt3(K&& k) {
    const long n = einSpalten, w = outColumns;
    int mass = letztesMass;
    // FarbKorrelation3m2 at slot x against the mosaic at c.
    auto beideDiagonalen = [this, &k, &mass](long x, const uint16_t* c) {
        int m1;
        const long long e1 = k(pA + x, c, outDiagMinus, diagMinus, &m1);
        const long long e2 = k(pA + x, c, outDiagPlus, diagPlus, &mass);
        const long long m2 = mass;
        if (m1 + m2 > 0) return TabellenMittel(e2 * m1 + e1 * m2, m1 + m2);
        return static_cast<int>((e1 + e2) / 2);
    };
    Durchlauf([this, n, w, &beideDiagonalen](long zelleM, long o) {
        const uint16_t* c = ein + zelleM;
        for (long x : {o, o + 1}) {
            const int b = beideDiagonalen(x, c);
            dserie::Anteile(anteilSkala, pA[x], c[0], b, pB + x, pC + x);
        }
        c = ein + zelleM + n + 1;
        for (long x : {o + w + 1, o + w + 2}) {
            const int r = beideDiagonalen(x, c);
            dserie::Anteile(anteilSkala, pA[x], r, c[0], pB + x, pC + x);
        }
    });
    letztesMass = mass;
}

template <class K>
void BMFarbinterpolationD001::EndAnteileDirekt3(K&& k) {
    const long w = outColumns;
    const int skala = anteilSkala, offset = anteilOffset;
    int mass = letztesMass;
    // FarbKorrelation3m2Neu.
    auto beideDiagonalen = [this, &k, &mass](const uint16_t* v, const uint16_t* u) {
        int m1;
        const long long e1 = k(v, u, outDiagMinus, outDiagMinus, &m1);
        const long long e2 = k(v, u, outDiagPlus, outDiagPlus, &mass);
        const long long m2 = mass;
        if (m1 + m2 > 0) return TabellenMittel(e2 * m1 + e1 * m2, m1 + m2);
        return static_cast<int>((e1 + e2) / 2);
    };
    Durchlauf([this, w, skala, offset, &beideDiagonalen](long, long o) {
        using dserie::AnteileMitOffset;
        int g = pG[o];
        AnteileMitOffset(skala, offset, pB[o], g, beideDiagonalen(pG + o, pB + o), &rotH_R,
                         &blauH_R);
        AnteileMitOffset(skala, offset, pB[o + 1], g, beideDiagonalen(pG + o, pB + o + 1), &rotV_R,
                         &blauV_R);
        const long ob = o + w + 1;
        g = pG[ob];
        AnteileMitOffset(skala, offset, beideDiagonalen(pG + ob, pB + ob), g, pB[ob], &rotH_B,
                         &blauH_B);
        AnteileMitOffset(skala, offset, beideDiagonalen(pG + ob, pB + ob + 1), g, pB[ob + 1],
                         &rotV_B, &blauV_B);
        zo = o;
        BMFarbinterpolationD001::FarbtonAnpassungRotUndBlau();
    });
    letztesMass = mass;
}

template <class C, int (C::*K)(const uint16_t*, const uint16_t*, long, long, int*) const>
void BMFarbinterpolationD001::AnteilPassDirekt(bool ende) {
    const C* self = static_cast<const C*>(this);
    auto k = [self](const uint16_t* v, const uint16_t* u, long sv, long su, int* m) {
        return (self->*K)(v, u, sv, su, m);
    };
    if (ende)
        EndAnteileDirekt3(k);
    else
        AnteileDirekt3(k);
    Beschrifte("FarbtonAufRotBerechnung... KntAnz %d ExtAnz %d", kntAnz, extAnz);
}
