/*
 * Repairs clusters of damaged pixels in three equally sized colour planes, filling them from the
 * edge inward. Korrektur stores planes and map as members, has the data pointers and limits taken
 * from them, then treats the clusters in list order. InitMatrizen gives each cluster three mark
 * images, in which 1 is damaged, 2 is filled in the running round and 0 is usable. Durchlauf
 * visits the damaged pixels, lets direction methods collect candidates and writes the one with the
 * smallest error. UpdateMarkierung turns 2 into 0 between rounds, so a filled pixel serves as a
 * source from the next round on.
 */
#include "defects/RGBBlemishClusterKorrektur000.h"

#include "base/Alloc.h"
#include "defects/BlemishKorrekturHilfen.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <cstddef>

using namespace blemishkorrektur;

namespace {

// Callers turn a step into two linear ones, with markStride for the mark image and with columns
// for the plane, so that both reach the same neighbour.
struct Schritt {
    int dr;
    int dc;
};

// Two-sided directions: column, anti-diagonal, row, diagonal.
constexpr Schritt kBeidseitig[4] = {{1, 0}, {1, -1}, {0, 1}, {1, 1}};
// One-sided: up, up-right, right, down-right, down, down-left, left, up-left.
constexpr Schritt kEinseitig[8] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// Widened before the multiplication, so k times step is not computed in int; k and step may both
// be negative.
inline std::ptrdiff_t At(int k, int step) { return static_cast<std::ptrdiff_t>(k) * step; }

// A reference sample as a ratio denominator: 0 counts as 1.
inline float Nenner(int r) { return r == 0 ? 1.0f : static_cast<float>(r); }

// Return code only; it has nothing to do with the value 2 inside the mark images.
constexpr int kKeinPuffer = 2;

} // namespace

// With the limits set here a repaired pixel lies in 1 to 16383, so a repair does not write 0.
RGBBlemishClusterKorrektur000::RGBBlemishClusterKorrektur000()
    : BlemishBildFelder(4), map(nullptr), firstPlane(nullptr), greenPlane(nullptr), thirdPlane(nullptr),
      greenData(nullptr), firstData(nullptr), thirdData(nullptr), clusterCount(0), clusters(nullptr),
      clusterColumn(0), clusterRow(0), clusterWidth(0), clusterHeight(0), clusterArea(0), markStride(0), markRows(0),
      markSize(0), total(0), counts{0, 0, 0}, marks{nullptr, nullptr, nullptr}, candidateCount(0), patience(3),
      candidates{}, lastError(0), lastValue(0), minimum(1), maximum(16383), phase(0) {}

RGBBlemishClusterKorrektur000::~RGBBlemishClusterKorrektur000() = default;

// The namespace has to be spelled out, because inside the class the plain name finds this
// one-argument member first.
int RGBBlemishClusterKorrektur000::Klemme(long long v) const { return blemishkorrektur::Klemme(v, minimum, maximum); }

uint16_t* RGBBlemishClusterKorrektur000::Daten(int p) const {
    return p == 0 ? firstData : (p == 1 ? greenData : thirdData);
}

// Needs the three plane members and the map set beforehand. The other two data pointers are null
// whenever pixels is, so InitMatrizen tests only pixels.
int RGBBlemishClusterKorrektur000::ParameterInitUndCheck() {
    image = greenPlane;
    TakeGeometry(4);
    greenData = pixels;
    firstData = pixels ? firstPlane->data : nullptr;
    thirdData = pixels ? thirdPlane->data : nullptr;
    clusters = map ? map->clusters : nullptr;
    // The smaller of the map's count and the list's own count bounds every later index; a negative
    // count becomes 0.
    clusterCount = clusters ? std::max(0, std::min(map->clusterCount, clusters->count)) : 0;
    patience = 3;
    return 0;
}

