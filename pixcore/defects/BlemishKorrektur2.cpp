/*
 * Repairs defects from a map, or column defects from a separate vector when the image is binned.
 * Korrektur hands the object to AlleListen, while BinningKorrektur stores image and vector,
 * refreshes geometry and count, and then walks the vector itself. Both column routes end in
 * CorrectColumn with the flag false.
 */
#include "defects/BlemishKorrektur2.h"

#include "pixcore/Matrizen.h"
#include "pixcore/BlemishDefekte.h"
#include "defects/BlemishKorrekturHilfen.h"

#include <algorithm>

using namespace blemishkorrektur;

BlemishKorrektur2::BlemishKorrektur2() = default;

BlemishKorrektur2::~BlemishKorrektur2() = default;

int BlemishKorrektur2::SetParameter(int* ints, double*) { return StoreOffsets(ints); }

int BlemishKorrektur2::GetParameter(int* ints, double*) { return ReadOffsets(ints); }

int BlemishKorrektur2::Korrektur(CI2Matrix* im, CBlemishPixel* m) {
    if (!Usable(im) || m == nullptr) return -1;
    image = im;
    map = m;
    AlleListen(*this);
    return 1;
}

int BlemishKorrektur2::ParameterInitUndCheck() {
    TakeGeometry(3);
    TakeLists();
    return 1;
}

int BlemishKorrektur2::ParameterInitUndCheck2() {
    TakeGeometry(3);
    // Reads the vector already stored in columnDefects, so BinningKorrektur must assign it before
    // this call. A missing vector or a negative count gives 0, and the loop does not run.
    columnDefectCount = columnDefects ? std::max(0, columnDefects->count) : 0;
    return 1;
}

int BlemishKorrektur2::InitPointer() {
    return ResetPointer();
}

int BlemishKorrektur2::PunktdefektKorrektur(int index) {
    int r = 0, c = 0;
    if (!PlacePoint(index, r, c)) return 0;
    return PointByActivity(r, c);
}

int BlemishKorrektur2::SpaltendefektKorrektur(int index) {
    int c = 0, first = 0, last = 0;
    if (!PlaceColumn(index, c, first, last)) return 0;
    return CorrectColumn(c, first, last, false);
}

int BlemishKorrektur2::ZeilendefektKorrektur(int index) {
    int r = 0, first = 0, last = 0;
    if (!PlaceRow(index, r, first, last)) return 0;
    return CorrectRow(r, first, last, false);
}

int BlemishKorrektur2::BinningKorrektur(CI2Matrix* im, SpaltenDefektVektor* v, int factor) {
    return BinningKorrektur(im, v, factor, factor);
}

int BlemishKorrektur2::BinningKorrektur(CI2Matrix* im, SpaltenDefektVektor* v, int columnFactor, int rowFactor) {
    // A factor of 0 would divide by zero; a negative one maps sensor columns
    // onto no binned column that means anything.
    if (!Usable(im) || v == nullptr || columnFactor < 1 || rowFactor < 1) return -1;
    image = im;
    columnDefects = v;
    ParameterInitUndCheck2();
    for (int i = 0; i < columnDefectCount; ++i) SpaltendefektKorrektur2(i, columnFactor, rowFactor);
    return 0;
}

int BlemishKorrektur2::SpaltendefektKorrektur2(int index, int factor) {
    return SpaltendefektKorrektur2(index, factor, factor);
}

int BlemishKorrektur2::SpaltendefektKorrektur2(int index, int columnFactor, int rowFactor) {
    if (columnFactor < 1 || rowFactor < 1) return -1;
    // columnDefectCount was taken earlier, so the index is also checked against the vector's
    // present count before data is read.
    if (columnDefects == nullptr || index < 0 || index >= columnDefectCount || index >= columnDefects->count)
        return 0;
    const SpaltenDefekt& d = columnDefects->data[index];
    const int c = Versetzt(d.column, columnOffset);
    // Only the first sensor column of a binned column repairs it.
    if (c % columnFactor != 0) return 1;
    // With a factor of 2, sensor column 6 becomes binned column 3, while column 7 has already
    // returned 1 above.
    const int binned = c / columnFactor;
    const int first = Versetzt(d.firstRow, rowOffset) / rowFactor;
    const int last = Versetzt(d.lastRow, rowOffset) / rowFactor;
    if (binned < 0 || binned >= columns || last + 1 < 0) return 0;
    // The range grows by one binned row at each end and is cut to the image. With 100 rows and a
    // factor of 4, sensor rows 40 to 47 become 10 to 11 and are corrected as 9 to 12; a last row
    // of 99 stays 99.
    const int end = std::min(last + 1, rows - 1);
    // Tested before start is used, since a defect wholly below the image would otherwise give a
    // start beyond end.
    if (first - 1 >= rows) return 0;
    const int start = std::max(first - 1, 0);
    return CorrectColumn(binned, start, end, false);
}
