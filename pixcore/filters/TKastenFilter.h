/*
 * Smooths an image with a square window of side 2r + 1 by keeping a running sum per column.
 * KastenMittelung drives the pass: row sums go into ring, columnSums carries the sum of the rows
 * now in the window, and SchreibeZeile turns it into one output row. Input runs r rows ahead of
 * output until the image ends; the last r rows are served from ring alone. The work buffers exist
 * from ParameterInitUndCheck to ParameterExit, and a derived class changes the stored value by
 * overriding SchreibeZeile.
 */
#pragma once
// Box filters on raw buffers (row length = width), as KastenFilter000 and
// KastenFilter001 but without matrices or monitor: the image-algorithms
// interface runs them on its own buffers.
//
// KastenMittelung returns 1, or without touching the output: -2 when
// radius <= 0, -3 when the window 2 x radius + 1 is wider than the row (this
// includes radius > width - 2), -4 when it is higher than the image. Throws
// the int 2 when its buffers cannot be had (they are freed first).
#include "filters/KastenKern.h"

#include "base/Alloc.h"

#include <cstddef>
#include <cstdint>

template <class T>
class TKastenFilter000 {
public:
    TKastenFilter000()
        : source(nullptr), destination(nullptr), width(0), height(0), inputRow(0), outputRow(0),
          enteringRow(0), leavingRow(0), ring(nullptr), columnSums(nullptr),
          pad(nullptr), r(0), n(0), divisor(0) {}
    virtual ~TKastenFilter000() = default;
    TKastenFilter000(const TKastenFilter000&) = default;
    TKastenFilter000& operator=(const TKastenFilter000&) = default;

    virtual int KastenMittelung(int radius, int columns, int rows, T* in, T* out) {
        r = radius;
        width = columns;
        height = rows;
        source = in;
        destination = out;
        const int rc = ParameterInitUndCheck();
        if (rc != 1) return rc;
        // The initialisation stays outside the try block because it releases its own buffers
        // before it throws; from here on a failure has to release them.
        try {
            for (int i = 0; i < r; ++i) ZeilenFilter0();
            ZeilenFilter1();
            for (int i = r + 1; i < height; ++i) {
                // Output row i - r loses row i - 2r - 1. While that is negative its mirror image
                // leaves instead, without repeating row 0: for r = 2 and i = 3, row -2 is row 2.
                leavingRow = i <= 2 * r ? 2 * r + 1 - i : i - 2 * r - 1;
                ZeilenFilter2();
            }
            for (int o = height - r; o < height; ++o) {
                // The row entering below the image is mirrored at the last row: with height 10, r
                // = 2 and o = 8, row 10 becomes row 8.
                enteringRow = 2 * (height - 1) - (o + r);
                leavingRow = o - 1 - r;
                ZeilenFilter3();
            }
        } catch (...) {
            ParameterExit();
            throw;
        }
        ParameterExit();
        return 1;
    }

    virtual int ParameterInitUndCheck() {
        if (r <= 0) return -2;
        // Computed in 64 bits, so that a huge radius cannot overflow before the size checks reject
        // it.
        const int64_t window = 2 * static_cast<int64_t>(r) + 1;
        if (r > width - 2 || window > width) return -3;
        if (r > height - 2 || window > height) return -4;
        n = static_cast<int>(window);
        divisor = n * n;
        const std::size_t w = static_cast<std::size_t>(width);
        // One row more than the window is high: the new row is summed while the row 2r + 1 above
        // it is still needed for subtraction.
        ring = static_cast<int64_t*>(pfbase::Calloc(w * static_cast<std::size_t>(2 * r + 2), sizeof(int64_t)));
        columnSums = static_cast<int64_t*>(pfbase::Calloc(w, sizeof(int64_t)));
        pad = static_cast<int64_t*>(pfbase::Calloc(w + 2 * static_cast<std::size_t>(r), sizeof(int64_t)));
        if (!ring || !columnSums || !pad) {
            ParameterExit();
            throw 2;
        }
        inputRow = 0;
        outputRow = 0;
        return 1;
    }

    virtual int ParameterExit() {
        pfbase::Free(ring);
        pfbase::Free(columnSums);
        pfbase::Free(pad);
        ring = columnSums = pad = nullptr;
        return 1;
    }

    virtual int ZeilenFilter0() {
        Zeilensumme();
        Kern().Addiere(inputRow);
        ++inputRow;
        return 1;
    }
    virtual int ZeilenFilter1() {
        ZeilenFilter0();
        // Rows 0 to r have been added, but the window of output row 0 also reaches r rows above
        // the image, which mirror rows 1 to r. They must be counted before the row is written.
        Kern().Verdopple(0);
        SchreibeZeile();
        ++outputRow;
        return 1;
    }
    virtual int ZeilenFilter2() {
        Zeilensumme();
        Kern().Tausche(inputRow, leavingRow);
        ++inputRow;
        SchreibeZeile();
        ++outputRow;
        return 1;
    }
    virtual int ZeilenFilter3() {
        Kern().Tausche(enteringRow, leavingRow);
        SchreibeZeile();
        ++outputRow;
        return 1;
    }

    T* source;
    T* destination;
    int width;
    int height;
    int inputRow;
    int outputRow;
    int enteringRow;
    int leavingRow;
    int64_t* ring;
    int64_t* columnSums;
    int64_t* pad;
    int r;
    int n;
    int divisor;

protected:
    virtual void SchreibeZeile() {
        T* o = destination + static_cast<std::ptrdiff_t>(outputRow) * width;
        // Integer division drops the remainder: for r = 1 a sum of 26 gives 26 / 9 = 2.
        for (int j = 0; j < width; ++j) o[j] = static_cast<T>(columnSums[j] / divisor);
    }

    kastenkern::Ring<int64_t> Kern() const { return kastenkern::RingVon(ring, columnSums, r, width); }

private:
    void Zeilensumme() {
        kastenkern::Zeilensummen(source + static_cast<std::ptrdiff_t>(inputRow) * width, width, 1, r, pad,
                                 Kern().Zeile(inputRow), 1, [](T v) { return static_cast<int64_t>(v); });
    }
};

// Window sum, stored as its low 16 bits.
template <class T>
class TKastenFilter001 : public TKastenFilter000<T> {
public:
    TKastenFilter001() = default;
    ~TKastenFilter001() override = default;

protected:
    void SchreibeZeile() override {
        T* o = this->destination + static_cast<std::ptrdiff_t>(this->outputRow) * this->width;
        for (int j = 0; j < this->width; ++j) o[j] = static_cast<T>(this->columnSums[j] & 0xffff);
    }
};
