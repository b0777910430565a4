/*
 * Repairs the defective pixels of a cluster in repeated passes that write straight into the image.
 * For a placed cluster InitMatrizen builds a mark map and per-row counts, BlemishIteration runs
 * one pass in which Korrektur2 tries eight directions per defective pixel, and UpdateMarkierung
 * then releases that pass's repairs as good pixels. The marks decide which samples may be read,
 * and stillMarked ends the loop. ExitMatrizen drops the buffers after the cluster and before the
 * next one is set up.
 */
#include "defects/BlemishClusterKorrektur3.h"

#include "base/Alloc.h"
#include "pixcore/Matrizen.h"
#include "defects/BlemishKorrekturHilfen.h"
#include "pixcore/BlemishPixel.h"

#include <algorithm>
#include <cstddef>

using namespace blemishkorrektur;

// Both buffer pointers must start null because ExitMatrizen, which the destructor calls, frees
// whatever they hold.
BlemishClusterKorrektur3::BlemishClusterKorrektur3()
    : markStride(0), markRows(0), markSize(0), twoMarkStride(0),
      marks(nullptr), rowCounters(nullptr), stillMarked(0), markRowStart(nullptr), markEnd(nullptr),
      markPixel(nullptr), markRowEnd(nullptr), counterCursor(nullptr), minimum(0), maximum(16383), gain(1.0),
      gainDecay(0.5), threshold(800), allocationFailed_(false) {}

BlemishClusterKorrektur3::~BlemishClusterKorrektur3() { ExitMatrizen(); }

BlemishClusterKorrektur3::BlemishClusterKorrektur3(const BlemishClusterKorrektur3& o) : BlemishClusterFelder(o) {
    CopyFrom(o);
}

BlemishClusterKorrektur3& BlemishClusterKorrektur3::operator=(const BlemishClusterKorrektur3& o) {
    if (this != &o) {
        ExitMatrizen();
        CopyFrom(o);
    }
    return *this;
}

// The mark buffer and counters belong to the run of their object; a copy
// starts without them, so neither object frees the other's buffers.
void BlemishClusterKorrektur3::CopyFrom(const BlemishClusterKorrektur3& o) {
    BlemishClusterFelder::operator=(o);
    markStride = o.markStride;
    markRows = o.markRows;
    markSize = o.markSize;
    twoMarkStride = o.twoMarkStride;
    marks = nullptr;
    rowCounters = nullptr;
    stillMarked = o.stillMarked;
    markRowStart = markEnd = markPixel = markRowEnd = nullptr;
    counterCursor = nullptr;
    minimum = o.minimum;
    maximum = o.maximum;
    gain = o.gain;
    gainDecay = o.gainDecay;
    threshold = o.threshold;
    allocationFailed_ = o.allocationFailed_;
}

int BlemishClusterKorrektur3::Korrektur(CI2Matrix* im, CBlemishPixel1* m) {
    if (TakeRun(im, m) != 0) return -1;
    ParameterInitUndCheck();
    allocationFailed_ = false;
    for (int i = 0; i < clusterCount; ++i) ClusterdefektKorrektur(i);
    return allocationFailed_ ? 2 : 1;
}

int BlemishClusterKorrektur3::ParameterInitUndCheck() {
    TakeGeometry();
    gainDecay = 0.5;
    return 1;
}

int BlemishClusterKorrektur3::ClusterdefektKorrektur(int index) {
    if (InitMatrizen(index) != 1) return -1;
    // Set anew per cluster, so loosening carries no further than the cluster that needed it. A
    // first pass without a repair lifts the limits on gradient and mismatch from 800 and 400 to
    // 1800 and 900.
    threshold = 800;
    while (stillMarked > 0) {
        const int before = stillMarked;
        BlemishIteration();
        // Shrinks after a pass without repairs too: with a decay of 0.5 the passes use 1, 0.5,
        // 0.25 and so on.
        gain *= gainDecay;
        UpdateMarkierung();
        // A pass without a repair loosens the acceptance. Each pass leaves
        // the leftmost defective pixel of every row a clean line to its
        // left, so a loosening threshold always lets one through.
        if (stillMarked == before) threshold += 1000;
    }
    ExitMatrizen();
    return 1;
}