int RGBBlemishClusterKorrektur000::Korrektur(CI2Matrix* first, CI2Matrix* green, CI2Matrix* third,
                                             CBlemishPixel1* m) {
    if (m == nullptr || !UsablePlanes(first, green, third)) return -1;
    firstPlane = first;
    greenPlane = green;
    thirdPlane = third;
    map = m;
    ParameterInitUndCheck();
    int result = 0;
    for (int i = 0; i < clusterCount; ++i)
        if (ClusterdefektKorrektur(i) == kKeinPuffer) result = kKeinPuffer;
    // One cluster without mark images is enough for 2, even when later clusters succeed; a cluster
    // refused with -1 leaves the result as it is.
    return result;
}

void RGBBlemishClusterKorrektur000::FreeMatrizen() {
    for (unsigned char*& m : marks) {
        pfbase::Free(m);
        m = nullptr;
    }
}

// Old mark images and counts are cleared before any check, so a refused cluster leaves no marks of
// the previous one behind.
int RGBBlemishClusterKorrektur000::InitMatrizen(int index) {
    FreeMatrizen();
    total = counts[0] = counts[1] = counts[2] = 0;
    if (clusters == nullptr || pixels == nullptr || index < 0 || index >= clusterCount) return -1;
    const ClusterDefekt& k = clusters->data[index];
    int row = 0, column = 0;
    if (!PlatziereCluster(k, rowOffset, columnOffset, rows, columns, borderColumns, row, column)) return -1;
    clusterRow = row;
    clusterColumn = column;
    clusterWidth = k.width;
    clusterHeight = k.height;
    clusterArea = k.width * k.height;
    // Four extra pixels on each side. With height 2 there are 10 mark rows, the marks lie in rows
    // 4 to 6, and a read three further ends at row 9, the last one.
    markStride = k.width + 8;
    markRows = k.height + 8;
    markSize = markStride * markRows;
    for (unsigned char*& m : marks) {
        m = static_cast<unsigned char*>(pfbase::Calloc(static_cast<std::size_t>(markSize), 1));
        if (m == nullptr) {
            FreeMatrizen();
            return kKeinPuffer;
        }
    }
    for (int y = 0; y < clusterHeight; ++y)
        for (int x = 0; x < clusterWidth; ++x) {
            if (k.mask[static_cast<std::size_t>(y) * clusterWidth + x] == 0) continue;
            // Parity is taken in image coordinates, not within the cluster. With phase 1, odd
            // column and even row give the first plane, even column and odd row the third, and the
            // two remaining parities green.
            const int px = (x + column) & 1, py = (y + row) & 1;
            int p = 1;
            if (px + 2 * py == phase)
                p = 0;
            else if (((px + 1) & 1) + 2 * ((py + 1) & 1) == phase)
                p = 2;
            unsigned char* b = marks[p] + static_cast<std::ptrdiff_t>(y + 4) * markStride + x + 4;
            b[0] = b[1] = b[markStride] = b[markStride + 1] = 1;
            // An upper bound until the first recount: two diagonally adjacent green mask pixels
            // add 8, but their blocks share a pixel and mark only 7.
            counts[p] += 4;
        }
    total = counts[0] + counts[1] + counts[2];
    return 0;
}

