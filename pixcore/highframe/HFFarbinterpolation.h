#pragma once
// High-frame demosaicing classes.
//
// 001 and 007 work on a period of 12 input columns; the A, B and D groups
// take the period P as a member that the processing facade rewrites before a
// run. 001 and the A group give one output row per input row, 007 and the B
// and D groups two (the odd output rows are vertical means). No run reports
// an error: the working areas shrink until they fit, an empty area or
// unusable planes give no output, and Interpolate answers 1.
#include "highframe/HFRahmen.h"

// Working areas of the period-12 classes: first column at least 3.
class HFFarbinterpolation000 : public HFRahmen {
public:
    HFFarbinterpolation000();
    int ParameterInitUndCheck() override;  // one sixth of the columns, one row per row
    int GetMaxRand() override { return 8; }

protected:
    explicit HFFarbinterpolation000(int randAnzahl);
};

class HFFarbinterpolation001 : public HFFarbinterpolation000 {
public:
    HFFarbinterpolation001() = default;
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue);
};

class HFFarbinterpolation007 : public HFFarbinterpolation000 {
public:
    HFFarbinterpolation007();
    int ParameterInitUndCheck() override;  // one third of the columns, two rows per row
    int GetMaxRand() override { return 10; }
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue);
};

// ---------------------------------------------------------------------------
// A group: 2 output columns per period, one output row per input row.

class HFFarbinterpolationA000 : public HFRahmen {
public:
    explicit HFFarbinterpolationA000(int period = 12);
    int ParameterInitUndCheck() override;
    int GetMaxRand() override { return 8; }

protected:
    HFFarbinterpolationA000(int period, int randAnzahl);
    // Areas of the one-row classes, sized by the red plane.
    bool EinZeilenBereiche();
};

class HFFarbinterpolationA001 : public HFFarbinterpolationA000 {
public:
    explicit HFFarbinterpolationA001(int period = 12);
    int ParameterInitUndCheck() override;
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue);

    int d;  // the green-blue column, right of the red one

protected:
    virtual void BayermaskenFarbuebernahme();
    virtual void GruenAufBlauInterpolation();
    virtual void GruenAufRotInterpolation();
    virtual void RotAufHellgruenInterpolation();
    virtual void RotAufDunkelgruenInterpolation();
    virtual void BlauAufHellgruenInterpolation();
    virtual void BlauAufDunkelgruenInterpolation();
    virtual void RotAufBlauInterpolation();
    virtual void BlauAufRotInterpolation();

    // The current cell: red sample at input (y, a), output cell at (o, oc).
    int y = 0, a = 0, o = 0, oc = 0;
};

// Red and blue as green plus colour differences, clamped.
class HFFarbinterpolationA002 : public HFFarbinterpolationA001 {
public:
    explicit HFFarbinterpolationA002(int period = 12) : HFFarbinterpolationA001(period) {}

protected:
    void RotAufHellgruenInterpolation() override;
    void RotAufDunkelgruenInterpolation() override;
    void BlauAufHellgruenInterpolation() override;
    void BlauAufDunkelgruenInterpolation() override;
    void RotAufBlauInterpolation() override;
    void BlauAufRotInterpolation() override;

    // Colour difference of the red sample (r, c) against the green at its
    // output cell position (orow, ocol); the same for blue.
    int Differenz(int r, int c, int orow, int ocol) const;
    // Mean difference of the diagonal whose samples differ less, or of all
    // four differences when both diagonals differ alike.
    static int Diagonal(int s1, int s2, int d1, int d2, int t1, int t2, int e1, int e2);
};

// Green as the gradient-weighted mix of the vertical and horizontal means.
class HFFarbinterpolationA003 : public HFFarbinterpolationA002 {
public:
    explicit HFFarbinterpolationA003(int period = 12) : HFFarbinterpolationA002(period) {}

protected:
    int GruenRegel(const HFUmgebung& u) const override;
    bool ZweiteNachbarn() const override { return true; }
};

// ---------------------------------------------------------------------------
// B group: 2 output columns per P / 2 input columns, two output rows per row.

class HFFarbinterpolationB001 : public HFFarbinterpolationA000 {
public:
    explicit HFFarbinterpolationB001(int period = 12);
    int ParameterInitUndCheck() override;  // sized by the green plane
    int GetMaxRand() override { return 6; }
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue);
    // Spreads the raw samples of the cells onto one plane with doubled rows;
    // red and blue are not touched.
    virtual int InterpolateGrau(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* grey);

    int zellenBreite;  // P / 2
    int e;             // green-blue column: the largest odd number not above P / 4

protected:
    virtual bool FarbdifferenzInZeile() const { return false; }

private:
    bool ZellenMasse();
};

class HFFarbinterpolationB002 : public HFFarbinterpolationB001 {
public:
    explicit HFFarbinterpolationB002(int period = 12) : HFFarbinterpolationB001(period) {}

protected:
    int GruenRegel(const HFUmgebung& u) const override;
};

class HFFarbinterpolationB004 : public HFFarbinterpolationB001 {
public:
    explicit HFFarbinterpolationB004(int period = 12) : HFFarbinterpolationB001(period) {}

protected:
    int GruenRegel(const HFUmgebung& u) const override;
    bool ZweiteNachbarn() const override { return true; }
    bool FarbdifferenzInZeile() const override { return true; }
    static int Wahl(const HFUmgebung& u, int64_t h, int64_t v);
};

class HFFarbinterpolationB006 : public HFFarbinterpolationB004 {
public:
    explicit HFFarbinterpolationB006(int period = 12) : HFFarbinterpolationB004(period) {}

protected:
    int GruenRegel(const HFUmgebung& u) const override;
};

class HFFarbinterpolationB007 : public HFFarbinterpolationB004 {
public:
    explicit HFFarbinterpolationB007(int period = 12) : HFFarbinterpolationB004(period) {}

protected:
    int GruenRegel(const HFUmgebung& u) const override;
};

class HFFarbinterpolationB008 : public HFFarbinterpolationB004 {
public:
    explicit HFFarbinterpolationB008(int period = 12) : HFFarbinterpolationB004(period) {}

    // The shift table is shared by every object (built once, read-only).
    const int32_t* tabelle = hf::SchiebeTabelle();
    int letzterEintrag = hf::kLetzterEintrag;

protected:
    int GruenRegel(const HFUmgebung& u) const override;
};

// ---------------------------------------------------------------------------
// D group: 4 output columns per period, two output rows per input row.

class HFFarbinterpolationD001 : public HFFarbinterpolationA000 {
public:
    explicit HFFarbinterpolationD001(int period = 10);
    int ParameterInitUndCheck() override;  // sized by the green plane
    int GetMaxRand() override { return 6; }
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue);

    int g;  // the cell's input columns are 0, g, P / 2 and P / 2 + g

private:
    int Spalte(int k) const { return (k & 1 ? g : 0) + (k & 2 ? period / 2 : 0); }
};

class HFFarbinterpolationD002 : public HFFarbinterpolationD001 {
public:
    explicit HFFarbinterpolationD002(int period = 10) : HFFarbinterpolationD001(period) {}

    const int32_t* tabelle = hf::SchiebeTabelle();
    int letzterEintrag = hf::kLetzterEintrag;

protected:
    int GruenRegel(const HFUmgebung& u) const override;
    bool ZweiteNachbarn() const override { return true; }
};