int BlemishClusterKorrektur3::InitMatrizen(int index) {
    ExitMatrizen();
    const ClusterDefekt* k = PlaceCluster(index);
    if (k == nullptr) return -1;
    // A frame of four marks on each side lets a line of four be tested from any cluster pixel
    // without leaving the buffer. A cluster 3 wide and 2 high gets 11 by 10 marks, and its first
    // pixel sits at 4 * 11 + 4 = 48.
    markStride = clusterWidth + 8;
    markRows = clusterHeight + 8;
    markSize = markStride * markRows;
    twoMarkStride = 2 * markStride;
    // The zero fill equals kGut, so pixels in the frame around the box count as good.
    marks = static_cast<uint8_t*>(pfbase::Calloc(static_cast<std::size_t>(markSize), 1));
    rowCounters = static_cast<int*>(pfbase::Calloc(static_cast<std::size_t>(clusterHeight), sizeof(int)));
    if (marks == nullptr || rowCounters == nullptr) {
        ExitMatrizen();
        allocationFailed_ = true;
        return -1;
    }
    markEnd = marks + markSize;
    stillMarked = 0;
    for (int i = 0; i < clusterHeight; ++i) {
        uint8_t* to = marks + static_cast<std::ptrdiff_t>(i + 4) * markStride + 4;
        const uint8_t* from = k->mask + static_cast<std::ptrdiff_t>(i) * clusterWidth;
        for (int j = 0; j < clusterWidth; ++j) {
            to[j] = from[j] ? kDefekt : kGut;
            // Adding the mark counts defects only because kDefekt is 1 and kGut is 0.
            rowCounters[i] += to[j];
        }
        stillMarked += rowCounters[i];
    }
    gain = 1.0;
    return 1;
}

int BlemishClusterKorrektur3::ExitMatrizen() {
    if (marks) pfbase::Free(marks);
    if (rowCounters) pfbase::Free(rowCounters);
    marks = nullptr;
    rowCounters = nullptr;
    markRowStart = markEnd = markPixel = markRowEnd = nullptr;
    counterCursor = nullptr;
    return 1;
}

int BlemishClusterKorrektur3::InitPointerBlm() {
    rowCursor = clusterOrigin;
    markRowStart = marks + 4 * static_cast<std::ptrdiff_t>(markStride) + 4;
    counterCursor = rowCounters;
    return 1;
}

int BlemishClusterKorrektur3::UpdatePointerZeilenanfangBlm() {
    pixelCursor = rowCursor;
    markPixel = markRowStart;
    markRowEnd = markRowStart + clusterWidth;
    return 1;
}

int BlemishClusterKorrektur3::UpdatePointerZeilenende() {
    rowCursor += columns;
    markRowStart += markStride;
    ++counterCursor;
    return 1;
}

int BlemishClusterKorrektur3::UpdatePointerPixel() {
    ++pixelCursor;
    ++markPixel;
    return 1;
}

int BlemishClusterKorrektur3::BlemishIteration() {
    if (marks == nullptr || rowCounters == nullptr) return 1;
    InitPointerBlm();
    for (int i = 0; i < clusterHeight; ++i) {
        // Rows with nothing left are skipped, but UpdatePointerZeilenende still runs for them, so
        // image, marks and counters stay on the same row.
        if (*counterCursor > 0) {
            for (UpdatePointerZeilenanfangBlm(); markPixel < markRowEnd; UpdatePointerPixel())
                if (*markPixel == kDefekt && Korrektur2(pixelCursor, markPixel) == 1) --*counterCursor;
        }
        UpdatePointerZeilenende();
    }
    stillMarked = 0;
    for (int i = 0; i < clusterHeight; ++i) stillMarked += rowCounters[i];
    return 1;
}