// Peels one cluster in two stages, first with colour ratios to the other planes, then within each
// plane. It answers 1 even if some pixels could not be filled; those keep their old values.
int RGBBlemishClusterKorrektur000::ClusterdefektKorrektur(int index) {
    const int init = InitMatrizen(index);
    if (init != 0) return init;
    // A fresh patience for every cluster: how far one is peeled must not
    // depend on the clusters before it.
    patience = 3;
    // Frees the mark images on leaving the method, whichever way the loops end.
    struct Freigabe {
        RGBBlemishClusterKorrektur000& k;
        ~Freigabe() { k.FreeMatrizen(); }
    } freigabe{*this};

    // Planes in order with their two references.
    const int refs[kEbenen][2] = {{1, 2}, {0, 2}, {0, 1}};
    // Runs only after all three planes had their pass. Until then fresh pixels carry 2 and still
    // block, so no plane's result depends on the order of planes or pixels within a round.
    auto Zaehlen = [this] {
        for (int p = 0; p < kEbenen; ++p) counts[p] = UpdateMarkierung(counts[p], marks[p]);
        total = counts[0] + counts[1] + counts[2];
    };
    auto Farbe = [&](bool extrapolation) {
        for (int p = 0; p < kEbenen; ++p) {
            if (counts[p] <= 0) continue;
            const int a = refs[p][0], b = refs[p][1];
            if (extrapolation)
                DurchlaufFarbExtrapolation(marks[p], marks[a], marks[b], Daten(p), Daten(a), Daten(b));
            else
                DurchlaufFarbInterpolation(marks[p], marks[a], marks[b], Daten(p), Daten(a), Daten(b));
        }
        Zaehlen();
    };
    auto Ebene = [&](bool extrapolation) {
        for (int p = 0; p < kEbenen; ++p) {
            if (counts[p] <= 0) continue;
            if (extrapolation)
                DurchlaufExtrapolation(marks[p], Daten(p));
            else
                DurchlaufInterpolation(marks[p], Daten(p));
        }
        Zaehlen();
    };

    if (total > 0) {
        // Extrapolation gets its turn only when interpolation filled nothing. The stage ends when
        // neither lowers the total, which includes a total of 0.
        for (;;) {
            const int vorher = total;
            Farbe(false);
            if (total == vorher) Farbe(true);
            if (total >= vorher) break;
        }
    }
    while (total > 0) {
        const int vorher = total;
        Ebene(false);
        if (total == vorher) {
            Ebene(true);
            if (total == vorher) {
                // A round without progress lowers the number of directions asked for.
                // Extrapolation wants more than patience candidates, so it starts at 4 and goes
                // down to 3, 2 and 1; a failure at 1 gives the cluster up.
                --patience;
                if (patience < 0) break;
            }
        }
    }
    return 1;
}

template <class F>
void RGBBlemishClusterKorrektur000::Durchlauf(unsigned char* m, unsigned short* plane, F&& lauf) {
    // Marks occupy mark rows and columns 4 .. size + 4 (the blocks reach one
    // past the cluster); every direction reads at most three further, inside
    // the four-pixel frame of the mark image and the image's margin.
    for (int my = 4; my <= clusterHeight + 4; ++my)
        for (int mx = 4; mx <= clusterWidth + 4; ++mx) {
            const std::ptrdiff_t mi = static_cast<std::ptrdiff_t>(my) * markStride + mx;
            if (m[mi] != 1) continue;
            // Mark row 4 and mark column 4 stand for the cluster's top left pixel, hence the
            // subtraction of 4 on both axes.
            const std::ptrdiff_t ii =
                static_cast<std::ptrdiff_t>(clusterRow - 4 + my) * columns + (clusterColumn - 4 + mx);
            // The only reset of the list; the direction methods just append, so the candidates
            // from both reference planes compete with each other.
            candidateCount = 0;
            if (lauf(mi, ii)) {
                // The mark becomes 2 rather than 0, which keeps this pixel from feeding its
                // neighbours in the same pass.
                plane[ii] = static_cast<unsigned short>(BesterKandidat());
                m[mi] = 2;
            }
        }
}

int RGBBlemishClusterKorrektur000::DurchlaufFarbInterpolation(unsigned char* m, unsigned char* m1,
                                                              unsigned char* m2, unsigned short* plane,
                                                              unsigned short* r1, unsigned short* r2) {
    Durchlauf(m, plane, [&](std::ptrdiff_t mi, std::ptrdiff_t ii) {
        // A reference plane takes part only if it is undamaged at the pixel itself, since its
        // value there scales the ratio.
        if (m1[mi] == 0) FarbInterpolationAlleRichtungen(m + mi, m1 + mi, plane + ii, r1 + ii);
        if (m2[mi] == 0) FarbInterpolationAlleRichtungen(m + mi, m2 + mi, plane + ii, r2 + ii);
        return candidateCount >= 1;
    });
    return 0;
}

