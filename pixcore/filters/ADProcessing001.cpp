/*
 * Denoises either three full planes or a Bayer mosaic in place by repeated neighbourhood steps.
 * Denoise and DenoiseBayermask copy one plane at a time into a work image, let Iteriere pass it
 * back and forth between two work images, and write the result back. floatingPoint and tableMode
 * select the arithmetic, and in table mode the tables must be built before Iteriere runs.
 * SetParameter and, for a mosaic, SetBayerPhaseUndGwMax have to be called beforehand if the
 * defaults do not fit. One progress count runs on across all planes of a call.
 */
#include "filters/ADProcessing001.h"

#include "core/Numerik.h"
#include "filters/TImageAlgorithms001.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace T = TImageAlgorithms001;

namespace {

// Selects the kernel pair in Iteriere: full planes, half-size planes of one cell position, or the
// packed green plane in its two layouts.
enum Pass { kVoll = 0, kFarbe = 1, kGruen1 = 2, kGruen2 = 3 };

bool HatDaten(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }

// Limits before narrowing, since a plain cast would wrap: 70000 would become 4464 instead of
// 65535.
uint16_t Grenze(int v) { return static_cast<uint16_t>(pixcore::Clamp(v, 0, 65535)); }

}  // namespace

ADProcessing001::ADProcessing001()
    : iterations(8), lambda(0.22), K(12.0), floatingPoint(1), greenDiagonal(0), stepInteger(2), constant(1),
      reserved(1), tableMode(0), fourPlane(0), maxGrey(0x3fff) {}

ADProcessing001::~ADProcessing001() {
    straightTable.clear();
    eightTable.clear();
}

// One message per iteration for each of three planes. Neither argument is read, so Denoise passes
// null; the four-plane mosaic run computes its own total.
int ADProcessing001::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) {
    return pixcore::ToInt(int64_t{3} * Iterationen());
}

// The slots must match GetParameter. A null array leaves its group unchanged; otherwise ints needs
// at least 27 entries and doubles 5. Values are stored unchecked, and Filterbar turns unusable
// ones away when a run starts.
int ADProcessing001::SetParameter(int* ints, double* doubles) {
    if (ints) {
        iterations = ints[21];
        floatingPoint = ints[22];
        stepInteger = ints[23];
        reserved = ints[24];
        tableMode = ints[25];
        fourPlane = ints[26];
    }
    if (doubles) {
        lambda = doubles[3];
        K = doubles[4];
    }
    return 0;
}

int ADProcessing001::GetParameter(int* ints, double* doubles) {
    if (ints) {
        ints[21] = iterations;
        ints[22] = floatingPoint;
        ints[23] = stepInteger;
        ints[24] = reserved;
        ints[25] = tableMode;
        ints[26] = fourPlane;
    }
    if (doubles) {
        doubles[3] = lambda;
        doubles[4] = K;
    }
    return 0;
}

// Phases 1 and 2 put the greens at (0,0) and (1,1) of each 2 x 2 cell, phases 0 and 3 at (0,1) and
// (1,0). A missing region counts as phase 0. The setting stays in force for later mosaics until
// the next call.
int ADProcessing001::SetBayerPhaseUndGwMax(CBereich_Offset* region, int max) {
    maxGrey = max;
    const int phase = region ? region->PhaseAtOrigin() : 0;
    greenDiagonal = phase == 1 || phase == 2 ? 1 : 0;
    return 0;
}

// floatingPoint takes precedence: tableMode matters only when it is 0, and any table mode other
// than 1 means plain integer steps.
ADProcessing001::Modus ADProcessing001::Arithmetik() const {
    if (floatingPoint != 0) return Modus::Double;
    return tableMode == 1 ? Modus::Tabelle : Modus::Int;
}

// K <= 0 and a partner distance below 1 leave the step thresholds
// undefined.
bool ADProcessing001::Filterbar() const { return K > 0 && stepInteger >= 0 && stepInteger < 65535; }

// The table kernels are handed K but not lambda, so lambda acts only through these tables and they
// have to be rebuilt for each run. The steps given here must equal the distances Iteriere passes:
// 1 for the straight table, stepInteger + 1 for the other.
void ADProcessing001::Tabellen(int straightStep, double straightScale, double eightScale) {
    T::InitADLUT(&straightTable, lambda, K, T::TNB4Diagonal, straightStep, straightScale);
    T::InitADLUT(&eightTable, lambda, K, T::TNB8, stepInteger + 1, eightScale);
}

