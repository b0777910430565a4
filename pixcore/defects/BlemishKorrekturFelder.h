#pragma once
// Fields and steps shared by the point, column and row corrections of a
// 16-bit Bayer image: the virtual family BlemishKorrektur000/003/007 and the
// plain BlemishKorrektur2 hold the same fields and place defects alike.
//
// Defect coordinates are sensor coordinates; the row and column offset say
// where the corrected image (the whole frame or a border strip of it) lies in
// the sensor. Records come from files and buffers unchecked, so every
// placement tests the image bounds itself. Every written value is clamped to
// minimum .. maximum.
#include <cstddef>
#include <cstdint>

class CBlemishPixel;
class CI2Matrix;
class PunktDefektVektor;
class SpaltenDefektVektor;
class ZeilenDefektVektor;

// The image a correction works on, with its geometry and buffer bounds, the
// offsets of the image within the sensor and the border widths.
class BlemishBildFelder {
public:
    CI2Matrix* image;    // borrowed
    uint16_t* pixels;    // row-major rows x columns
    uint16_t* pixelsEnd; // one past the last pixel
    int rows;
    int columns;
    int lastRow;
    int lastColumn;
    int twoRows;    // buffer offset of the pixel two rows down
    int threeRows;  // ... three rows down
    int rowOffset;
    int columnOffset;
    int borderRows;
    int borderColumns;

protected:
    explicit BlemishBildFelder(int border);
    ~BlemishBildFelder() = default;
    BlemishBildFelder(const BlemishBildFelder&) = default;
    BlemishBildFelder& operator=(const BlemishBildFelder&) = default;

    // An image can be corrected when it has a buffer for its pixels (an
    // image without pixels has nothing to correct and needs none).
    static bool Usable(const CI2Matrix* im);
    // Three colour planes a correction can take: each usable, the green and
    // third of the first one's size.
    static bool UsablePlanes(const CI2Matrix* first, const CI2Matrix* green, const CI2Matrix* third);
    // Geometry and buffer bounds from the stored image; both borders set.
    void TakeGeometry(int border);
    int StoreOffsets(const int* ints);
    int ReadOffsets(int* ints) const;
    // The pixel pointer back at the image buffer.
    int ResetPointer();
};

class BlemishKorrekturFelder : public BlemishBildFelder {
public:
    CBlemishPixel* map;  // borrowed; none after KorrekturBildInit
    int pointCount;
    int columnDefectCount;
    int rowDefectCount;
    PunktDefektVektor* points;
    SpaltenDefektVektor* columnDefects;
    ZeilenDefektVektor* rowDefects;
    int minimum;
    int maximum;

protected:
    BlemishKorrekturFelder();
    ~BlemishKorrekturFelder() = default;
    BlemishKorrekturFelder(const BlemishKorrekturFelder&) = default;
    BlemishKorrekturFelder& operator=(const BlemishKorrekturFelder&) = default;

    // Counts and vectors from the stored map; a count never exceeds what its
    // vector holds. Without a map the lists are empty.
    void TakeLists();

    // Image position of list entry `index`; false when it lies outside the
    // image (runs are clipped to the image).
    bool PlacePoint(int index, int& r, int& c) const;
    bool PlaceColumn(int index, int& c, int& first, int& last) const;
    bool PlaceRow(int index, int& r, int& first, int& last) const;

    uint16_t* At(int r, int c) const { return pixels + static_cast<std::ptrdiff_t>(r) * columns + c; }

    // The point prediction of the base class: horizontal against vertical by
    // activity. 1 when written, 0 when the image is too small on both axes.
    int PointByActivity(int r, int c);
    // A placed column or row corrected with the line rule, gradient-weighted
    // or as the plain mean of both sides. 0 when the image is too small
    // across the line for any form.
    int CorrectColumn(int c, int first, int last, bool weighted);
    int CorrectRow(int r, int first, int last, bool weighted);

    // The run of Korrektur shared by the virtual family and the plain
    // class: points, then columns, then rows, through K's own steps.
    template <class K>
    static void AlleListen(K& k) {
        k.ParameterInitUndCheck();
        k.InitPointer();
        for (int i = 0; i < k.pointCount; ++i) k.PunktdefektKorrektur(i);
        k.InitPointer();
        for (int i = 0; i < k.columnDefectCount; ++i) k.SpaltendefektKorrektur(i);
        k.InitPointer();
        for (int i = 0; i < k.rowDefectCount; ++i) k.ZeilendefektKorrektur(i);
    }

private:
    // Column rule along one axis at position `pos` of `n` samples, `step`
    // buffer positions per sample; false when no form fits.
    static bool LineValue(const uint16_t* p, int pos, int n, std::ptrdiff_t step, bool weighted, long long& value);
};