// Patience is still 3 while this stage runs, so at least 4 candidates are needed, counted over
// both references.
int RGBBlemishClusterKorrektur000::DurchlaufFarbExtrapolation(unsigned char* m, unsigned char* m1,
                                                              unsigned char* m2, unsigned short* plane,
                                                              unsigned short* r1, unsigned short* r2) {
    Durchlauf(m, plane, [&](std::ptrdiff_t mi, std::ptrdiff_t ii) {
        if (m1[mi] == 0) FarbExtrapolationAlleRichtungen(m + mi, m1 + mi, plane + ii, r1 + ii);
        if (m2[mi] == 0) FarbExtrapolationAlleRichtungen(m + mi, m2 + mi, plane + ii, r2 + ii);
        return candidateCount > patience;
    });
    return 0;
}

int RGBBlemishClusterKorrektur000::DurchlaufExtrapolation(unsigned char* m, unsigned short* plane) {
    Durchlauf(m, plane, [&](std::ptrdiff_t mi, std::ptrdiff_t ii) {
        return ExtrapolationAlleRichtungen(m + mi, plane + ii) > patience;
    });
    return 0;
}

int RGBBlemishClusterKorrektur000::DurchlaufInterpolation(unsigned char* m, unsigned short* plane) {
    Durchlauf(m, plane, [&](std::ptrdiff_t mi, std::ptrdiff_t ii) {
        return InterpolationAlleRichtungen(m + mi, plane + ii) >= 1;
    });
    return 0;
}

// Eight directions for each of two references make 16 candidates at most, which is exactly the
// room in the list. The count returned includes those of a reference handled earlier.
int RGBBlemishClusterKorrektur000::FarbExtrapolationAlleRichtungen(unsigned char* m, unsigned char* mr,
                                                                   unsigned short* c, unsigned short* r) {
    for (const Schritt& s : kEinseitig)
        FarbExtrapolationInRichtung(m, mr, c, r, s.dr * markStride + s.dc, s.dr * columns + s.dc);
    return candidateCount;
}

int RGBBlemishClusterKorrektur000::FarbInterpolationAlleRichtungen(unsigned char* m, unsigned char* mr,
                                                                   unsigned short* c, unsigned short* r) {
    for (const Schritt& s : kBeidseitig)
        FarbInterpolationInRichtung(m, mr, c, r, s.dr * markStride + s.dc, s.dr * columns + s.dc);
    return candidateCount;
}

int RGBBlemishClusterKorrektur000::ExtrapolationAlleRichtungen(unsigned char* m, unsigned short* c) {
    for (const Schritt& s : kEinseitig) ExtrapolationInRichtung(m, c, s.dr * markStride + s.dc, s.dr * columns + s.dc);
    return candidateCount;
}

int RGBBlemishClusterKorrektur000::InterpolationAlleRichtungen(unsigned char* m, unsigned short* c) {
    for (const Schritt& s : kBeidseitig) InterpolationInRichtung(m, c, s.dr * markStride + s.dc, s.dr * columns + s.dc);
    return candidateCount;
}

// A plane whose count has reached 0 has no marks left, so the scan is skipped.
int RGBBlemishClusterKorrektur000::UpdateMarkierung(int count, unsigned char* m) {
    if (count == 0 || m == nullptr) return 0;
    int offen = 0;
    for (int i = 0; i < markSize; ++i) {
        if (m[i] == 2) m[i] = 0;
        if (m[i] == 1) ++offen;
    }
    return offen;
}

// The last error and value are stored even when the list is full and nothing is appended.
void RGBBlemishClusterKorrektur000::NeuerKandidat(int error, int value) {
    lastError = error;
    lastValue = value;
    if (candidateCount < kMaxKandidaten) candidates[candidateCount++] = {error, value};
}

