/*
 * Smooths grey planes by a mean whose weights multiply a distance table by a grey-difference
 * table. SetParameter() builds the tables and Bereit() checks them before a run. WorkCI() copies
 * the region with a border of r pixels into padded, and Glaetten() reads that and writes through
 * result; Bayer() repeats this per phase, with MakeSUSANInputOutput() gathering the samples and
 * GetSUSANResult() spreading them back. The derived class overrides GreyTable() so that the grey
 * weight follows colour and brightness. Buffers and sizes are members shared by these steps.
 */
#include "filters/NoisefilterSUSAN.h"

#include "core/Numerik.h"
#include "core/RandRegeln.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The padded window mirrors the plane with its border pixel repeated;
// bands wider than the plane are held at its ends. The Bayer form stays on
// the samples of the window's own colour.
using pixcore::GleicheParitaetGehalten;
using pixcore::SpiegelMitRandGehalten;

bool HatDaten(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }

bool Innerhalb(const CBereich_Offset* b, const CI2Matrix* in) {
    return b->firstRow >= 0 && b->firstColumn >= 0 && b->lastRow >= b->firstRow &&
           b->lastColumn >= b->firstColumn && b->lastRow < in->rows && b->lastColumn < in->columns;
}

}  // namespace

CNoisefilterSUSAN::CNoisefilterSUSAN()
    : maxGrey(0x3fff), mode(1), threshold(350.0), sigma(1.99), region(nullptr), radius(3), greyM(0) {
    GenerateGrayValueLUT(0);
    GenerateMaskLUT();
}

CNoisefilterSUSAN::~CNoisefilterSUSAN() = default;

int CNoisefilterSUSAN::SetParameter(int m, int md, double t, int r) {
    const int alt = maxGrey;
    maxGrey = m;
    mode = md;
    threshold = t;
    radius = r;
    switch (r) {
        case 1: sigma = 0.67; break;
        case 2: sigma = 1.32; break;
        case 3: sigma = 1.99; break;
        case 4: sigma = 2.65; break;
        // Radius 5 gives 2.67 here. Radius 1 would give sigma 0 by this formula and a division by
        // zero in GenerateMaskLUT(), so it needs its own case.
        default: sigma = (r - 1) / 1.5; break;
    }
    // Both builders run even when one fails, since the sum counts the failures.
    return GenerateGrayValueLUT(alt) + GenerateMaskLUT();
}

void CNoisefilterSUSAN::GetParameter(int* m, int* md, double* t, int* r) const {
    if (m) *m = maxGrey;
    if (md) *md = mode;
    if (t) *t = threshold;
    if (r) *r = radius;
}

int CNoisefilterSUSAN::GenerateGrayValueLUT(int) {
    if (maxGrey <= 0) return 1;
    grey.clear();
    // greyM stays 0 until the table is complete, so Bereit() refuses a run after a failed
    // allocation.
    greyM = 0;
    try {
        grey.resize(2 * static_cast<size_t>(maxGrey) + 1);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    const long double t = threshold;
    for (int d = -maxGrey; d <= maxGrey; ++d) {
        // Difference 0 has weight 1 also for a threshold of 0.
        const long double q = d == 0 ? 0.0L : d / t;
        // The index is shifted by maxGrey because d starts negative. At the default threshold of
        // 350 a difference of 350 weighs exp(-1) = 0.37; with a threshold of 0, q is infinite for
        // nonzero differences and their weight is 0.
        grey[static_cast<size_t>(d + maxGrey)] = static_cast<float>(std::exp(-(q * q)));
    }
    greyM = maxGrey;
    return 0;
}

int CNoisefilterSUSAN::GenerateMaskLUT() {
    if (radius <= 0) return 1;
    maskBayer.clear();
    maskPlane.clear();
    const int n = 2 * radius + 1;
    try {
        maskBayer.resize(static_cast<size_t>(n) * n);
        maskPlane.resize(static_cast<size_t>(n) * n);
    } catch (const std::bad_alloc&) {
        maskBayer.clear();
        maskPlane.clear();
        return 1;
    }
    const double s2 = sigma * sigma;
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j) {
            const size_t k = static_cast<size_t>(i + radius) * n + (j + radius);
            const double a = static_cast<double>(i * i + j * j);
            maskPlane[k] = i == 0 && j == 0 ? 0.0f : static_cast<float>(std::exp(-a / s2));
            // Samples of one phase lie two mosaic pixels apart, which makes the squared distance 4
            // times as large. For radius 3, sigma^2 is 3.96 and the direct neighbour weighs
            // exp(-0.25) = 0.78 in the plane but exp(-1.01) = 0.36 in a phase.
            maskBayer[k] = i == 0 && j == 0 ? 0.0f : static_cast<float>(std::exp(-4 * a / s2));
        }
    return 0;
}

