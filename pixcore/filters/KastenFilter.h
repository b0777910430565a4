#pragma once
// Moving-window ("Kasten") filters over 16-bit planes: for every pixel the
// sum of the (2r+1) x (2r+1) window around it, formed with running sums and
// mirrored borders (index -k reads k, the border sample is never repeated),
// turned into a mean (000), a raw sum (001), a root of summed squares (002),
// a sum divided by a second plane (003) or, on a Bayer mosaic, a mean per
// colour lattice (BM000).
//
// Errors: 000, 001 and 003 throw an int before anything is written: 8 when
// input and output differ in size, 7 when r < 1 or the window 2r + 1 is
// wider than columns - 2 or higher than rows - 2. 002 and BM000 return -1 to
// -4 for the same faults (BM000: a colour lattice must hold the whole
// window). Every class throws 2 when its buffers cannot be had, and lets the
// monitor's abort int pass; the buffers are freed on every way out.
//
// Buffers exist only during one KastenMittelung call; a copy of a filter is
// meaningful only between runs, where it carries the monitor pointer.
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <cstdint>

class AblaufUeberwachung;

class KastenFilter000 {
public:
    KastenFilter000();
    virtual ~KastenFilter000();
    KastenFilter000(const KastenFilter000&) = default;
    KastenFilter000& operator=(const KastenFilter000&) = default;

    // Returns 1; failures are thrown (see above).
    virtual int KastenMittelung(int r, CI2Matrix* input, CI2Matrix* output);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int ZeilenFilter0();  // row sums of the next input row, added to the column sums
    virtual int ZeilenFilter1();  // input row r; top mirror; writes output row 0
    virtual int ZeilenFilter2();  // next input row in, leaving row out; writes a row
    virtual int ZeilenFilter3();  // bottom mirror: entering row taken from the ring

    CI2Matrix* in;
    CI2Matrix* out;
    int rows;
    int columns;
    int inputRow;       // next input row the passes read
    int outputRow;      // next output row the passes write
    int enteringRow;    // input row whose sums enter (bottom mirror)
    int leavingRow;     // input row whose sums leave the window
    AblaufUeberwachung* monitor;  // not owned; null after construction
    std::size_t ringSize;         // columns x (2r + 2)
    // 64-bit sums: (2r + 1)^2 samples of 65535 pass 2^31 from r = 91.
    int64_t* ring;
    int64_t* ringEnd;
    int64_t* columnSums;
    int64_t* pad;  // one mirrored input row
    int r;
    int n;        // 2r + 1
    int divisor;  // n x n

protected:
    // Turns the column sums into output row `outputRow`.
    virtual void SchreibeZeile();
    int Lauf();  // the passes between check and release
    int Pruefe(); // size and window checks shared by 000, 001 and 003
};

// Window sum, stored as its low 16 bits (counts on 0/1 masks).
class KastenFilter001 : public KastenFilter000 {
public:
    KastenFilter001();
    ~KastenFilter001() override;

protected:
    void SchreibeZeile() override;
};

// min(16383, 10 x sqrt(window sum of squares) / (n^2 - 1)), in single
// precision. Returns 1, or -1 .. -4 without running.
class KastenFilter002 {
public:
    KastenFilter002();
    virtual ~KastenFilter002();
    KastenFilter002(const KastenFilter002&) = default;
    KastenFilter002& operator=(const KastenFilter002&) = default;

    virtual int KastenMittelung(int r, CI2Matrix* input, CI2Matrix* output);
    virtual int ParameterInitUndCheck();  // 1 when the run may proceed, else -1 .. -4
    virtual int ParameterExit();
    virtual int ZeilenFilter0();
    virtual int ZeilenFilter1();
    virtual int ZeilenFilter2();
    virtual int ZeilenFilter3();

    CI2Matrix* in;
    CI2Matrix* out;
    int rows;
    int columns;
    int inputRow;
    int outputRow;
    int enteringRow;
    int leavingRow;
    AblaufUeberwachung* monitor;
    std::size_t ringSize;
    float* ring;
    float* ringEnd;
    float* columnSums;
    float* pad;
    int r;
    int n;
    int divisor;  // n x n - 1

private:
    void SchreibeZeile();
};

// Window sum divided by the divisor plane's pixel, 0 where that is 0. The
// divisor plane must have the input's size (checked: 8).
class KastenFilter003 : public KastenFilter000 {
public:
    KastenFilter003();
    ~KastenFilter003() override;

    using KastenFilter000::KastenMittelung;
    int ParameterInitUndCheck() override;
    virtual int KastenMittelung(int r, CI2Matrix* input, CI2Matrix* output, CI2Matrix* divisorPlane);

    CI2Matrix* divisorMatrix;
    const uint16_t* divisorCursor;
    const uint16_t* divisorData;

protected:
    void SchreibeZeile() override;
};

// Mean over the (2r+1)^2 same-colour pixels of a Bayer mosaic. Only the
// even part is filtered; an odd last row or column is copied unchanged.
// Returns 1, or -1 .. -4 without running.
class KastenFilterBM000 {
public:
    KastenFilterBM000();
    virtual ~KastenFilterBM000();
    KastenFilterBM000(const KastenFilterBM000&) = default;
    KastenFilterBM000& operator=(const KastenFilterBM000&) = default;

    virtual int KastenMittelung(int r, CI2Matrix* input, CI2Matrix* output);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    // Each pass works on the column sums of one row parity.
    virtual int ZeilenFilter0(int64_t* sums);
    virtual int ZeilenFilter1(int64_t* sums);
    virtual int ZeilenFilter2(int64_t* sums);
    virtual int ZeilenFilter3(int64_t* sums);
    virtual int CopyLetzteZeile();
    virtual int CopyLetzteSpalte();

    CI2Matrix* in;
    CI2Matrix* out;
    int rows;     // rounded down to even
    int columns;  // rounded down to even
    int parity;   // row parity being filtered
    int inputRow;     // lattice rows of that parity
    int outputRow;
    int enteringRow;
    int leavingRow;
    int64_t* evenSums;
    int64_t* oddSums;
    int64_t* ring;  // 2 x (2r + 2) mosaic rows of line sums
    int64_t* pad;
    int r;
    int halfWindow;  // 2r mosaic pixels
    int divisor;     // (2r + 1)^2

private:
    int64_t* Ringzeile(int latticeRow) const;
    int64_t* LadeZeile(int latticeRow);
    void SchreibeZeile(const int64_t* sums);
    void Tausche(int64_t* sums, int entering, int leaving);
};
