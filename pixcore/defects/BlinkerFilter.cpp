/*
 * Marks pixels whose grey value stands out from the eight neighbours two steps away, turns a mark
 * image into a point list, and subtracts a dark image while repairing bright pixels. Both filters
 * clear the output first and then write a contrast only where a pixel passes, so 0 means unmarked.
 * ExtractBlinkerPixel compares such marks with its own threshold. The dark subtraction does not
 * use the filters; it collects positions itself and hands them to BlemishKorrektur007.
 */
#include "defects/BlinkerFilter.h"

#include "defects/BlemishKorrektur007.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool Gleich(const CI2Matrix* a, const CI2Matrix* b) {
    return a && b && a->data && b->data && a->rows == b->rows && a->columns == b->columns && a->rows > 0 &&
           a->columns > 0;
}

// Contrasts can exceed 16 bits: 65535 against 0 with offset 1 gives 67107840, which a plain cast
// would wrap to an arbitrary mark.
uint16_t Saettigen(long long v) { return static_cast<uint16_t>(std::min<long long>(v, 65535)); }

// The seven same-colour neighbours after the left one, in the filters' order.
constexpr int kWeitere[7][2] = {{-2, 0}, {-2, 2}, {-2, -2}, {0, 2}, {2, 0}, {2, -2}, {2, 2}};

}  // namespace

int BlinkerFilter3BM(int threshold, int offset, CI2Matrix* in, CI2Matrix* out) {
    if (threshold < 1 || offset < 1 || !Gleich(in, out)) return -1;
    const int rows = in->rows;
    const int cols = in->columns;
    // The output is cleared before the input is read, so the two images must not share their data.
    std::memset(out->data, 0, sizeof(uint16_t) * static_cast<size_t>(rows) * static_cast<size_t>(cols));
    const uint16_t* d = in->data;
    for (int y = 2; y <= rows - 3; ++y) {
        // The offsets reach two columns, yet x begins at 4: columns 0 to 3 stay unmarked, as do
        // the last two columns and the two outermost rows on either side.
        for (int x = 4; x <= cols - 3; ++x) {
            const int p = d[static_cast<size_t>(y) * cols + x];
            const int l = d[static_cast<size_t>(y) * cols + x - 2];
            const int c = BlinkerKontrast(p, l, offset);
            if (c <= threshold) continue;
            // The left neighbour fixes the direction for the other seven. With p = 300, l = 100
            // and offset 50 the contrast is 200 * 1024 / 150 = 1365 and p counts as bright, so the
            // rest must lie below 300.
            const bool dunkel = p < l;
            int kleinster = c;
            bool alle = true;
            for (const auto& o : kWeitere) {
                const int n = d[static_cast<size_t>(y + o[0]) * cols + x + o[1]];
                const int cn = BlinkerKontrast(n, p, offset);
                // An equal neighbour satisfies the dark side here but has contrast 0, which the
                // threshold of at least 1 rejects.
                const bool seite = dunkel ? n >= p : n < p;
                if (cn <= threshold || !seite) {
                    alle = false;
                    break;
                }
                kleinster = std::min(kleinster, cn);
            }
            if (alle) out->data[static_cast<size_t>(y) * cols + x] = Saettigen(kleinster);
        }
    }
    return 1;
}

int BlinkerFilter4BM(int threshold, int offset, int failLimit, CI2Matrix* in, CI2Matrix* out) {
    if (threshold < 1 || offset < 1 || !Gleich(in, out)) return -1;
    const int rows = in->rows;
    const int cols = in->columns;
    std::memset(out->data, 0, sizeof(uint16_t) * static_cast<size_t>(rows) * static_cast<size_t>(cols));
    const uint16_t* d = in->data;
    for (int y = 2; y <= rows - 3; ++y) {
        for (int x = 4; x <= cols - 3; ++x) {
            const int p = d[static_cast<size_t>(y) * cols + x];
            const int l = d[static_cast<size_t>(y) * cols + x - 2];
            const int c = BlinkerKontrast(p, l, offset);
            const bool dunkel = p < l;
            // A contrast equal to the threshold passes here, whereas BlinkerFilter3BM demands
            // more. A failLimit of 1 tolerates no failure; 0 or less leaves the whole output at 0.
            int fehler = c < threshold ? 1 : 0;
            if (fehler >= failLimit) continue;
            int kleinster = c;
            for (const auto& o : kWeitere) {
                const int n = d[static_cast<size_t>(y + o[0]) * cols + x + o[1]];
                const int cn = BlinkerKontrast(n, p, offset);
                const bool seite = dunkel ? n >= p : n < p;
                if (cn < threshold || !seite) {
                    if (++fehler >= failLimit) break;
                }
                // A tolerated failure lowers the minimum too, so a mark may end up below the
                // threshold.
                kleinster = std::min(kleinster, cn);
            }
            // The added 1 lets a smallest contrast equal to the threshold survive the strict
            // comparison in ExtractBlinkerPixel: 50 is stored as 51, and 51 > 50.
            if (fehler < failLimit) out->data[static_cast<size_t>(y) * cols + x] = Saettigen(kleinster + 1LL);
        }
    }
    return 1;
}

// The column offset comes before the row offset in the parameters, but AddPunktDefekt takes the
// row first.
int ExtractBlinkerPixel(int threshold, CI2Matrix* marks, CBlemishPixel2* map, int columnOffset, int rowOffset) {
    if (!map || !marks || !marks->data || marks->rows < 0 || marks->columns < 0) return -1;
    map->points->count = 0;
    map->pointCount = 0;
    const int cols = marks->columns;
    for (int y = 0; y < marks->rows; ++y) {
        const uint16_t* z = marks->data + static_cast<size_t>(y) * cols;
        for (int x = 0; x < cols; ++x)
            if (z[x] > threshold) map->points->AddPunktDefekt(rowOffset + y, columnOffset + x);
    }
    map->pointCount = map->points->count;
    return 0;
}

int SchwarzabzugMitBlinkerkorrektur(int threshold, CI2Matrix* frame, CI2Matrix* dark, CI2Matrix* out) {
    if (!Gleich(frame, dark) || !Gleich(frame, out)) return -1;
    const size_t n = static_cast<size_t>(frame->rows) * static_cast<size_t>(frame->columns);
    // The positions are taken before the subtraction, so an output that is
    // the frame itself still repairs what was bright in the raw frame.
    std::vector<size_t> hell;
    try {
        for (size_t i = 0; i < n; ++i)
            if (frame->data[i] >= threshold) hell.push_back(i);
    } catch (const std::bad_alloc&) {
        // Nothing has been written to out at this point.
        throw 2;
    }
    for (size_t i = 0; i < n; ++i) {
        // The difference is formed in int so that 100 - 120 becomes -20 and is clamped to 0
        // instead of wrapping. Each index is read before it is written, so out may also be the
        // frame or the dark image.
        const int v = static_cast<int>(frame->data[i]) - static_cast<int>(dark->data[i]);
        out->data[i] = static_cast<uint16_t>(v < 0 ? 0 : v);
    }
    if (hell.empty()) return 0;
    BlemishKorrektur007 k;
    k.KorrekturBildInit(out);
    const size_t cols = static_cast<size_t>(frame->columns);
    // The linear index is split into row and column: with 640 columns, 1290 becomes row 2, column
    // 10.
    for (size_t i : hell) k.PunktdefektKorrektur(static_cast<int>(i / cols), static_cast<int>(i % cols));
    return 0;
}