// Each iteration goes from a to b with the eight-neighbour kernel at distance c, then from b to a
// with the second kernel at distance 1, so the result always ends up in a and b is only scratch. A
// stop request leaves by throwing 1; the current plane has not been written back by then, but
// planes finished earlier have.
void ADProcessing001::Iteriere(TImage& a, TImage& b, int pass, CountMsgFunktion callback, int& count, int total) {
    const unsigned c = static_cast<unsigned>(stepInteger) + 1;
    const Modus modus = Arithmetik();
    for (int n = 0; n < Iterationen(); ++n) {
        switch (modus) {
            case Modus::Double:
                if (pass == kVoll) {
                    T::ADDenoiseStep_8NDouble(&a, &b, lambda, K, c);
                    T::ADDenoiseStep_42NDouble(&b, &a, lambda, K, 1);
                } else if (pass == kFarbe) {
                    T::ADDenoiseStep_8NRBDouble(&a, &b, lambda, K, c);
                    T::ADDenoiseStep_42NRBDouble(&b, &a, lambda, K, 1);
                } else {
                    T::ADDenoiseStep_8NGDouble(&a, &b, lambda, K, c);
                    if (pass == kGruen2)
                        T::ADDenoiseStep_4NGDouble2(&b, &a, lambda, K, 1);
                    else
                        T::ADDenoiseStep_4NGDouble1(&b, &a, lambda, K, 1);
                }
                break;
            case Modus::Int:
                if (pass == kVoll) {
                    T::ADDenoiseStep_8NOptStep(&a, &b, lambda, K, c);
                    T::ADDenoiseStep_42NOptStep(&b, &a, lambda, K, 1);
                } else if (pass == kFarbe) {
                    T::ADDenoiseStep_8NRBOptStep(&a, &b, lambda, K, c);
                    T::ADDenoiseStep_42NRBOptStep(&b, &a, lambda, K, 1);
                } else {
                    T::ADDenoiseStep_8NGOptStep(&a, &b, lambda, K, c);
                    if (pass == kGruen2)
                        T::ADDenoiseStep_42NGOptStep2(&b, &a, lambda, K, 1);
                    else
                        T::ADDenoiseStep_42NGOptStep1(&b, &a, lambda, K, 1);
                }
                break;
            case Modus::Tabelle:
                if (pass == kVoll) {
                    T::ADDenoiseStep_8NOptStepLUT(&a, &b, K, &eightTable, c);
                    T::ADDenoiseStep_42NOptStepLUT(&b, &a, K, &straightTable, 1);
                } else if (pass == kFarbe) {
                    T::ADDenoiseStep_8NRBOptStepLUT(&a, &b, K, &eightTable, c);
                    T::ADDenoiseStep_42NRBOptStepLUT(&b, &a, K, &straightTable, 1);
                } else {
                    T::ADDenoiseStep_8NGOptStepLUT(&a, &b, K, &eightTable, c);
                    if (pass == kGruen2)
                        T::ADDenoiseStep_42NGOptStep2LUT(&b, &a, K, &straightTable, 1);
                    else
                        T::ADDenoiseStep_42NGOptStep1LUT(&b, &a, K, &straightTable, 1);
                }
                break;
        }
        if (callback) {
            // The count is sent before it is raised, so the last message carries total - 1.
            const int stop = callback(count, total);
            ++count;
            if (stop != 0) throw 1;
        }
    }
}

// Returns 1 with the planes untouched unless all three have samples and the same size, of at least
// 2 x 2, and the parameters are usable.
int ADProcessing001::Denoise(CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3, CountMsgFunktion callback) {
    if (!HatDaten(p1) || !HatDaten(p2) || !HatDaten(p3)) return 1;
    const int rows = p1->rows, columns = p1->columns;
    for (const CI2Matrix* p : {p2, p3})
        if (p->rows != rows || p->columns != columns) return 1;
    if (!Filterbar() || rows < 2 || columns < 2) return 1;
    const int total = GetMaxSendCount(nullptr, nullptr);
    if (callback) callback(0, total);
    // Full planes use work images 4 and 5, half-size planes 0 and 1, and the packed greens 2 and
    // 3.
    TImage& a = work[4];
    TImage& b = work[5];
    a.SetImageParams(static_cast<unsigned>(columns), static_cast<unsigned>(rows), columns, 1, true);
    b.SetImageParams(static_cast<unsigned>(columns), static_cast<unsigned>(rows), columns, 1, true);
    if (Arithmetik() == Modus::Tabelle) Tabellen(1, 1.0, 1.0);
    const bool gleitend = Arithmetik() == Modus::Double;
    const size_t n = static_cast<size_t>(rows) * columns;
    int count = 0;
    for (CI2Matrix* p : {p1, p2, p3}) {
        // Copies the plane in one block, which relies on rows lying back to back in both the
        // matrix and the work image.
        std::memcpy(a.data, p->data, n * sizeof(uint16_t));
        if (gleitend) a.Short2Double();
        Iteriere(a, b, kVoll, callback, count, total);
        // Must precede the copy back, which reads the 16-bit samples and not the floating-point
        // ones.
        if (gleitend) a.Double2Short(Grenze(maxGrey));
        std::memcpy(p->data, a.data, n * sizeof(uint16_t));
    }
    return 0;
}

