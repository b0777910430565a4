#pragma once
// The row-wise members of the colour-difference noise-filter family: every
// low pass runs along rows, and each stage ends by transposing its result,
// so two passes over the image make a separable two-dimensional filter.
// From 003 on, the blend target is itself a row mean weighted with the
// complement of the local difference, so pixels across an edge contribute
// little even to the smoothed value.
//
// Runs return 0, or the int a stage threw: 2 when a work plane cannot be
// had, 7 when a low-pass length does not fit the plane in either
// orientation (2 length + 1 > rows - 2 or columns - 2), 8 when a plane
// differs in size from the first input (checked before anything is
// written), the monitor's abort code. 003B without square-root tables
// refuses with -1 before anything is written. Whatever the outcome, every
// plane the caller passed has its own row and column counts again when the
// run returns; the six-plane and single-plane runs overwrite the inputs'
// samples (with transposed intermediates).
//
// One run per object at a time; monitor, time table and square-root tables
// are borrowed (objects sharing the tables must not rebuild them at once).
#include "filters/RauschfilterLM.h"

#include <cstdint>

class WurzelLuts000;

class RauschfilterLM002 : public RauschfilterLM001 {
public:
    RauschfilterLM002();
    ~RauschfilterLM002() override;
    int Filterung(CI2Matrix* input, CI2Matrix* output) override;
    int Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                  CI2Matrix* bOut) override;
    int FilterungBayermask(CI2Matrix* input, CI2Matrix* output) override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    int GetMaxSendCount0(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;

    // dst takes src's transposed format and its transposed samples.
    virtual int SpiegelungMitFormat(CI2Matrix* src, CI2Matrix* dst);
    // Exchanges the row and column counts, leaving the samples.
    virtual int FormatTauschen(CI2Matrix* p);
    // dst takes src's format and samples.
    virtual int KopieMitFormat(CI2Matrix* src, CI2Matrix* dst);
    // Between the two passes: outputs back into the inputs, work planes in
    // the transposed format.
    virtual int SpiegelungHin();
    virtual int SpiegelungHinEinzelbild();

    // Length < 1 copies; type 1 the binomial row mean, type 2 the 16-bit row
    // window sum, every other type the row mean.
    int ZeilenTPFilter(int type, int length, CI2Matrix* in, CI2Matrix* out);
    int FilterAZeile(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* tmp, int thr, int type1, int len1,
                     int type2, int len2);
    int FilterBZeile(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* tmp, int thrA, int thrB, int type3,
                     int len3, int type4, int len4);

    CI2Matrix work5;  // allocated by no run
};

class RauschfilterLM003 : public RauschfilterLM002 {
public:
    RauschfilterLM003();
    ~RauschfilterLM003() override;
    int Filterung(CI2Matrix* input, CI2Matrix* output) override;
    int Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                  CI2Matrix* bOut) override;
    int FilterungBayermask(CI2Matrix* input, CI2Matrix* output) override;
    int ParameterExit() override;
    int SpiegelungHin() override;
    int SpiegelungHinEinzelbild() override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;
    int GetMaxSendCount0(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;

    // E, N and P are work planes: the complement weights, their row sums
    // and the first low pass.
    virtual int FilterAT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N, CI2Matrix* P,
                         int thr, int type1, int len1, int type2, int len2);
    virtual int FilterBT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N, CI2Matrix* P,
                         int thrA, int thrB, int type3, int len3, int type4, int len4);

    // The W-weighted row mean of in, normalised by N; length < 1 copies.
    int NormierteZeilenMittelung(int L, CI2Matrix* in, CI2Matrix* out, CI2Matrix* W, CI2Matrix* N);

    CI2Matrix work6;
    CI2Matrix work7;

protected:
    // Steps 1 to 9 of stage B (without the final transposition).
    void StufeB(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N, CI2Matrix* P, int thrA, int thrB,
                int type3, int len3, int type4, int len4);
    // Step 3 of either stage: the difference measure of the two low passes.
    virtual void Differenz(CI2Matrix* P, CI2Matrix* out, bool stageB);
};

// Stage B repeated R = ints[19] times (below 1 counts as 1).
class RauschfilterLM003A : public RauschfilterLM003 {
public:
    RauschfilterLM003A();
    ~RauschfilterLM003A() override;
    int FilterBT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N, CI2Matrix* P, int thrA,
                 int thrB, int type3, int len3, int type4, int len4) override;
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;
    int GetMaxSendCount(CBereich_Offset* unused, CI2Matrix* unusedPlane) override;

    int repetitions;  // R

protected:
    int Wiederholungen() const { return repetitions < 1 ? 1 : repetitions; }
};

// Differences divided by the noise expected at their brightness before they
// are smoothed: table B of the square-root tables (2^c below the level a,
// sqrt(a) 2^c / sqrt(v) above), shifted back by c.
class RauschfilterLM003B : public RauschfilterLM003A {
public:
    RauschfilterLM003B();
    ~RauschfilterLM003B() override;
    int Filterung(CI2Matrix* input, CI2Matrix* output) override;
    int Filterung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                  CI2Matrix* bOut) override;
    int FilterungBayermask(CI2Matrix* input, CI2Matrix* output) override;
    int FilterAT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N, CI2Matrix* P, int thr,
                 int type1, int len1, int type2, int len2) override;
    int FilterBT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N, CI2Matrix* P, int thrA,
                 int thrB, int type3, int len3, int type4, int len4) override;
    // Adds a = ints[35], b = ints[36], c = ints[37], then refreshes the
    // tables when a table object is set.
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

    // X := (|L1 - X| B[min(X, m)]) >> c; X holds L2.
    virtual int WichtungsBerechnungA(CI2Matrix* L1, CI2Matrix* X);
    // X := (|L3 - X| B[min(|X - m|, m)]) >> c; X holds L4, an offset
    // colour difference.
    virtual int WichtungsBerechnungB(CI2Matrix* L3, CI2Matrix* X);
    // Stores the table object (borrowed) and refreshes: 0, or 2 when the
    // tables could not be rebuilt.
    virtual int SetWurzelLuts(WurzelLuts000* luts);
    // 1 without a table object; 0 when the tables fit (a, b, c, m); 2 when
    // they could not be rebuilt (the tables are then null).
    virtual int UpdateWurzelLuts();

    int rootThreshold;  // a
    int shiftA;         // b
    int shiftB;         // c
    const uint16_t* tableA;  // taken, read by nothing here
    const uint16_t* tableB;
    WurzelLuts000* luts;     // borrowed

protected:
    void Differenz(CI2Matrix* P, CI2Matrix* out, bool stageB) override;

private:
    // -1 without tables, 2 when they cannot be fitted to m, else 0.
    int Bereit();
    int tableLength;  // entries of the tables taken
};

// Horizontal gradients of the first low pass as the measure; the weighted
// row mean is taken of the input.
class RauschfilterLM013 : public RauschfilterLM003 {
public:
    RauschfilterLM013();
    ~RauschfilterLM013() override;
    int FilterAT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N, CI2Matrix* P, int thr,
                 int type1, int len1, int type2, int len2) override;
    int FilterBT(CI2Matrix* in, CI2Matrix* out, CI2Matrix* D, CI2Matrix* E, CI2Matrix* N, CI2Matrix* P, int thrA,
                 int thrB, int type3, int len3, int type4, int len4) override;
};