bool CNoisefilterSUSAN::Bereit() const {
    // The size test catches a radius changed without new masks: radius 3 needs 49 entries in each.
    // Glaetten() indexes the masks unchecked and depends on this.
    const size_t n = static_cast<size_t>(2 * radius + 1);
    return maxGrey > 0 && greyM > 0 && radius > 0 && maskPlane.size() == n * n && maskBayer.size() == n * n;
}

// m is the value the table was built for, not maxGrey, because the caller uses it as the offset of
// difference 0.
const float* CNoisefilterSUSAN::GreyTable(int, int, int& m) const {
    m = greyM;
    return grey.data();
}

void CNoisefilterSUSAN::Work(const float* mask) { Glaetten(mask, -1); }

void CNoisefilterSUSAN::Glaetten(const float* mask, int colour) {
    const int r = radius, n = 2 * r + 1;
    for (int y = 0; y < resultRows; ++y)
        for (int x = 0; x < resultColumns; ++x) {
            // The padded plane is r pixels larger on each side, so the window around (y + r, x +
            // r) stays inside the buffer.
            const uint16_t* mitte = padded.data() + static_cast<size_t>(y + r) * padColumns + (x + r);
            const int c = *mitte;
            int m = 0;
            const float* g = GreyTable(colour, c, m);
            // The weights are float products as the tables are; the sums run
            // in double over the deviations from the centre, and the mean is
            // truncated with a margin of 1e-7: a mean that is a whole number
            // (a constant neighbourhood, a spike among equal neighbours) must
            // not come out one level lower from the rounding of its sum.
            double S = 0, W = 0;
            for (int i = -r; i <= r; ++i) {
                const uint16_t* zeile = mitte + static_cast<long>(i) * padColumns;
                const float* maske = mask + static_cast<size_t>(i + r) * n + r;
                for (int j = -r; j <= r; ++j) {
                    const int v = zeile[j];
                    const int d = pixcore::Clamp(c - v, -m, m);
                    const float w = g[d + m] * maske[j];
                    // Two neighbours of 100 and 110 with equal weight w around a centre of 100
                    // give S = 10w and W = 2w, hence 100 + 5 = 105. The centre adds nothing, as
                    // its mask entry is 0.
                    S += static_cast<double>(w) * (v - c);
                    W += w;
                }
            }
            result[static_cast<size_t>(y) * resultColumns + x] =
                W > 0 ? pixcore::TruncClamp<uint16_t>(std::floor(c + S / W + 1e-7)) : static_cast<uint16_t>(c);
        }
}

int CNoisefilterSUSAN::EnlargeInput(CI2Matrix* in) {
    const int r = radius;
    padRows = region->Rows() + 2 * r;
    padColumns = region->Columns() + 2 * r;
    try {
        padded.assign(static_cast<size_t>(padRows) * padColumns, 0);
    } catch (const std::bad_alloc&) {
        padded.clear();
        return 1;
    }
    for (int y = 0; y < padRows; ++y) {
        // Around the region the plane's own pixels are used; mirroring starts only beyond the
        // border of the plane.
        const int zeile = SpiegelMitRandGehalten(region->firstRow - r + y, in->rows);
        const uint16_t* quelle = in->data + static_cast<size_t>(zeile) * in->columns;
        uint16_t* ziel = padded.data() + static_cast<size_t>(y) * padColumns;
        for (int x = 0; x < padColumns; ++x)
            ziel[x] = quelle[SpiegelMitRandGehalten(region->firstColumn - r + x, in->columns)];
    }
    return 0;
}

int CNoisefilterSUSAN::WorkCI(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* out) {
    if (!Bereit() || !reg || !HatDaten(in) || !HatDaten(out) || !Innerhalb(reg, in)) return 1;
    if (out->rows != reg->Rows() || out->columns != reg->Columns()) return 1;
    region = reg;
    if (EnlargeInput(in) != 0) return 1;
    // Smoothing reads padded and not the input, so pixels written to the output cannot enter a
    // later mean.
    result = out->data;
    resultRows = out->rows;
    resultColumns = out->columns;
    Work(maskPlane.data());
    // padded is kept, so median() can still read this run.
    result = nullptr;
    return 0;
}

