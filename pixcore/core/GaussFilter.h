#pragma once
// Binomial low pass of half width n (weights C(2n, k) / 4^n) built only from
// pair means (a + b) >> 1: a cascade of 2n such means along a line gives the
// binomial of order 2n, floored at every level. Lines are mirrored about
// their first and last sample.
//
// GaussFilter000 smooths both directions in one pass: each row's results go
// straight into per-column cascades, and the output is written in raster
// order n rows behind the input. GaussZeilenFilter000 smooths along rows
// only or along columns only.
//
// Results: 1 after a run; when the check fails the run returns the check's
// code and writes nothing: -1 in and out differ in size, -2 n < 1, -3
// n > columns - 2, -4 n > rows - 1 where columns are smoothed. A state block
// that cannot be allocated throws the int 2; callers at the library's edge
// catch it. In and out must be distinct planes.
//
// Copies share the state pointers (a run owns them only while it lasts);
// one run per object at a time.
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <cstdint>

class GaussFilter000 {
public:
    GaussFilter000();
    virtual ~GaussFilter000();
    GaussFilter000(const GaussFilter000&) = default;
    GaussFilter000& operator=(const GaussFilter000&) = default;

    virtual int GaussMittelung(int n, CI2Matrix* in, CI2Matrix* out);
    // 1 when ready, else -1 .. -4 as above (nothing allocated then).
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    // Row operations: row 0, rows 1 .. n-1, row n, rows n+1 .. R-1, and the
    // rows reflected at the bottom.
    virtual int ZeilenFilter0();
    virtual int ZeilenFilter1();
    virtual int ZeilenFilter1_();
    virtual int ZeilenFilter2();
    virtual int ZeilenFilter3();
    virtual int Puffer_Initialisierung();
    // Horizontal stages; the middle and end stages differ only in the column
    // step they feed each horizontal result into.
    virtual int ZR_Anfang();
    virtual int ZR_Mitte0();
    virtual int ZR_Mitte1();
    virtual int ZR_Mitte1_();
    virtual int ZR_Mitte2();
    virtual int ZR_Ende0();
    virtual int ZR_Ende1();
    virtual int ZR_Ende1_();
    virtual int ZR_Ende2();
    // Column steps on the horizontal result of the current line vector.
    virtual int SR_Anfang();
    virtual int SR_Anfang_();
    virtual int SR_Mitte();
    virtual int Puffer_Umschaltung0();
    virtual int Puffer_Umschaltung1();  // the same operation as 0

    CI2Matrix* in;
    CI2Matrix* out;
    int rows;
    int columns;
    const uint16_t* inCursor;
    uint16_t* outCursor;
    uint16_t* outEnd;
    const uint16_t* inLineStart;
    const uint16_t* inEnd;
    uint16_t* outStart;
    int levelCount;       // 2n + 1
    int32_t* lineBlock;   // 2 x (2n + 1)
    int32_t* previous;
    int32_t* current;
    int32_t* columnBlock;  // 2 planes of columns x (2n + 1), levels of a column together
    int32_t* columnRead;   // plane of the previous row
    int32_t* columnWrite;  // plane of the current row
    uint8_t writePlaneFlag;
    int32_t lastSample;
    int n;
    int columnStride;            // 2n + 1
    int horizontalMiddleCount;   // 2n - 1
    int startLevels;             // k of the start rows: 0, 2, 4, ..
    int verticalMiddleCount;     // 2n - 1

private:
    void Step(int32_t sample);
    int ColumnStart(int k, bool emit);
    int StoreLevel0();
    int Middle(int (GaussFilter000::*columnStep)());
    int End(int (GaussFilter000::*columnStep)());
    int RowOperation(int (GaussFilter000::*middle)(), int (GaussFilter000::*end)());
};

class GaussZeilenFilter000 {
public:
    GaussZeilenFilter000();
    virtual ~GaussZeilenFilter000();
    GaussZeilenFilter000(const GaussZeilenFilter000&) = default;
    GaussZeilenFilter000& operator=(const GaussZeilenFilter000&) = default;

    virtual int ZeilenMittelung(int n, CI2Matrix* in, CI2Matrix* out);
    virtual int SpaltenMittelung(int n, CI2Matrix* in, CI2Matrix* out);
    // 0 when ready, else -1 .. -4 as above (nothing allocated then).
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int ZeilenFilter();
    virtual int SpaltenFilter();
    virtual int Puffer_Initialisierung();
    virtual int ZR_Anfang();
    virtual int ZR_Mitte();
    virtual int ZR_Ende();
    virtual int SR_Anfang();
    virtual int SR_Mitte();
    virtual int SR_Ende();
    virtual int Puffer_Umschaltung1();

    CI2Matrix* in;
    CI2Matrix* out;
    int rows;
    int columns;
    const uint16_t* inCursor;
    uint16_t* outCursor;
    uint16_t* outEnd;
    const uint16_t* inLineStart;
    const uint16_t* inEnd;
    uint16_t* outStart;
    const uint16_t* inColumnStart;
    const uint16_t* firstRowEnd;  // input start + columns
    uint16_t* outColumnStart;
    int levelCount;
    int32_t* lineBlock;
    int32_t* firstHalf;
    int32_t* secondHalf;
    int32_t* current;
    int32_t* previous;
    int32_t lastSample;
    int n;
    int columnStride;          // 2n + 1
    int middleCount;           // 2n - 1

private:
    bool columnsPass;  // SpaltenMittelung checks the rows as well
    void Step(int32_t sample);
    void Swap();
    void Emit(std::ptrdiff_t outStep);
    void Start(const uint16_t* line, std::ptrdiff_t step, std::ptrdiff_t outStep);
    void Middle(const uint16_t* line, int count, std::ptrdiff_t step, std::ptrdiff_t outStep);
    void End(const uint16_t* line, int count, std::ptrdiff_t step, std::ptrdiff_t outStep);
};
