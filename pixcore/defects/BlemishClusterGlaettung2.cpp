/*
 * Replaces masked cluster pixels that differ too much from their surroundings by the mean of two
 * neighbours. Glaettung takes the clusters in turn: InitMatrizen places one and copies its box to
 * work, BlemishGlaettung measures in the image and writes to work, and ExitMatrizen copies work
 * back. The image stays unchanged until a cluster is finished, while a later cluster reads the
 * smoothed values of an earlier one.
 */
#include "defects/BlemishClusterGlaettung2.h"

#include "base/Alloc.h"
#include "pixcore/Matrizen.h"
#include "defects/BlemishKorrekturHilfen.h"
#include "pixcore/BlemishPixel.h"

#include <algorithm>
#include <cstddef>

using namespace blemishkorrektur;

BlemishClusterGlaettung2::BlemishClusterGlaettung2()
    : mask(nullptr), work(nullptr), maskCursor(nullptr),
      workCursor(nullptr), contrastThreshold(400), allocationFailed_(false) {}

BlemishClusterGlaettung2::~BlemishClusterGlaettung2() {
    if (work) pfbase::Free(work);
}

BlemishClusterGlaettung2::BlemishClusterGlaettung2(const BlemishClusterGlaettung2& o) : BlemishClusterFelder(o) {
    CopyFrom(o);
}

BlemishClusterGlaettung2& BlemishClusterGlaettung2::operator=(const BlemishClusterGlaettung2& o) {
    if (this != &o) {
        if (work) pfbase::Free(work);
        CopyFrom(o);
    }
    return *this;
}

// The work copy belongs to the run of its object; a copy starts without it,
// so neither object frees the other's buffer.
void BlemishClusterGlaettung2::CopyFrom(const BlemishClusterGlaettung2& o) {
    BlemishClusterFelder::operator=(o);
    mask = o.mask;
    // Overwrites the pointer without freeing it, so an assignment must free the old buffer first.
    work = nullptr;
    maskCursor = nullptr;
    workCursor = nullptr;
    contrastThreshold = o.contrastThreshold;
    allocationFailed_ = o.allocationFailed_;
}

int BlemishClusterGlaettung2::Glaettung(CI2Matrix* im, CBlemishPixel1* m) {
    if (TakeRun(im, m) != 0) return -1;
    ParameterInitUndCheck();
    // ClusterdefektGlaettung returns -1 both for a cluster that cannot be placed and for a failed
    // allocation; this flag tells them apart and stays set while the loop goes on.
    allocationFailed_ = false;
    for (int i = 0; i < clusterCount; ++i) ClusterdefektGlaettung(i);
    return allocationFailed_ ? 2 : 1;
}

int BlemishClusterGlaettung2::ParameterInitUndCheck() {
    TakeGeometry();
    contrastThreshold = 400;
    return 1;
}

int BlemishClusterGlaettung2::ClusterdefektGlaettung(int index) {
    if (InitMatrizen(index) != 1) return -1;
    BlemishGlaettung();
    ExitMatrizen();
    return 1;
}

int BlemishClusterGlaettung2::InitMatrizen(int index) {
    // A buffer left by an InitMatrizen without its ExitMatrizen is dropped here, and its results
    // never reach the image.
    if (work) pfbase::Free(work);
    work = nullptr;
    const ClusterDefekt* k = PlaceCluster(index);
    if (k == nullptr) return -1;
    mask = k->mask;
    work = static_cast<uint16_t*>(pfbase::Malloc(static_cast<std::size_t>(clusterArea) * sizeof(uint16_t)));
    if (work == nullptr) {
        allocationFailed_ = true;
        return -1;
    }
    // Work is packed to the cluster width, while image rows lie `columns` apart. The whole box is
    // filled because ExitMatrizen writes all of it back, including pixels outside the mask.
    for (int i = 0; i < clusterHeight; ++i)
        std::copy(clusterOrigin + static_cast<std::ptrdiff_t>(i) * columns,
                  clusterOrigin + static_cast<std::ptrdiff_t>(i) * columns + clusterWidth,
                  work + static_cast<std::ptrdiff_t>(i) * clusterWidth);
    return 1;
}