int CNoisefilterSUSAN::MakeSUSANInputOutput(int phase, CI2Matrix* in, CI2Matrix*) {
    const int r = radius;
    const int zr = phase >> 1, sp = phase & 1;
    phaseRowFirst = zr;
    phaseColFirst = sp;
    // Rounded up, a region of 5 x 4 has 3 x 2 samples in phase 0 and 2 x 2 in phase 3.
    resultRows = (region->Rows() - zr + 1) / 2;
    resultColumns = (region->Columns() - sp + 1) / 2;
    padRows = resultRows + 2 * r;
    padColumns = resultColumns + 2 * r;
    const int zeile0 = region->firstRow + zr, spalte0 = region->firstColumn + sp;
    const int pz = zeile0 & 1, ps = spalte0 & 1;
    try {
        padded.assign(static_cast<size_t>(padRows) * padColumns, 0);
        resultBuffer.assign(static_cast<size_t>(resultRows) * resultColumns, 0);
    } catch (const std::bad_alloc&) {
        padded.clear();
        resultBuffer.clear();
        return 1;
    }
    for (int y = 0; y < padRows; ++y) {
        // With the region starting at row 3, phase 2 and radius 3, zeile0 is 4 and pz is 0; the
        // first padded row asks for 4 - 6 = -2 and is held on an even row, so the colour stays the
        // same.
        const int zeile = GleicheParitaetGehalten(zeile0 + 2 * (y - r), pz, in->rows);
        const uint16_t* quelle = in->data + static_cast<size_t>(zeile) * in->columns;
        uint16_t* ziel = padded.data() + static_cast<size_t>(y) * padColumns;
        for (int x = 0; x < padColumns; ++x)
            ziel[x] = quelle[GleicheParitaetGehalten(spalte0 + 2 * (x - r), ps, in->columns)];
    }
    result = resultBuffer.data();
    return 0;
}

int CNoisefilterSUSAN::GetSUSANResult(int, CI2Matrix* out) {
    for (int y = 0; y < resultRows; ++y)
        for (int x = 0; x < resultColumns; ++x)
            out->data[static_cast<size_t>(phaseRowFirst + 2 * y) * out->columns + phaseColFirst + 2 * x] =
                resultBuffer[static_cast<size_t>(y) * resultColumns + x];
    // With padded emptied below, median() returns 0 after a mosaic run.
    resultBuffer.clear();
    padded.clear();
    result = nullptr;
    return 0;
}

int CNoisefilterSUSAN::Bayer(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* out, bool mitFarbe) {
    if (!Bereit() || !reg || !HatDaten(in) || !HatDaten(out) || !Innerhalb(reg, in)) return 1;
    if (out->rows != reg->Rows() || out->columns != reg->Columns()) return 1;
    region = reg;
    // The red pixel's place in the region, for the colour of each phase.
    const int rot = reg->PhaseAtOrigin();
    for (int phase = 0; phase < 4; ++phase) {
        if (reg->Rows() <= (phase >> 1) || reg->Columns() <= (phase & 1)) continue;
        if (MakeSUSANInputOutput(phase, in, out) != 0) return 1;
        if (mitFarbe) {
            const int zr = phase >> 1, sp = phase & 1, rz = rot >> 1, rs = rot & 1;
            // If red sits at place 1 (row 0, column 1), phase 1 is colour 0, phase 2 differs in
            // row and column and is colour 2, and phases 0 and 3 are colour 1. The number selects
            // the noise table in the derived class.
            const int farbe = zr == rz && sp == rs ? 0 : (zr != rz && sp != rs ? 2 : 1);
            Glaetten(maskBayer.data(), farbe);
        } else {
            Work(maskBayer.data());
        }
        GetSUSANResult(phase, out);
    }
    return 0;
}

int CNoisefilterSUSAN::WorkBM(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* out) {
    return Bayer(reg, in, out, false);
}

// Called on a CNoisefilterSUSAN1 this still smooths with the base grey table, unlike that class's
// WorkBM().
int CNoisefilterSUSAN::WorkBM_DirectLong(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* out) {
    return Bayer(reg, in, out, false);
}

