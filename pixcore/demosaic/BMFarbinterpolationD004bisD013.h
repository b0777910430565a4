#pragma once
// D-series members D004, D008, D012 and D013, each derived from the one
// before and replacing a few steps of the D001 run.
#include "demosaic/BMFarbinterpolationD000bisD001.h"

// D001 with the diagonal colour correlation in integer arithmetic.
class BMFarbinterpolationD004 : public BMFarbinterpolationD001 {
public:
    BMFarbinterpolationD004();
    ~BMFarbinterpolationD004() override;
    int FarbKorrelation3(const uint16_t* v, const uint16_t* u, int sv, int su) override;

protected:
    void StufeAnteile() override;
    void StufeEndAnteile() override;
    // The correlation with its measure into `mass`.
    int Korrelation3Ganz(const uint16_t* v, const uint16_t* u, long sv, long su, int* mass) const;
};

// D004 with the correlation in ratio form and a floating-point share
// interpolation whose direction weights come from the shares themselves.
class BMFarbinterpolationD008 : public BMFarbinterpolationD004 {
public:
    BMFarbinterpolationD008();
    ~BMFarbinterpolationD008() override;
    int FarbKorrelation3(const uint16_t* v, const uint16_t* u, int sv, int su) override;
    int FarbtonInterpolation(uint16_t* h, const uint16_t* g) override;

protected:
    void StufeAnteile() override;
    void StufeEndAnteile() override;
    int Korrelation3Verhaeltnis(const uint16_t* v, const uint16_t* u, long sv, long su,
                                int* mass) const;
};

// D008 whose first green choice goes into the red plane as a temporary
// green, followed by one refinement pass instead of the second sweep.
class BMFarbinterpolationD012 : public BMFarbinterpolationD008 {
public:
    BMFarbinterpolationD012();
    ~BMFarbinterpolationD012() override;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int ChangeTopologieBMtoGruen() override;  // the red plane becomes the input

    // Refinement steps at the current cell: the input is the source plane,
    // the green choice pointer the destination.
    virtual int GruenAufBlauInterpolation1();
    virtual int GruenAufRotInterpolation1();
    virtual int KruemmungsInterpolation1(const uint16_t* v, int s);
    virtual int KruemmungsInterpolation1W(const uint16_t* v);
    virtual int KruemmungsInterpolation1S(const uint16_t* v);

    int verfeinerungsMass;  // written by the refinement fits

protected:
    int DurchlaufZahl() override;  // 2 x iterations + 8
    // One refinement pass from `quelle` into `ziel` (InitPointerBereich1_1).
    void StufeVerfeinerung(uint16_t* quelle, uint16_t* ziel);
    // Stages 1 to 3 into the red plane, the topology change and k refinement
    // passes alternating between the green plane and `zweitesZiel` (the
    // last one writes green), and the way back.
    void GruenTeil(int k, uint16_t* zweitesZiel);
    int GruenAusVerfeinerung(const uint16_t* v);
    // The refinement pass of a known member with the fits formed in T.
    template <class T>
    void VerfeinerungDirekt();
};

// D012 with both hypotheses per correlation call, a share smoothing with a
// peak threshold and a mask that skips settled samples, and one
// floating-point step for both shares at the green sites.
class BMFarbinterpolationD013 : public BMFarbinterpolationD012 {
public:
    BMFarbinterpolationD013();
    ~BMFarbinterpolationD013() override;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int SetParameter(int* ints, double* value) override;  // p[4] to p[6]
    int GetParameter(int* ints, double* value) override;
    int FarbtonAufRotBerechnung() override;
    int FarbtonAufBlauBerechnung() override;
    int FarbtonAufRotBerechnungNeu() override;
    int FarbtonAufBlauBerechnungNeu() override;