int BlemishClusterKorrektur3::UpdateMarkierung() {
    if (marks == nullptr) return 1;
    for (uint8_t* m = marks; m < markEnd; ++m)
        if (*m == kRepariert) *m = kGut;
    return 1;
}

int BlemishClusterKorrektur3::GewichtetesMittel(int a, int b, int wb, int wa) {
    const long long w = static_cast<long long>(wb) + wa;
    // Two zero weights would divide by zero; the value gathered so far is kept instead.
    if (w == 0) return a;
    return static_cast<int>((static_cast<long long>(b) * wb + static_cast<long long>(a) * wa) / w);
}

int BlemishClusterKorrektur3::KorrekturInRichtung2(unsigned short* pixel, unsigned char* mark, int step,
                                                   int markStep, int& reference, int& gradient, int& mismatch) {
    // kRepariert blocks a line just as kDefekt does, so a value written in this pass is never read
    // in it and the scan order has no effect. On 0 the outputs are untouched.
    for (int k = 1; k <= 4; ++k)
        if (mark[static_cast<std::ptrdiff_t>(k) * markStep] != kGut) return 0;
    auto Q = [pixel, step](int k) -> int { return pixel[static_cast<std::ptrdiff_t>(k) * step]; };
    reference = Q(2);
    // Changes are taken from far to near: Q(4) = 900 and Q(2) = 1000 give 100, Q(3) = 460 and Q(1)
    // = 500 give 40, so the mismatch is 60.
    gradient = Q(2) - Q(4);
    mismatch = (Q(2) - Q(4)) - (Q(1) - Q(3));
    return 1;
}

int BlemishClusterKorrektur3::Korrektur2(unsigned short* pixel, unsigned char* mark) {
    const int C = columns, W = markStride;
    // Left, right, up, down, up-right, down-right, down-left, up-left.
    const int steps[8][2] = {{-1, -1},        {1, 1},         {-C, -W},       {C, W},
                             {1 - C, 1 - W}, {C + 1, W + 1}, {C - 1, W - 1}, {-C - 1, -W - 1}};
    bool any = false;
    int R = 0, G = 0, H = 0;
    for (const auto& s : steps) {
        int r = 0, g = 0, c = 0;
        if (!KorrekturInRichtung2(pixel, mark, s[0], s[1], r, g, c)) continue;
        if (!any) {
            R = r;
            G = g;
            H = c;
            any = true;
            continue;
        }
        // Each side is weighted by the other side's mismatch between the
        // change of its own colour and the change of the other colour.
        const int wNew = Abs(H), wOld = Abs(c);
        // Both weights are taken before H changes. With R 1000 and H 60, a new line of r 1200 and
        // c 20 gets weight 60 against 20, so R becomes 1150 and H 30. Mismatches of opposite sign
        // cancel to 0, and once H is 0 no later line changes the result.
        R = GewichtetesMittel(R, r, wNew, wOld);
        G = GewichtetesMittel(G, g, wNew, wOld);
        H = GewichtetesMittel(H, c, wNew, wOld);
    }
    if (!any) return 0;
    if (Abs(G) >= threshold || Abs(H) >= threshold / 2) return 0;
    // With R 1000 and G 100, a gain of 1 gives 1100 and a gain of 0.5 gives 1050.
    const long long v = static_cast<long long>(R) + KappeDouble(G * gain);
    *pixel = static_cast<unsigned short>(Klemme(v, minimum, maximum));
    *mark = kRepariert;
    return 1;
}

int BlemishClusterKorrektur3::SetParameter(int* ints, double* doubles) {
    // Both arrays are tested before the first assignment, so a refused call changes nothing.
    if (ints == nullptr || doubles == nullptr) return -1;
    rowOffset = ints[0];
    columnOffset = ints[1];
    threshold = ints[2];
    gainDecay = doubles[0];
    return 1;
}

int BlemishClusterKorrektur3::GetParameter(int* ints, double* doubles) {
    if (ints == nullptr || doubles == nullptr) return -1;
    ints[0] = rowOffset;
    ints[1] = columnOffset;
    ints[2] = threshold;
    doubles[0] = gainDecay;
    return 1;
}
