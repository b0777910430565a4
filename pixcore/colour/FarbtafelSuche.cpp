/*
 * Places one region in each patch of a grid and appends a triplet of means and a triplet of
 * deviations for it. ColorCheckerTafelsuche steps in whole pixels, while both ColorTableSearch
 * forms interpolate between four given centres through Gitter. Either way each region goes to an
 * Auswertung, whose histogram buffers are reused from patch to patch. Element n of both output
 * vectors belongs to the nth visited patch, even where a region was refused.
 */
#include "colour/FarbtafelSuche.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Histogramme.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"

ColorCheckerTafelsuche_Prm::~ColorCheckerTafelsuche_Prm() = default;
ColorTableSearch_Prm::~ColorTableSearch_Prm() = default;

namespace {

// Two slots more than the 16384 grey levels 0..0x3fff.
constexpr int kSlots = 16386;
constexpr int kMaxGrau = 0x3fff;

struct Region {
    int r0, r1, c0, c1;  // ends excluded
};

// The histograms of one patch and their evaluation; zero triplets when the
// histogram routine refuses the region.
class Auswertung {
public:
    Auswertung() : start(kSlots), h{std::vector<int>(kSlots), std::vector<int>(kSlots), std::vector<int>(kSlots)} {}

    void Bayer(CI2Matrix* m, const Region& r, int phase, FarbTripelVektor* means, FarbTripelVektor* sigmas) {
        const int b = Bild2ByteBayerHistogramm2(m, r.r0, r.r1, r.c0, r.c1, kSlots, start.data(), h[0].data(),
                                                h[1].data(), h[2].data(), 0, kMaxGrau, 1, phase);
        Anhaengen(b != 0, means, sigmas);
    }

    void Ebenen(CI2Matrix* const e[3], const Region& r, FarbTripelVektor* means, FarbTripelVektor* sigmas) {
        // The plane histogram clips a region to the image; a region that
        // leaves it is refused here instead, as the Bayer form refuses it.
        bool gut = r.r0 >= 0 && r.c0 >= 0 && r.r1 >= r.r0 && r.c1 >= r.c0;
        // Stops at the first plane that does not hold the region, so one unsuitable plane makes
        // the whole triplet zero. The three calls use the same slot count and grey range, since
        // one start table serves all channels in the evaluation.
        for (int k = 0; k < 3 && gut; ++k)
            gut = r.r1 <= e[k]->rows && r.c1 <= e[k]->columns &&
                  Bild2ByteHistogramm2(e[k], r.r0, r.r1, r.c0, r.c1, kSlots, start.data(), h[k].data(), 0, kMaxGrau,
                                       1) != 0;
        Anhaengen(gut, means, sigmas);
    }

private:
    // Appends to both vectors even on failure; skipping a refused patch would shift the index of
    // those after it.
    void Anhaengen(bool gut, FarbTripelVektor* means, FarbTripelVektor* sigmas) {
        double m[3] = {0, 0, 0}, s[3] = {0, 0, 0};
        if (gut)
            for (int k = 0; k < 3; ++k) HistogrammAuswertung2(kSlots, start.data(), h[k].data(), m[k], s[k]);
        means->AddFarbTripel(m[0], m[1], m[2]);
        sigmas->AddFarbTripel(s[0], s[1], s[2]);
    }