int BlemishClusterGlaettung2::ExitMatrizen() {
    if (work == nullptr) return 1;
    for (int i = 0; i < clusterHeight; ++i)
        std::copy(work + static_cast<std::ptrdiff_t>(i) * clusterWidth,
                  work + static_cast<std::ptrdiff_t>(i + 1) * clusterWidth,
                  clusterOrigin + static_cast<std::ptrdiff_t>(i) * columns);
    pfbase::Free(work);
    work = nullptr;
    maskCursor = nullptr;
    workCursor = nullptr;
    return 1;
}

int BlemishClusterGlaettung2::InitPointer() {
    rowCursor = clusterOrigin;
    maskCursor = mask;
    workCursor = work;
    return 1;
}

int BlemishClusterGlaettung2::UpdatePointerZeilenanfang() {
    pixelCursor = rowCursor;
    return 1;
}

// Only the image cursor needs a jump: mask and work have no gap between rows, so their cursors
// already stand on the next row after clusterWidth steps.
int BlemishClusterGlaettung2::UpdatePointerZeilenende() {
    rowCursor += columns;
    return 1;
}

int BlemishClusterGlaettung2::UpdatePointerPixel() {
    ++pixelCursor;
    ++maskCursor;
    ++workCursor;
    return 1;
}

int BlemishClusterGlaettung2::PixelFarbKontrastLine2(unsigned short* pixel, int step, int& contrast, int& mean) {
    auto P = [pixel, step](int k) -> int { return pixel[static_cast<std::ptrdiff_t>(k) * step]; };
    contrast = Abs(P(-1) - P(0)) + Abs(P(0) + P(-1) - P(2) - P(-2));
    mean = Halb(P(-2), P(2));
    return 1;
}

int BlemishClusterGlaettung2::PixelFarbKontrast2(unsigned short* pixel, int& contrast, int& mean) {
    const int steps[4] = {1, columns, columns - 1, columns + 1};
    PixelFarbKontrastLine2(pixel, steps[0], contrast, mean);
    // Ties keep the earlier line, in the order row, column, down-left, down-right. Since the
    // smallest contrast is kept, one comparison in the caller covers all four lines: 500, 900, 420
    // and 700 give 420, which exceeds a threshold of 400.
    for (int i = 1; i < 4; ++i) {
        int c = 0, m = 0;
        PixelFarbKontrastLine2(pixel, steps[i], c, m);
        if (c < contrast) {
            contrast = c;
            mean = m;
        }
    }
    return 1;
}

int BlemishClusterGlaettung2::BlemishGlaettung() {
    if (work == nullptr || mask == nullptr) return 1;
    InitPointer();
    for (int i = 0; i < clusterHeight; ++i) {
        for (UpdatePointerZeilenanfang(); pixelCursor < rowCursor + clusterWidth; UpdatePointerPixel()) {
            // The loop header still advances all three cursors on continue, which keeps them on
            // the same pixel.
            if (*maskCursor == 0) continue;
            int contrast = 0, mean = 0;
            PixelFarbKontrast2(pixelCursor, contrast, mean);
            // Only a pixel that stands out along every line is replaced.
            if (contrast > contrastThreshold)
                *workCursor = static_cast<uint16_t>(Klemme(mean, kMinimum, kMaximum));
        }
        UpdatePointerZeilenende();
    }
    return 1;
}

int BlemishClusterGlaettung2::SetParameter(int* ints, double*) {
    if (ints == nullptr) return -1;
    // The array must reach index 3; index 2 is skipped, which is where BlemishClusterKorrektur3
    // has its threshold.
    rowOffset = ints[0];
    columnOffset = ints[1];
    contrastThreshold = ints[3];
    return 1;
}

int BlemishClusterGlaettung2::GetParameter(int* ints, double*) {
    if (ints == nullptr) return -1;
    ints[0] = rowOffset;
    ints[1] = columnOffset;
    ints[3] = contrastThreshold;
    return 1;
}
