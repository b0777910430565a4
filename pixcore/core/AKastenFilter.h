#pragma once
// Streaming box mean with an even 2L x 2L window on a 16-bit plane. One pass
// over the input rows keeps a ring of 2L + 1 rows of horizontal window sums
// and one row of column sums, and writes each output row as soon as its
// window is complete. The window of pixel (r, c) covers rows r - (L-1) ..
// r + L and the same columns, so its centre lies half a pixel right of and
// below the pixel; outside the plane the samples are mirrored about the
// half-pixel line beyond the edge.
//
// Errors travel as thrown ints, never as a result: 8 when out differs from
// in in size, 7 when L < 1 or 2L > columns - 2 or 2L > rows - 2, 2 when a
// buffer cannot be had, and the monitor's abort code when one is set and its
// callback asks to abort. Size and argument errors are thrown before
// anything is allocated or written; buffers are freed on every way out. The
// image-algorithms interface that runs this filter catches the int and
// returns it, so none leaves the library.
//
// One run per object at a time; the object holds no buffers between runs.
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <cstdint>

class AblaufUeberwachung;

class AKastenFilter000 {
public:
    AKastenFilter000();
    virtual ~AKastenFilter000();  // buffers exist only during a run

    // Returns 1; see above for what it throws.
    virtual int KastenMittelung(int L, CI2Matrix* in, CI2Matrix* out);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    // Row steps of the run; each works on the current input row and cursors.
    virtual int ZeilenFilter0();    // store and add the row's sums
    virtual int ZeilenFilter1();    // double the column sums first (top mirror)
    virtual int ZeilenFilter1_2();  // store, add, write the first output row
    virtual int ZeilenFilter2();    // store, add, subtract leaving row, write
    virtual int ZeilenFilter3();    // no input: add mirrored row, subtract, write

    CI2Matrix* in;
    CI2Matrix* out;
    int rows;
    int columns;
    const uint16_t* inPixel;
    uint16_t* outPixel;
    const uint16_t* inRow;
    uint16_t* outRow;
    // Not owned, null after construction; when set, every output row but the
    // first is reported with UpdatePixelCounter(columns).
    AblaufUeberwachung* monitor;
    std::size_t ringSize;  // columns x (2L + 1)
    // Sums are 64-bit: (2L)^2 samples of 65535 overflow 32 bits from L = 91.
    int64_t* ring;
    int64_t* ringEnd;
    int64_t* columnSums;
    int64_t* ringWriteRow;     // receives the next row's sums (ZeilenFilter3: the row that enters)
    int64_t* ringSubtractRow;  // leaves the window next
    int64_t* ringCursor;
    int64_t* leavingCursor;
    int64_t* columnCursor;
    int length;
    int lengthMinusOne;
    int window;
    int64_t divisor;  // (2L)^2

private:
    void HorizontalSums();
    void WriteOutputRow();
    int64_t* RingRow(int inputRow) const;
};