    // Estimates of the other colour from the mosaic c for two green
    // hypotheses p and q (first and second estimate and measure).
    virtual int FarbKorrelation4_0(const uint16_t* c, const uint16_t* p, const uint16_t* q, int sc,
                                   int sg);
    // The same for two colour planes p and q over one green geometry g.
    virtual int FarbKorrelation4_1(const uint16_t* p, const uint16_t* q, const uint16_t* g, int s);
    virtual int FarbtonGlaettungM(const uint16_t* h, const uint16_t* g, uint16_t* maske);
    virtual int FarbtonGlaettung1M(const uint16_t* k, uint16_t* h, uint16_t* maske);
    virtual int FarbtonInterpolationFloat(uint16_t* r, uint16_t* b, const uint16_t* g);
    virtual int FarbtonInterpolationInt(uint16_t* r, uint16_t* b, const uint16_t* g);
    // The integer form with its weighted means through the table; no run
    // calls it.
    virtual int FarbtonInterpolation(uint16_t* r, uint16_t* b, const uint16_t* g);
    using BMFarbinterpolationD012::FarbtonInterpolation;

    int anz0, anz1;        // shown in the smoothing label; always 0
    int spitzenSchwelle;   // peak threshold, at least 0
    int schaetzung1, schaetzung2;
    int mass1, mass2;

protected:
    // (e2 x m1 + e1 x m2) (table), or the plain mean when m1 + m2 < 1.
    // With `halbeMasse` (the T steps of D015): halved measures and an
    // integer division.
    int Kombiniere(int e1, int m1, int e2, int m2) const;
    bool halbeMasse;
    void StufeAnteile() override;
    void StufeEndAnteile() override;
    // FarbKorrelation4_0 and FarbKorrelation4_1 into the given places
    // instead of the fields.
    void Korrelation4_0(const uint16_t* c, const uint16_t* p, const uint16_t* q, long sc, long sg,
                        int* e1, int* m1, int* e2, int* m2) const;
    void Korrelation4_1(const uint16_t* p, const uint16_t* q, const uint16_t* g, long s, int* e1,
                        int* m1, int* e2, int* m2) const;
    // Both share steps at the cell (m, o) without the virtual table, and
    // the three steps of the final share pass.
    void AnteileDirekt(long m, long o);
    // The first share pass as row loops where the run allows it (limits
    // within 16 bits, no halved measures, share planes apart from their
    // inputs); false, with nothing done, otherwise.
    bool AnteileInZeilen();
    void EndAnteileDirekt(long o);
    void StufeGlaettungMaske();
    // One share-interpolation pass at the offsets d1 and d2 from each
    // cell's red site; integer or floating-point form.
    void StufeAnteilInterpolation(const char* label, bool ganzzahlig, long d1, long d2);
    // Integer form when the grey range fits in 14 bits (D015 and later).
    bool GanzzahligGewaehlt() const { return maxGrey <= 0x3fff; }
    // Stages 7 to 11 of D013; `wahl`: stage 10 chooses its form and label.
    void FarbTeil(bool wahl);
    // Stages 7 and 8, then the share passes of D018 and stage 11.
    void FarbTeilOhneGlaettung(bool wahl);
    // Green refinement passes of D016 and later; 1 for D013.
    int Verfeinerungen() const;
    int verfeinerungen;
};

// Inline: the share passes call it four times per cell.
inline int BMFarbinterpolationD013::Kombiniere(int e1, int m1, int e2, int m2) const {
    if (halbeMasse) {
        const long long h1 = m1 >> 1, h2 = m2 >> 1;
        if (h1 + h2 < 1) return static_cast<int>((static_cast<long long>(e1) + e2) / 2);
        return static_cast<int>((e1 * h2 + h1 * e2) / (h1 + h2));
    }
    const long long s = static_cast<long long>(m1) + m2;
    if (s < 1) return static_cast<int>((static_cast<long long>(e1) + e2) / 2);
    return TabellenMittel(static_cast<long long>(e2) * m1 + static_cast<long long>(e1) * m2, s);
}
