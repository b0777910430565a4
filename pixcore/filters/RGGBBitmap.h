#pragma once
// A view of one 16-bit RGGB raw frame in a caller's buffer, with the
// smallest and largest value of each of the four positions of the 2 x 2
// Bayer cell, and the float point and rectangle records the destitching
// describes its tiles and segments with.
//
// The statistics are computed on the first query and then kept until the
// owner sets `stale`: whoever changes the pixels marks them stale, or later
// queries answer for the pixels as they were. None of the three owns
// anything; a copied view looks at the same pixels.
#include <cstdint>

class TRGGBBitmap {
public:
    // Stores the view; reads no pixel. The statistics start stale, maxima 0,
    // minima 0xFFFF.
    TRGGBBitmap(uint16_t* data, uint32_t width, uint32_t height);

    // buffer + x + y x width, with the view's width as the row length. No
    // bounds check: the caller keeps (x, y) inside the buffer.
    uint16_t* GetPixelPtr(uint16_t* buffer, int x, int y) const;
    // 1 when the statistics were current (nothing read), else recomputes
    // them over the whole 2 x 2 cells of the frame and returns 0. An odd last
    // row or column belongs to no whole cell and is not read, so no pixel
    // outside width x height is ever touched.
    int UpdateMinMax();
    // The largest value of the frame's whole cells, after UpdateMinMax.
    uint16_t GetMaxValue();

    uint32_t width;   // also the row length of the buffer
    uint32_t height;
    uint16_t* data;   // not owned
    bool stale;
    // Indexed by cell position: 0 even row even column (red), 1 even row odd
    // column, 2 odd row even column, 3 odd row odd column (blue).
    uint16_t maxima[4];
    uint16_t minima[4];
};

class TPointF {
public:
    TPointF(float x, float y);
    int Set(int x, int y);  // 0

    float x;  // column
    float y;  // row
};

class TRectF {
public:
    TRectF(float x = 0, float y = 0, float width = 0, float height = 0);
    int Set(int x, int y, int width, int height);  // 0
    float Right() const;   // x + width
    float Bottom() const;  // y + height
    // Moves the left and top edges to whole pixels toward zero and keeps the
    // right and bottom edges where they were. 0.
    int RoundToPixels();

    float x;
    float y;
    float width;
    float height;
};
