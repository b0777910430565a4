#pragma once
// Removes the steps in brightness that a sensor read through several outputs
// leaves along the borders of its read-out regions: six tiles, three across
// and two down, on a 16-bit RGGB raw frame, corrected in place.
//
// Along each seam the ratio between the two sides is measured per Bayer
// channel at nodes about 40 pixels apart, smoothed, and applied to the cells
// next to the seam: fully to the first cell, then fading by 2 / 32768 per
// cell until it reaches 1. The fading walk stops at the frame's edge. Gains
// are Q15 integers (32768 = 1.0).
//
// A border shorter than 160 pixels (fewer than 4 nodes) is left as it is; a
// frame whose tiles are not all at least 8 pixels wide and high (so that
// every seam's sampling windows lie inside it) is left whole. When a
// correction pushes a value past 16 bits, the run starts again from the
// frame as it was on entry, scaled down so that the largest corrected value
// lands near 65520; after 4 rounds whatever still exceeds 65535 is clamped.
//
// Destitch allocates one copy of the frame (through the allocation hook);
// when that fails std::bad_alloc leaves it with the frame untouched. The
// pixels belong to the caller; one run per object at a time.
#include "filters/RGGBBitmap.h"

#include <cstddef>
#include <cstdint>

// Four Q15 gains, one per cell position (R, G1, G2, B).
struct TSeamFactors {
    int32_t f[4];
};

class TRGGBBitmapDestitchHV : public TRGGBBitmap {
public:
    enum { kOhneKorrektur = 32768 };

    TRGGBBitmapDestitchHV(uint16_t* data, int width, int height);
    virtual ~TRGGBBitmapDestitchHV();

    // Corrects the frame and returns the largest value reached (below
    // 65536). The channel statistics are stale afterwards.
    unsigned int Destitch();

    // ---- the steps of a run; public so that each can be checked alone ----

    // The six tiles: top row left to right, then the bottom row. False when
    // a tile is narrower or lower than the sampling windows need.
    bool Kacheln(TRectF tiles[6]) const;
    // Per channel the mean level ratio of segment A to segment B, both
    // walked from start to end in steps of 6 pixels (the end not sampled).
    // All four gains are 32768 when more than 10 % of any channel's samples
    // lie outside 0.9 to 1.1.
    TSeamFactors MeasureSeamRatio(TPointF aStart, TPointF aEnd, TPointF bStart, TPointF bEnd,
                                  const uint16_t* pixels) const;
    // Three-point mean along the nodes, in place, each using the one before
    // as already smoothed.
    static void SmoothFactors(TSeamFactors* factors, int n);
    // One fading walk from the cell at `pixel`: side 0 (positive step)
    // divides by the gains, side 1 multiplies; at most `cells` cells, the
    // ones that lie inside the frame. With `clamp` values above 65535 are
    // held there instead of keeping their low 16 bits. Only the pixels of
    // the cell whose bits are set in `pixels` (bit 0 the cell's first pixel,
    // 1 the one right of it, 2 and 3 the row below) are corrected.
    static void ApplyFactors(uint16_t* pixel, int width, TSeamFactors f, std::ptrdiff_t step, unsigned int& reached,
                             long cells, bool clamp, unsigned pixels = 0xF);
    // The border below / right of a tile, walked from side 0 (into the
    // lower or right tile) or side 1 (into the upper or left tile).
    void DestitchHorizontal(TRectF tile, uint16_t* pixels, unsigned int& reached, int side, bool clamp);
    void DestitchVertical(TRectF tile, uint16_t* pixels, unsigned int& reached, int side, bool clamp);

    int mode;  // bit 0: the two vertical seams; bit 1: the horizontal seam

private:
    // One border of a tile: its nodes, their factors and the walk.
    void Rand(TRectF tile, bool horizontal, uint16_t* pixels, unsigned int& reached, int side, bool clamp);
    // The node positions along a border from `start` over `length` pixels;
    // fills n entries.
    static void Knoten(float start, float length, int n, int* nodes);
    // The factors of every node of a border, measured between the lines
    // `a` (the side the factors divide) and `b`, smoothed.
    void Messen(const int* nodes, int n, bool horizontal, int a, int b, const uint16_t* pixels,
                TSeamFactors* factors) const;
    // The walk along a border: each node interval's cells with the factors
    // moving linearly from one node's to the next, then the last node.
    void Laufen(const int* nodes, int n, const TSeamFactors* factors, bool horizontal, int start, int side,
                uint16_t* pixels, unsigned int& reached, bool clamp);
};
