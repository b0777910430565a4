#pragma once
// Base classes of the Bayer demosaicing algorithms.
//
// A run turns the mosaic inside a CBereich_Offset region into three colour
// planes whose sample (0,0) belongs to the region's first row and column.
// The working area always starts on a red sample, so every 2 x 2 cell of it
// reads (0,0) red, (0,1) green in the red row, (1,0) green in the blue row,
// (1,1) blue. Each pass computes an area smaller by its border on every side
// than the pass before, so it may read that far around each cell; what no
// pass reached is filled by mirroring at the end.
//
// Objects serve one thread at a time; nothing here locks. Region, mosaic and
// planes belong to the caller; an object owns only its time table.
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

// Results of a run besides 0 (done).
enum {
    BM_FEHLER_SPEICHER = 2,  // a work buffer could not be allocated
    BM_ABBRUCH = 3,          // the progress callback asked to stop
    // Region, mosaic or planes cannot hold a computed area: missing planes,
    // planes of different sizes, planes smaller than the area, or an area
    // that the passes and the final mirroring would shrink to nothing.
    BM_FEHLER_GROESSE = 8
};

namespace bmdetail {
// x without its remainder of division by 2 (the remainder has the sign of x).
inline long long EvenPart(long long x) { return x - x % 2; }
// The smallest even number not below x (x > 0): how far a loop that moves a
// bound in steps of 2 until it passes x would move it. Computed directly,
// since a region far off the image would keep such a loop busy for long.
inline long long EvenCeil(long long x) { return (x + 1) / 2 * 2; }
inline bool FitsInt(long long v) { return v >= -2147483647LL - 1 && v <= 2147483647LL; }

// Fills everything of `plane` outside the rectangle (r0, c0, nr, nc) by
// mirroring it at its edges, the edge sample repeated. Bands wider than the
// rectangle continue the reflection, so nothing outside the plane is read.
void SpiegelRand(CI2Matrix* plane, int r0, int c0, int nr, int nc);
}  // namespace bmdetail

// Arguments, geometry and cursors of a walk over the Bayer cells, shared by
// all three bases. A cell cursor points at the (0,0) sample of the current
// cell; a row start exists only while it lies inside its image.
class BMZellenlauf {
public:
    // The run's arguments, not owned.
    CBereich_Offset* region;
    CI2Matrix* bayer;
    CI2Matrix* red;
    CI2Matrix* green;
    CI2Matrix* blue;

    uint16_t* bayerRowStart;
    uint16_t* bayerCell;
    uint16_t* bayerRowEnd;
    uint16_t* redRowStart;
    uint16_t* red00;
    uint16_t* greenRowStart;
    uint16_t* green00;
    uint16_t* blueRowStart;
    uint16_t* blue00;

    int bayerRows, bayerColumns, bayerRows2, bayerColumns2;
    // Working area (of the current pass) in the mosaic.
    int firstRow, firstColumn, rows, columns;
    int outRows, outColumns, outRows2, outColumns2;
    // The same area in the output planes.
    int outFirstRow, outFirstColumn, outWorkRows, outWorkColumns;
    int minGrey;
    int maxGrey;

protected:
    BMZellenlauf();
    bool PlanesUsable() const;  // present, with data, all three of one size
    // Working area in the mosaic for the stored region and mosaic, from the
    // red phase: whole cells inside both; 0, or BM_FEHLER_GROESSE when region
    // or mosaic is missing or the area does not fit an int.
    int SetUpWorkArea();
    void StartArea();           // row starts at the first row of the area
    void StartRow();
    void NextCell();
    void NextRowStep();
    void NarrowForMirror(int top, int left, int bottom, int right);
    void MirrorPlane(CI2Matrix* plane) const;

private:
    void SetRowPointers();
    long bayerRowOffset;  // element index of the current row start
    long outRowOffset;
};

namespace bmdetail {
// A time table owned by its object: a copy of the object gets a table of its
// own with the same entries.
class EigeneZeitTabelle {
public:
    EigeneZeitTabelle() : table(new CTimeTable) {}
    EigeneZeitTabelle(const EigeneZeitTabelle& o) : table(new CTimeTable(*o.table)) {}
    EigeneZeitTabelle& operator=(const EigeneZeitTabelle& o) {
        *table = *o.table;
        return *this;
    }
    ~EigeneZeitTabelle() { delete table; }
    operator CTimeTable*() const { return table; }
    CTimeTable* operator->() const { return table; }

private:
    CTimeTable* table;
};
}  // namespace bmdetail

// Passes, counter and grey range shared by the two bases of the numbered
// family. Not used on its own; the bases add the virtual protocol.
class BMArbeitsbereich : public BMZellenlauf {
public:
    enum { kMaxPasses = 20 };

    // Region origin and size as given by the caller.
    int regionFirstRow, regionFirstColumn, regionHeight, regionWidth;

    int passCount;
    int passIndex;
    int border[kMaxPasses];   // per pass; multiples of 2 keep passes on cells
    int pixelRest;
    int carriedRest;          // written by the owner before a counted run
    int passWeight[kMaxPasses];  // pixels per counter step during each pass
    int pixelsPerStep;
    int counter;
    int maxCount;
    int interval;
    int marginTop, marginLeft, marginBottom, marginRight;  // set, never read
    bmdetail::EigeneZeitTabelle timeTable;

