/*
 * Labels the 8-connected foreground regions in two passes. The first scans in raster order, gives
 * a foreground sample the label of its left neighbour or of the row above, or a new one, and notes
 * in parent which labels turned out to belong together. The remaining roots are then numbered in
 * finalNumber, and the second pass replaces each provisional label by its root's number. Both
 * tables are kept between calls, so Clusterung clears them before it scans.
 */
#include "core/PixelClusterung.h"

#include "pixcore/Matrizen.h"

#include "base/Alloc.h"

#include <cstring>

namespace {

int32_t* NewTable(unsigned n) {
    return static_cast<int32_t*>(pfbase::Malloc(static_cast<size_t>(n) * sizeof(int32_t)));
}

} // namespace

PixelClusterung000::PixelClusterung000(unsigned labelCount)
    : input(nullptr), labels(nullptr), rows(0), columns(0), threshold(0), parent(nullptr),
      finalNumber(nullptr), capacity(0), counter(0) {
    if (labelCount > kMaxLabels) labelCount = kMaxLabels;
    parent = NewTable(labelCount);
    finalNumber = NewTable(labelCount);
    if (parent && finalNumber) {
        capacity = static_cast<int>(labelCount);
    } else {
        pfbase::Free(parent);
        pfbase::Free(finalNumber);
        parent = finalNumber = nullptr;
    }
}

PixelClusterung000::~PixelClusterung000() {
    pfbase::Free(parent);
    pfbase::Free(finalNumber);
}

int PixelClusterung000::SetLabelAnzahl(int labelCount) {
    if (labelCount <= 1) return 0;
    if (labelCount > kMaxLabels) labelCount = kMaxLabels;
    int32_t* p = NewTable(static_cast<unsigned>(labelCount));
    int32_t* f = NewTable(static_cast<unsigned>(labelCount));
    // The old pair goes only once both new tables exist, so parent and finalNumber keep one common
    // length, the one capacity states.
    if (!p || !f) {
        pfbase::Free(p);
        pfbase::Free(f);
        return 0;
    }
    pfbase::Free(parent);
    pfbase::Free(finalNumber);
    parent = p;
    finalNumber = f;
    capacity = labelCount;
    return 0;
}

// Labels up to K - 2 are handed out once; after that K - 1 is returned without moving counter.
// With K = 5 the calls give 1, 2, 3, 4, 4.
int PixelClusterung000::NewLabel() {
    if (counter < capacity - 2) return ++counter;
    return capacity - 1;
}

// Ends because Merge makes the smaller root the parent, so each step goes to a smaller label: with
// parent[7] = 4 and parent[4] = 2, Root(7) is 2.
int PixelClusterung000::Root(int label) const {
    while (parent[label] > 0) label = parent[label];
    return label;
}

// The larger root gets the smaller as parent. Roots, not the labels
// themselves, are joined: re-parenting a label that already has a parent
// would cut the region it was merged into loose.
void PixelClusterung000::Merge(int a, int b) {
    a = Root(a);
    b = Root(b);
    if (a == b) return;
    if (a > b) parent[a] = b;
    else parent[b] = a;
}

int PixelClusterung000::Clusterung(int thresholdValue, CI2Matrix* in, CI2Matrix* out) {
    if (in->rows != out->rows || in->columns != out->columns) return -1;
    input = in;
    labels = out;
    rows = in->rows;
    columns = in->columns;
    threshold = thresholdValue;
    if (rows <= 0 || columns <= 0) return 0;
    // The scan writes foreground samples only, so background relies on this 0. It runs before in
    // is read, so in and out must be separate planes.
    std::memset(out->data, 0, static_cast<size_t>(rows) * columns * sizeof(uint16_t));
    // Fewer than two labels leave no label to hand out besides background.
    if (capacity < 2) return 0;
    std::memset(parent, 0, static_cast<size_t>(capacity) * sizeof(int32_t));
    std::memset(finalNumber, 0, static_cast<size_t>(capacity) * sizeof(int32_t));
    counter = 0;

    const int C = columns;
    auto fg = [&](const uint16_t* row, int c) { return row[c] > threshold; };

    // Row 0: every run takes one new label.
    {
        const uint16_t* s = in->data;
        uint16_t* l = out->data;
        int current = 0;
        for (int c = 0; c < C; ++c) {
            if (!fg(s, c)) continue;
            if (c == 0 || !fg(s, c - 1)) current = NewLabel();
            l[c] = static_cast<uint16_t>(current);
        }
    }

    for (int r = 1; r < rows; ++r) {
        const uint16_t* s = in->data + static_cast<long>(r) * C;
        uint16_t* l = out->data + static_cast<long>(r) * C;
        const uint16_t* up = l - C;
        int current = 0;
        for (int c = 0; c < C; ++c) {
            if (!fg(s, c)) continue;  // a background sample ends the run
            const int above = up[c];
            const int aboveLeft = c > 0 ? up[c - 1] : 0;
            const int aboveRight = c + 1 < C ? up[c + 1] : 0;
            if (c == 0) {
                if (above) current = Root(above);
                else if (aboveRight) current = Root(aboveRight);
                else current = NewLabel();
            } else if (fg(s, c - 1)) {
                // Continuing a run: only the above-right neighbour is new.
                if (aboveRight) {
                    const int root = Root(aboveRight);
                    if (root != current) {
                        Merge(root, current);
                        current = root < current ? root : current;
                    }
                }
            } else if (aboveLeft) {
                // Two regions may meet here for the first time. With roots 5 on the left and 2 on
                // the right the sample is stored as 5, parent[5] becomes 2, and the last pass
                // resolves it.
                current = Root(aboveLeft);
                if (aboveRight) Merge(aboveRight, current);
            } else if (above) {
                current = Root(above);
            } else if (aboveRight) {
                current = Root(aboveRight);
            } else {
                current = NewLabel();
            }
            l[c] = static_cast<uint16_t>(current);
        }
    }

    int next = 0;
    // A root is the smallest label of its region, so ascending order gives raster order. The loop
    // ends at counter, which leaves the shared label K - 1 at 0. With labels 1 to 3 and parent[2]
    // = 1, label 1 gets 1 and label 3 gets 2.
    for (int label = 1; label <= counter; ++label)
        if (parent[label] == 0) finalNumber[label] = ++next;

    const long n = static_cast<long>(rows) * C;
    for (long k = 0; k < n; ++k) {
        if (out->data[k] != 0) out->data[k] = static_cast<uint16_t>(finalNumber[Root(out->data[k])]);
    }
    return 0;
}
