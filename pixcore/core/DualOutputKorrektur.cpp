/*
 * Hides a seam by exchanging samples across it. Korrektur picks the seams, and the seam methods
 * copy a band around each one into a buffer, have it mixed and copy it back. The mixer takes a
 * mean and a tolerance per row and column phase and saves a small pool of samples from both sides.
 * Durchgang then runs once to the right with the left pool and once to the left with the right
 * pool. A horizontal seam is handed over transposed, so one routine serves both directions.
 */
#include "core/DualOutputKorrektur.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Kanal {
    int mittel;
    long long schwelle;
    bool Brauchbar(int v) const {
        const long long d = static_cast<long long>(v) - mittel;
        // The squared comparison stands for |v - mittel| <= faktor x sqrt(mittel) without a root:
        // mean 100 and factor 2 give 400, so 80 to 120 pass. It needs 64 bits, as the square of a
        // 16-bit difference can exceed an int.
        return d * d <= schwelle;
    }
};

// One pass over the positions of one channel, replacing the stop samples
// with the next usable entries of the other side's pool.
void Durchgang(uint16_t* zeile, int width, int m, int richtung, int half, int q, int zeileImPaar,
               bool gleichmaessig, const Kanal& k, const std::vector<uint16_t>& pool) {
    const int poolGroesse = static_cast<int>(pool.size());
    int zaehler = 0;
    bool ersetzt = false;
    int cursor = 0;
    for (int j = 0; j < half; j += 2) {
        const int spalte = richtung > 0 ? m + j : m - 2 - j;
        // An odd half reaches one column past the band on either side.
        if (spalte < 0 || spalte >= width) continue;
        // Samples off the mean, such as edges, are neither replaced nor counted; the count resumes
        // after them.
        if (!k.Brauchbar(zeile[spalte])) continue;
        ++zaehler;
        bool halt;
        if (zaehler == 1 && !ersetzt) {
            halt = true;
        } else if (gleichmaessig) {
            halt = zaehler == 2;
        } else {
            // For half = 32 and q = 8 the zones begin at j = 0, 8, 16 and 24. Through them the
            // first row of a pair replaces every 2nd, 2nd, 3rd and 3rd usable sample, the second
            // row every 2nd, 3rd, 5th and 7th.
            int bedarf;
            if (j < q) bedarf = 2;
            else if (j < half / 2) bedarf = zeileImPaar == 0 ? 2 : 3;
            else if (j < 3 * q) bedarf = zeileImPaar == 0 ? 3 : 5;
            else bedarf = zeileImPaar == 0 ? 3 : 7;
            // Equality is enough: bedarf never falls as j grows, so the count cannot step past it.
            halt = (zaehler == 2 && j < q) || zaehler == bedarf;
        }
        if (!halt) continue;
        // The pool holds at least two usable entries (checked by the caller).
        for (int n = 0; n < poolGroesse; ++n) {
            const int idx = (cursor + n) % poolGroesse;
            if (k.Brauchbar(pool[idx])) {
                zeile[spalte] = pool[idx];
                cursor = (idx + 1) % poolGroesse;
                break;
            }
        }
        zaehler = 0;
        ersetzt = true;
    }
}

void NahtMischung(int width, int rows, uint16_t* band, int s, float faktor, bool gleichmaessig) {
    const int half = width / 2;
    const int q = half / 4;
    const int poolGroesse = half / 8;
    const int n = s / 2;
    // s of at least 2 keeps n from being 0 in the division below, and s up to width keeps the
    // statistics window inside the row. Two pool samples need a width of 32 or more.
    if (band == nullptr || rows < 2 || s < 2 || s > width || poolGroesse < 2) return;
    const float x2 = faktor * faktor;
    std::vector<uint16_t> links(static_cast<size_t>(poolGroesse)), rechts(links.size());
    // An odd last row has no partner and stays as it is.
    for (int p = 0; p < rows / 2; ++p) {
        Kanal kanal[2][2];
        for (int r = 0; r < 2; ++r) {
            const uint16_t* zeile = band + static_cast<size_t>(2 * p + r) * width;
            for (int k = 0; k < 2; ++k) {
                long long summe = 0;
                for (int j = 0; j < n; ++j) summe += zeile[(width - s) / 2 + k + 2 * j];
                const int mittel = static_cast<int>(summe / n);
                kanal[r][k] = {mittel, static_cast<long long>(static_cast<float>(mittel) * x2)};
            }
        }
        for (int r = 0; r < 2; ++r) {
            uint16_t* zeile = band + static_cast<size_t>(2 * p + r) * width;
            for (int k = 0; k < 2; ++k) {
                const Kanal& kn = kanal[r][k];
                const int m = half + k;
                int brauchbarL = 0, brauchbarR = 0;
                // Both pools are copied before either pass, since the first pass overwrites
                // columns that rechts is read from.
                for (int t = 0; t < poolGroesse; ++t) {
                    links[t] = zeile[m - 2 * (t + 1)];
                    rechts[t] = zeile[m + 2 * t];
                    brauchbarL += kn.Brauchbar(links[t]);
                    brauchbarR += kn.Brauchbar(rechts[t]);
                }
                if (brauchbarL < 2 || brauchbarR < 2) continue;
                Durchgang(zeile, width, m, +1, half, q, r, gleichmaessig, kn, links);
                Durchgang(zeile, width, m, -1, half, q, r, gleichmaessig, kn, rechts);
            }
        }
    }
}

}  // namespace

