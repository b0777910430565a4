#pragma once
// State and steps shared by the mean-based cluster searches: the running
// phase means of the marking passes and the region clustering of marks.
// Each search class keeps its own virtual steps and calls these.
//
// A pass walks one row in pixel pairs (one pixel of phase A, the next of
// phase B). Mark bytes live in a buffer whose byte for image pixel (r, c)
// is at (r + originRow) x stride + c + originColumn.
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ClusterDefektVektor;

class BlemishSuchKern {
public:
    enum { kRegionSlots = 30000 };

    BlemishSuchKern();
    BlemishSuchKern(const BlemishSuchKern& o);
    BlemishSuchKern& operator=(const BlemishSuchKern& o);
    ~BlemishSuchKern();

    // Geometry.
    int rows, columns, rows2, columns2;
    int borderRows, borderColumns, workRows, workColumns;
    CI2Matrix* image;

    // Mark buffer, owned for one call.
    uint8_t* markBuffer;
    int markStride;
    int originRow, originColumn;

    // The row a pass works on: its pixels, its mark bytes (both at column 0),
    // the pass' first column, the column after its last, and the cursor.
    const uint16_t* pixRow;
    uint8_t* byteRow;
    int passFirst, passEnd;
    // Columns a pair may reach: a pair step never reads below lowLimit or at
    // or beyond highLimit, whatever the row length.
    int lowLimit, highLimit;
    int cursor;
    int currentRow;

    // Running means and their thresholds (factor x mean).
    double meanA, meanB;
    double markAboveA, updateAboveA, markBelowA, updateBelowA;
    double markAboveB, updateAboveB, markBelowB, updateBelowB;
    double weight;
    double factorMarkAbove, factorUpdateAbove, factorMarkBelow, factorUpdateBelow;

    // Region clustering.
    int regionDistance;
    int openRegions;
    std::vector<int> matches;
    std::vector<CBereich> regions;

    uint8_t& ByteAt(int r, int c) const {
        return markBuffer[static_cast<std::ptrdiff_t>(r + originRow) * markStride + c + originColumn];
    }

    // Zeroed mark buffer of bufferRows x stride bytes; throws the int 2 when
    // it cannot be obtained.
    void AllocateMarks(int bufferRows, int stride);
    void FreeMarks();
    void SelectRow(int r);

    void UpdateThresholdsA();
    void UpdateThresholdsB();

    // Initial window of `length` pixels (half of each phase) for a forward
    // or backward pass; returns the pixels skipped and moves the cursor.
    int InitMeans(int length, bool forward);

    // The four factors from and to values[2..5], in percent of the mean.
    void SetFactors(const double* values);
    void GetFactors(double* values) const;
    // Geometry of a search without border over the whole image.
    void TakeWholeImage();
    // One pair step of the mean marking; `mark` false updates the means only
    // (histogram use).
    void MarkStep(int column, bool phaseA);

    void ClusterPixel(int r, int c);
    int CloseRegionsAbove(int firstOpenRow, ClusterDefektVektor* clusters);
    void CloseAllRegions(ClusterDefektVektor* clusters);
    int RemoveRegion(int index);
    int Near(const CBereich* region, int r, int c, int distance) const;

private:
    void CopyFrom(const BlemishSuchKern& o);
};