    std::vector<int> start;
    std::vector<int> h[3];
};

void Leeren(FarbTripelVektor* a, FarbTripelVektor* b) {
    // Resets the count alone; the appends that follow start again at element 0.
    a->count = 0;
    b->count = 0;
}

void Sortiere3(int& a, int& b, int& c) {
    int v[3] = {a, b, c};
    std::sort(v, v + 3);
    a = v[0];
    b = v[1];
    c = v[2];
}

// The region around each centre, in the search's order.
template <class Patch>
int Gitter(ColorTableSearch_Prm* p, FarbTripelVektor* means, FarbTripelVektor* sigmas, Patch patch) {
    Leeren(means, sigmas);
    // A count of 1 would divide by zero in the steps below.
    if (p->nA < 2 || p->nB < 2) return -1;
    double dA[2], dB[2];
    for (int k = 0; k < 2; ++k) {
        // With P0 = (100, 100), P1 = (100, 500) and nA = 5 the step is (0, 100), so i = 2 starts
        // at (100, 300). The opposite edge is divided into as many steps, and each pair A, B is
        // then joined by nB centres, so the four centres need not form a rectangle.
        dA[k] = (p->P[1][k] - p->P[0][k]) / (p->nA - 1);
        dB[k] = (p->P[3][k] - p->P[2][k]) / (p->nA - 1);
    }
    for (int i = 0; i < p->nA; ++i) {
        const double A[2] = {p->P[0][0] + i * dA[0], p->P[0][1] + i * dA[1]};
        const double B[2] = {p->P[2][0] + i * dB[0], p->P[2][1] + i * dB[1]};
        const double s[2] = {(B[0] - A[0]) / (p->nB - 1), (B[1] - A[1]) / (p->nB - 1)};
        for (int j = 0; j < p->nB; ++j) {
            const double C[2] = {A[0] + j * s[0], A[1] + j * s[1]};
            // Coordinates beyond the int range lie outside every image.
            auto t = [](double v) { return static_cast<int>(std::max(-2e9, std::min(2e9, std::trunc(v)))); };
            patch(Region{t(C[0] - p->hx), t(C[0] + p->hx), t(C[1] - p->hy), t(C[1] + p->hy)});
        }
    }
    return 1;
}

}  // namespace

int ColorCheckerTafelsuchePrmOrdnung(ColorCheckerTafelsuche_Prm* p) {
    // The argument order decides which field gets which value: 300, 100 and 180 become ersteZeile
    // 100, endZeile 180 and zweiteZeile 300, so the first patch ends no later than the second
    // begins.
    Sortiere3(p->ersteZeile, p->endZeile, p->zweiteZeile);
    Sortiere3(p->ersteSpalte, p->endSpalte, p->zweiteSpalte);
    return 1;
}

int ColorCheckerTafelsuche(ColorCheckerTafelsuche_Prm* p, CI2Matrix* bayer, FarbTripelVektor* means,
                           FarbTripelVektor* sigmas) {
    Leeren(means, sigmas);
    // Expects fields already in ascending order; ColorCheckerTafelsuchePrmOrdnung is not called
    // from here.
    const int h = p->endZeile - p->ersteZeile, w = p->endSpalte - p->ersteSpalte;
    const int zeilenAbstand = p->zweiteZeile - p->ersteZeile, spaltenAbstand = p->zweiteSpalte - p->ersteSpalte;
    Auswertung a;
    for (int j = 0; j < p->spalten; ++j) {
        const int c0 = p->ersteSpalte + j * spaltenAbstand;
        for (int i = 0; i < p->zeilen; ++i) {
            const int r0 = p->ersteZeile + i * zeilenAbstand;
            // A patch 30 rows high is read in rows 10 to 19 from its start, which keeps the patch
            // edges out of the histogram.
            a.Bayer(bayer, Region{r0 + h / 3, r0 + 2 * h / 3, c0 + w / 3, c0 + 2 * w / 3}, p->bayerPhase, means,
                    sigmas);
        }
    }
    return 1;
}

int ColorTableSearch(ColorTableSearch_Prm* p, CI2Matrix* bayer, FarbTripelVektor* means, FarbTripelVektor* sigmas) {
    Auswertung a;
    return Gitter(p, means, sigmas, [&](const Region& r) { a.Bayer(bayer, r, p->bayerPhase, means, sigmas); });
}

int ColorTableSearch(ColorTableSearch_Prm* p, CI2Matrix* plane1, CI2Matrix* plane2, CI2Matrix* plane3,
                     FarbTripelVektor* means, FarbTripelVektor* sigmas) {
    Auswertung a;
    CI2Matrix* const e[3] = {plane1, plane2, plane3};
    return Gitter(p, means, sigmas, [&](const Region& r) { a.Ebenen(e, r, means, sigmas); });
}