void NahtMischung0(int width, int rows, uint16_t* band, int statistikBreite, float faktor) {
    NahtMischung(width, rows, band, statistikBreite, faktor, false);
}

void NahtMischung1(int width, int rows, uint16_t* band, int statistikBreite, float faktor) {
    NahtMischung(width, rows, band, statistikBreite, faktor, true);
}

// A full band of 576 gives 288 samples on either side of the seam and a pool of 36 per side; modus
// 3 has both bits set.
CDualOutputCorrectionRR00::CDualOutputCorrectionRR00()
    : bandBreite(576), statistikBreite(40), rauschFaktor(2.6), modus(3) {}

int CDualOutputCorrectionRR00::SetParameter(int* ints, double* doubles) {
    bandBreite = ints[0];
    statistikBreite = ints[1];
    modus = ints[2];
    rauschFaktor = doubles[0];
    return 1;
}

int CDualOutputCorrectionRR00::GetParameter(int* ints, double* doubles) {
    ints[0] = bandBreite;
    ints[1] = statistikBreite;
    ints[2] = modus;
    doubles[0] = rauschFaktor;
    return 1;
}

int CDualOutputCorrectionRR00::BandBreite(const CI2Matrix* image) const {
    return bandBreite < image->rows ? bandBreite : image->rows;
}

void CDualOutputCorrectionRR00::VertikaleNaht(CI2Matrix* image, int c, int a) const {
    const int H = image->rows, W = image->columns;
    if (a < 1 || c < 0 || c + a > W) return;
    std::vector<uint16_t> band(static_cast<size_t>(a) * H);
    for (int r = 0; r < H; ++r)
        for (int x = 0; x < a; ++x) band[static_cast<size_t>(r) * a + x] = image->data[static_cast<size_t>(r) * W + c + x];
    NahtMischung0(a, H, band.data(), statistikBreite, static_cast<float>(rauschFaktor));
    for (int r = 0; r < H; ++r)
        for (int x = 0; x < a; ++x) image->data[static_cast<size_t>(r) * W + c + x] = band[static_cast<size_t>(r) * a + x];
}

void CDualOutputCorrectionRR00::HorizontaleNaht(CI2Matrix* image,
                                                void (*mischung)(int, int, uint16_t*, int, float)) const {
    const int H = image->rows, W = image->columns;
    const int a = BandBreite(image);
    // Puts the seam at row H / 2: with H = 2000 and a = 576 the band covers rows 712 to 1287, and
    // its middle column, 288, is row 1000.
    const int r0 = H / 2 - a / 2;
    if (a < 1 || r0 < 0 || r0 + a > H) return;
    // Transposed: W rows of a samples, the seam down the middle column.
    std::vector<uint16_t> band(static_cast<size_t>(a) * W);
    for (int k = 0; k < a; ++k)
        for (int x = 0; x < W; ++x)
            band[static_cast<size_t>(x) * a + k] = image->data[static_cast<size_t>(r0 + k) * W + x];
    mischung(a, W, band.data(), statistikBreite, static_cast<float>(rauschFaktor));
    for (int k = 0; k < a; ++k)
        for (int x = 0; x < W; ++x)
            image->data[static_cast<size_t>(r0 + k) * W + x] = band[static_cast<size_t>(x) * a + k];
}

int CDualOutputCorrectionRR00::Korrektur(CI2Matrix* image) {
    if (image == nullptr || image->data == nullptr || image->rows < 1 || image->columns < 1) return 0;
    const int W = image->columns;
    const int a = BandBreite(image);
    if (modus & 1) {
        // With W = 3000 and a = 576 the bands begin at columns 704 and 1720, which puts the seams
        // at 992 and 2008. The horizontal seam comes last and works on samples these two have
        // already mixed.
        VertikaleNaht(image, W / 3 - 8 - a / 2, a);
        VertikaleNaht(image, (2 * W) / 3 + 8 - a / 2, a);
    }
    if (modus & 2) HorizontaleNaht(image, NahtMischung0);
    return 0;
}

int CDualOutputCorrectionRR01::Korrektur(CI2Matrix* image) {
    if (image == nullptr || image->data == nullptr || image->rows < 1 || image->columns < 1) return 0;
    // Band width, statistics width and noise factor still come from the inherited fields.
    HorizontaleNaht(image, NahtMischung1);
    return 0;
}