int RGBBlemishClusterKorrektur000::FarbExtrapolationInRichtung(unsigned char* m, unsigned char* mr,
                                                               unsigned short* c, unsigned short* r, int ms,
                                                               int step) {
    // Both planes must be unmarked at both distances; marks 1 and 2 block alike, as either makes
    // the sum non-zero.
    const int sperre = m[At(1, ms)] + m[At(2, ms)] + mr[At(1, ms)] + mr[At(2, ms)];
    if (sperre != 0) return sperre;
    const long long c1 = c[At(1, step)], c2 = c[At(2, step)];
    // Continues the colour ratio in a straight line and scales it by the reference. Ratios 2.0 at
    // distance 1 and 2.1 at distance 2 give 1.9, so a reference of 100 yields 190.
    const float v = (2.0f * static_cast<float>(c1) / Nenner(r[At(1, step)]) -
                     static_cast<float>(c2) / Nenner(r[At(2, step)])) * static_cast<float>(r[0]);
    const long long value = Klemme(KappeDouble(static_cast<double>(v)));
    NeuerKandidat(static_cast<int>(Abs(value + c2 - 2 * c1)), static_cast<int>(value));
    return 0;
}

int RGBBlemishClusterKorrektur000::FarbInterpolationInRichtung(unsigned char* m, unsigned char* mr,
                                                               unsigned short* c, unsigned short* r, int ms,
                                                               int step) {
    const int sperre = m[At(-1, ms)] + m[At(1, ms)] + mr[At(-1, ms)] + mr[At(1, ms)];
    if (sperre != 0) return sperre;
    const long long cm = c[At(-1, step)], cp = c[At(1, step)];
    // Mean of the two ratios times the reference: 300/100 and 100/100 with a reference of 100 give
    // 200.
    const float v = (static_cast<float>(cp) / Nenner(r[At(1, step)]) +
                     static_cast<float>(cm) / Nenner(r[At(-1, step)])) * static_cast<float>(r[0]) / 2.0f;
    const long long value = Klemme(KappeDouble(static_cast<double>(v)));
    // Curvature plus the difference of the two ends, so a smooth, flat direction wins over one
    // that crosses an edge.
    NeuerKandidat(static_cast<int>(Abs(cp + cm - 2 * value) + Abs(cp - cm)), static_cast<int>(value));
    return 0;
}

int RGBBlemishClusterKorrektur000::ExtrapolationInRichtung(unsigned char* m, unsigned short* c, int ms, int step) {
    const int sperre = m[At(1, ms)] + m[At(2, ms)] + m[At(3, ms)];
    if (sperre != 0) return sperre;
    const long long c1 = c[At(1, step)], c2 = c[At(2, step)], c3 = c[At(3, step)];
    // The third sample does not enter the value, only the error. Samples 110, 105, 100 going
    // outward give 115 with error 0 + 5.
    const long long value = Klemme(2 * c1 - c2);
    NeuerKandidat(static_cast<int>(Abs(c3 + c1 - 2 * c2) + Abs(c2 - c1)), static_cast<int>(value));
    return 0;
}

int RGBBlemishClusterKorrektur000::InterpolationInRichtung(unsigned char* m, unsigned short* c, int ms, int step) {
    const int sperre = m[At(-1, ms)] + m[At(1, ms)];
    if (sperre != 0) return sperre;
    const long long cm = c[At(-1, step)], cp = c[At(1, step)];
    // The division drops the half: 100 and 103 give 101, and the error is 1 + 3 = 4.
    const long long value = Klemme((cm + cp) / 2);
    NeuerKandidat(static_cast<int>(Abs(cp + cm - 2 * value) + Abs(cp - cm)), static_cast<int>(value));
    return 0;
}

// The strict comparison keeps the earlier candidate on a tie, so the order of the direction tables
// and of the references matters.
int RGBBlemishClusterKorrektur000::BesterKandidat() {
    if (candidateCount <= 0) return lastValue;
    int best = 0;
    for (int i = 1; i < candidateCount; ++i)
        if (candidates[i].error < candidates[best].error) best = i;
    return candidates[best].value;
}

int RGBBlemishClusterKorrektur000::SetParameter(int* ints, double*) { return StoreOffsets(ints); }

int RGBBlemishClusterKorrektur000::GetParameter(int* ints, double*) { return ReadOffsets(ints); }