// Works on whole 2 x 2 cells, so an odd last row or column stays as it is: with 101 columns hw is
// 50 and column 100 is not touched.
int ADProcessing001::DenoiseBayermask(CI2Matrix* mosaic, CountMsgFunktion callback) {
    if (!HatDaten(mosaic)) return 1;
    const int hw = mosaic->columns / 2, hh = mosaic->rows / 2;
    if (!Filterbar() || hw < 2 || hh < 2) return 1;
    // Two colour planes plus either two separate greens or one packed green plane.
    const int total = pixcore::ToInt(int64_t{fourPlane == 1 ? 4 : 3} * Iterationen());
    if (callback) callback(0, total);
    const bool tabelle = Arithmetik() == Modus::Tabelle;
    const bool gleitend = Arithmetik() == Modus::Double;
    // Neighbours in a half-size plane are two mosaic pixels apart; the tables take scale 2.0 here,
    // against 1.0 for full planes.
    if (tabelle) Tabellen(1, 2.0, 2.0);
    const int C = mosaic->columns;
    uint16_t* M = mosaic->data;
    auto at = [&](int row, int column) -> uint16_t& { return M[static_cast<size_t>(row) * C + column]; };
    int count = 0;

    // One half-size plane of the cell position (dr, dc).
    auto halbEbene = [&](int dr, int dc, uint16_t grenze) {
        TImage& a = work[0];
        TImage& b = work[1];
        a.SetImageParams(static_cast<unsigned>(hw), static_cast<unsigned>(hh), hw, 1, true);
        b.SetImageParams(static_cast<unsigned>(hw), static_cast<unsigned>(hh), hw, 1, true);
        // For cell position (1, 0), sample m = 2, k = 3 comes from mosaic row 5, column 6. The
        // loop after filtering uses the same mapping, and since the positions do not overlap, one
        // plane's result never feeds another.
        for (int m = 0; m < hh; ++m)
            for (int k = 0; k < hw; ++k) a.data[static_cast<size_t>(m) * hw + k] = at(2 * m + dr, 2 * k + dc);
        if (gleitend) a.Short2Double();
        Iteriere(a, b, kFarbe, callback, count, total);
        if (gleitend) a.Double2Short(grenze);
        for (int m = 0; m < hh; ++m)
            for (int k = 0; k < hw; ++k) at(2 * m + dr, 2 * k + dc) = a.data[static_cast<size_t>(m) * hw + k];
    };

    const bool diag = greenDiagonal == 1;
    // Cell positions (row, column) of colour planes A and B and greens G1, G2.
    const int pos[4][2] = {{diag ? 1 : 0, 0}, {diag ? 0 : 1, 1}, {0, diag ? 0 : 1}, {1, diag ? 1 : 0}};
    halbEbene(pos[0][0], pos[0][1], Grenze(maxGrey));
    halbEbene(pos[1][0], pos[1][1], Grenze(maxGrey));
    // The greens are filtered here as two independent half-size planes with the colour kernels, so
    // the packing below is not reached.
    if (fourPlane == 1) {
        halbEbene(pos[2][0], pos[2][1], 16383);
        halbEbene(pos[3][0], pos[3][1], 16383);
        return 0;
    }

    // The packed green plane: per cell the green of the left column first.
    const int pw = 2 * hw;
    TImage& a = work[2];
    TImage& b = work[3];
    a.SetImageParams(static_cast<unsigned>(pw), static_cast<unsigned>(hh), pw, 1, true);
    b.SetImageParams(static_cast<unsigned>(pw), static_cast<unsigned>(hh), pw, 1, true);
    const int linksZeile = diag ? 0 : 1;  // row in the cell of the left column's green
    // True packs, false writes back through the same mapping. A green keeps its mosaic column, and
    // each pair of mosaic rows becomes one packed row. For m = 1, k = 2 in the diagonal layout,
    // packed columns 4 and 5 hold mosaic pixels (2,4) and (3,5); in the other layout (3,4) and
    // (2,5).
    auto packe = [&](bool hinein) {
        for (int m = 0; m < hh; ++m)
            for (int k = 0; k < hw; ++k) {
                uint16_t* p = a.data + static_cast<size_t>(m) * pw + 2 * k;
                uint16_t& links = at(2 * m + linksZeile, 2 * k);
                uint16_t& rechts = at(2 * m + 1 - linksZeile, 2 * k + 1);
                if (hinein) {
                    p[0] = links;
                    p[1] = rechts;
                } else {
                    links = p[0];
                    rechts = p[1];
                }
            }
    };
    packe(true);
    // Replaces only the straight table, now at scale 1.0. It has to wait until both colour planes
    // are done, as they still need the 2.0 version.
    if (tabelle) T::InitADLUT(&straightTable, lambda, K, T::TNB4Diagonal, 1, 1.0);
    if (gleitend) a.Short2Double();
    // The kernel variant must fit the packing: kGruen2 where the left column's green is in the
    // upper row of its cell, kGruen1 where it is in the lower.
    Iteriere(a, b, diag ? kGruen2 : kGruen1, callback, count, total);
    if (gleitend) a.Double2Short(Grenze(maxGrey));
    packe(false);
    return 0;
}