int CNoisefilterSUSAN::median(int row, int column) {
    const int y = row - radius + 1, x = column - radius + 1;
    if (y < 1 || x < 1 || y >= padRows - 1 || x >= padColumns - 1 || padded.empty()) return 0;
    int v[8];
    int k = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (i != 0 || j != 0) v[k++] = padded[static_cast<size_t>(y + i) * padColumns + x + j];
    std::sort(v, v + 8);
    // The median of eight values is the mean of the fourth and fifth, rounded down: 1 to 8 give 4.
    return (v[3] + v[4]) >> 1;
}

// ---------------------------------------------------------------------------

CNoisefilterSUSAN1::CNoisefilterSUSAN1() : tablesM(0) {
    // The order matters: GenerateSigmaLUT() refuses while greyK[0] is empty, and it sets tablesM
    // once both sets are complete.
    GenerateGrayValueLUTArray();
    GenerateSigmaLUT();
}

int CNoisefilterSUSAN1::SetParameter(int m, int md, double t, int r) {
    const int rc = CNoisefilterSUSAN::SetParameter(m, md, t, r);
    // Threshold and radius do not enter these tables, so an unchanged m skips the rebuild. After a
    // failed build tablesM is 0, and the same positive m tries again.
    if (m == tablesM) return rc;
    const int tabellen = GenerateGrayValueLUTArray();
    return rc + tabellen + GenerateSigmaLUT();
}

int CNoisefilterSUSAN1::GenerateGrayValueLUTArray() {
    for (auto& g : greyK) g.clear();
    for (auto& n : noise) n.clear();
    // As long as this is 0, GreyTable() falls back to the base table.
    tablesM = 0;
    if (maxGrey <= 0) return 1;
    try {
        for (int k = 0; k < 40; ++k) {
            const long double s = 5.0L * (k + 1);
            greyK[k].resize(2 * static_cast<size_t>(maxGrey) + 1);
            for (int d = -maxGrey; d <= maxGrey; ++d) {
                const long double q = d / s;
                // Table 9 has s = 50, so a difference of 50 weighs exp(-0.5) = 0.61 there.
                greyK[k][static_cast<size_t>(d + maxGrey)] = static_cast<float>(std::exp(-0.5L * q * q));
            }
        }
    } catch (const std::bad_alloc&) {
        for (auto& g : greyK) g.clear();
        return 1;
    }
    return 0;
}

int CNoisefilterSUSAN1::GenerateSigmaLUT() {
    if (maxGrey <= 0 || greyK[0].empty()) return 1;
    static const double kModell[3][2] = {{56.77, 0.00009}, {51.572, 0.0001}, {45.42, 0.0002}};
    try {
        for (int c = 0; c < 3; ++c) {
            // Each entry is a table number for GreyTable(). Colour 0 at v = 0 gives 56.77 + 2.5 =
            // 59.27, floor 59, and 59 / 5 = 11, the table with s = 60. At v = 16383 the result is
            // 50, above the last table.
            noise[c].resize(static_cast<size_t>(maxGrey) + 1);
            for (int v = 0; v <= maxGrey; ++v)
                noise[c][static_cast<size_t>(v)] =
                    pixcore::TruncClamp<int>(std::floor(kModell[c][0] * std::exp(kModell[c][1] * v) + 2.5)) / 5;
        }
    } catch (const std::bad_alloc&) {
        for (auto& n : noise) n.clear();
        return 1;
    }
    tablesM = maxGrey;
    return 0;
}

const float* CNoisefilterSUSAN1::GreyTable(int colour, int centre, int& m) const {
    if (colour < 0 || tablesM <= 0) return CNoisefilterSUSAN::GreyTable(colour, centre, m);
    m = tablesM;
    // Brighter centres can ask for more than the forty tables hold, and they share table 39 with s
    // = 200.
    const int k = std::min(noise[colour][static_cast<size_t>(std::min(centre, tablesM))], 39);
    return greyK[std::max(k, 0)].data();
}

void CNoisefilterSUSAN1::Work(int colour) { Glaetten(maskBayer.data(), colour); }

// With the noise tables in place the threshold has no influence on this run; it acts only through
// the fallback to the base table.
int CNoisefilterSUSAN1::WorkBM(CBereich_Offset* reg, CI2Matrix* in, CI2Matrix* out) {
    return Bayer(reg, in, out, true);
}