    // Width of the ring that the final mirroring replaces at the bottom and
    // right of the last pass (1 unless a walk leaves more unfinished there;
    // the top and left ring is 1); part of the least area a run accepts.
    int mirrorRing;

protected:
    BMArbeitsbereich();

    // Working area in the mosaic for the stored region and mosaic, from the
    // red phase; 0 or BM_FEHLER_GROESSE when region or mosaic is missing.
    int SetUpArea();
    // The whole set-up of a run: area, planes, checks, counter start.
    int SetUpRun();
    void ShrinkForPass();
    // Pixels of one row step into counter steps; returns the steps made.
    int CountRowStep();
    bool IsReportDue(int steps) const;
    int MaxRandFromBorders() const;
    int MaxSendCountFor(CBereich_Offset* region, CI2Matrix* bayer);

private:
    int Passes() const;
};

// Base of the numbered family (014 ... 043).
class BMFarbinterpolation000 : public BMArbeitsbereich {
public:
    BMFarbinterpolation000();
    virtual ~BMFarbinterpolation000();
    BMFarbinterpolation000(const BMFarbinterpolation000&) = default;
    BMFarbinterpolation000& operator=(const BMFarbinterpolation000&) = default;

    // Returns 0, or the non-zero result of the set-up, BM_ABBRUCH when the
    // progress callback stopped the run (planes then hold a partial result),
    // BM_FEHLER_SPEICHER when a work buffer could not be had.
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red,
                            CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int UpdateArbeitsbereich();
    virtual int InitPointerBereich();
    virtual int UpdatePointerUndWerteZeilenanfang();
    virtual int UpdatePointerBayerzelle();
    virtual int UpdatePointerZeilenende();
    virtual int RandSpiegelung(CI2Matrix* plane);
    virtual int RandSpiegelung(int top, int left, int bottom, int right);
    virtual int GetMaxRand();
    // Called once per row step; leaves by throwing BM_ABBRUCH (after
    // ParameterExit) when the callback answers non-zero. Interpolate catches it.
    virtual int UpdatePixelCounter();
    virtual int SetCountMsg(void* callback);
    virtual int SetCountMsgmC(void* callback);
    virtual int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* bayer);
    virtual int SetParameter(int* ints, double* value);
    virtual int GetParameter(int* ints, double* value);

    uintptr_t context;
    int mode;  // 0 none, 1 countMsg, 2 countMsgmC
    CountMsgFunktion countMsg;
    CountMsgFunktionmC countMsgmC;
};

// Sibling base of the line-buffer variants of 017: same set-up, one plain
// callback that its owner sets directly, stepping done inline by the variants.
class BMFarbinterpolation000_ZBS01 : public BMArbeitsbereich {
public:
    BMFarbinterpolation000_ZBS01();
    virtual ~BMFarbinterpolation000_ZBS01();
    BMFarbinterpolation000_ZBS01(const BMFarbinterpolation000_ZBS01&) = default;
    BMFarbinterpolation000_ZBS01& operator=(const BMFarbinterpolation000_ZBS01&) = default;

    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int UpdateArbeitsbereich();
    virtual int InitPointerBereich();  // also sets the first row's cell cursors
    virtual int UpdatePointerUndWerteZeilenanfang();
    virtual int UpdatePointerBayerzelle();
    virtual int UpdatePointerZeilenende();  // also resets the cell cursors
    virtual int RandSpiegelung(CI2Matrix* plane);
    virtual int RandSpiegelung(int top, int left, int bottom, int right);
    virtual int GetMaxRand();
    virtual int UpdatePixelCounter();
    virtual int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* bayer);
    virtual int SetParameter(int* ints, double* value);
    virtual int GetParameter(int* ints, double* value);

    CountMsgFunktion countMsg;
};

// Older base of the classes 14 and 17: a fixed set-up with four margins and a
// region mapping for the caller; no passes, no counter, no time table.
class BMFarbinterpolation : public BMZellenlauf {
public:
    BMFarbinterpolation();
    virtual ~BMFarbinterpolation();
    BMFarbinterpolation(const BMFarbinterpolation&) = default;
    BMFarbinterpolation& operator=(const BMFarbinterpolation&) = default;

    // 0, or BM_FEHLER_GROESSE when arguments are missing, the planes differ
    // in size or the margins leave no cell.
    virtual int ParameterInitUndCheck(int bayerRowMargin, int bayerColumnMargin,
                                      int outRowMargin, int outColumnMargin);
    virtual int InitPointerBereich();
    virtual int UpdatePointerUndWerteZeilenanfang();
    virtual int UpdatePointerBayerzelle();
    virtual int UpdatePointerZeilenende();
    virtual int RandSpiegelung(CI2Matrix* plane);
    virtual int RandSpiegelung(int top, int left, int bottom, int right);

    int bayerRowMargin, bayerColumnMargin, outRowMargin, outColumnMargin;
    CBereichsAbbildung abbildung;
};
