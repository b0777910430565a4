#pragma once
// One-dimensional running-window filters of a 16-bit plane along its rows
// (or columns) with window length 2L + 1 and mirrored borders: index -j
// reads j and index n-1+j reads n-1-j, so the border sample is never
// repeated. 000 gives the window mean, 001 the window sum kept to its low
// 16 bits, 005 the mean weighted by a plane W and normalised by a plane N
// of weight sums (where N is 0 the input stays).
//
// Errors are thrown as int before anything is written: 8 when the output
// (or, for 005, N or W) differs in size from the input, 7 when L < 1 or the
// window 2L + 1 is longer than columns - 2 or rows - 2 (both limits hold in
// either direction). In and out must be distinct planes.
//
// The classes own no memory; one run per object at a time.
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <cstdint>

class ZeilenFilter000 {
public:
    ZeilenFilter000();
    virtual ~ZeilenFilter000();
    ZeilenFilter000(const ZeilenFilter000&) = default;
    ZeilenFilter000& operator=(const ZeilenFilter000&) = default;

    // Filter every row (column) in turn; return 1.
    virtual int ZeilenMittelung(int L, CI2Matrix* input, CI2Matrix* output);
    virtual int SpaltenMittelung(int L, CI2Matrix* input, CI2Matrix* output);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    // One row (column) at the row (column) starts.
    virtual int ZeilenFilter();
    virtual int SpaltenFilter();

    CI2Matrix* in;
    CI2Matrix* out;
    int rows;
    int columns;
    const uint16_t* readCursor;
    uint16_t* writeCursor;
    const uint16_t* inRowStart;
    uint16_t* outRowStart;
    const uint16_t* inColumnStart;
    uint16_t* outColumnStart;
    int halfLength;    // L
    int windowLength;  // 2L + 1

protected:
    // One line of n samples `step` apart from the read to the write cursor;
    // `wert(sum)` gives the window's output value.
    template <class Wert>
    void Linie(std::ptrdiff_t step, int n, Wert wert);
};

class ZeilenFilter001 : public ZeilenFilter000 {
public:
    ZeilenFilter001();
    ~ZeilenFilter001() override;
    int ZeilenFilter() override;
    int SpaltenFilter() override;
};

class ZeilenFilter005 : public ZeilenFilter000 {
public:
    ZeilenFilter005();
    ~ZeilenFilter005() override;
    int ZeilenFilter() override;
    int SpaltenFilter() override;
    // N holds the mirrored window sums of W (as 001 computes them); both
    // must have the input's size.
    virtual int GewichteteZeilenMittelung(int L, CI2Matrix* input, CI2Matrix* output, CI2Matrix* N,
                                          CI2Matrix* W);
    virtual int GewichteteSpaltenMittelung(int L, CI2Matrix* input, CI2Matrix* output, CI2Matrix* N,
                                           CI2Matrix* W);

    CI2Matrix* sums;     // N
    CI2Matrix* weights;  // W
    const uint16_t* sumCursor;
    const uint16_t* sumRowStart;
    const uint16_t* sumColumnStart;
    const uint16_t* weightCursor;
    const uint16_t* weightRowStart;
    const uint16_t* weightColumnStart;

private:
    void Gewichtet(std::ptrdiff_t step, int n);
    void PruefeGewichte() const;
};
