/*
 * Keeps the settings of the automatic white balance between calls and runs it on request. Each run
 * builds a fresh processing object from the stored matrix, whites and parameters, so a changed
 * setting takes effect with the next call and nothing carries over from an earlier run. Arguments
 * are checked here, and allocation failures become error codes.
 */
#include "pixcore/PavetAWBInterface.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "colour/FarbHilfen.h"
#include "colour/PVAWBProcessing000.h"

namespace {

// Has to agree with the processing code, which puts neutral at cell (500, 500).
constexpr int kHistogrammKante = 1000;

bool HistogrammBrauchbar(const CI2Matrix* h) { return h && h->rows > 0 && h->columns > 0 && h->data; }

}  // namespace

PavetAWBInterface::~PavetAWBInterface() = default;

// A histogram that cannot be allocated throws, and CreatePavetAWBInterface turns that into a null
// pointer.
PavetAWBInterface1::PavetAWBInterface1() : farbMatrix(3, 3) {
    EinheitsMatrix(&farbMatrix, 3);
    if (histogramm.Create(kHistogrammKante, kHistogrammKante) != 0) throw std::bad_alloc();
}

PavetAWBInterface1::~PavetAWBInterface1() { histogramm.Clear(); }

int PavetAWBInterface1::GetVersion(int* major, int* minor, int* patch) {
    if (major) *major = 1;
    if (minor) *minor = 0;
    if (patch) *patch = 6;
    return 0;
}

int PavetAWBInterface1::GetLastError() { return 0; }

int PavetAWBInterface1::SetFarbMatrix(double* m9) {
    if (!m9) return kAwbFehlerArgument;
    // farbMatrix stays 3 x 3 for the object's whole life, so exactly nine values are copied.
    std::memcpy(farbMatrix.data, m9, 9 * sizeof(double));
    return 0;
}

int PavetAWBInterface1::GetFarbMatrix(double* m9) {
    if (!m9) return kAwbFehlerArgument;
    std::memcpy(m9, farbMatrix.data, 9 * sizeof(double));
    return 0;
}

int PavetAWBInterface1::SetGwMax(int gw) {
    gwMax = gw;
    return 0;
}

int PavetAWBInterface1::GetGwMax(int* gw) {
    if (!gw) return kAwbFehlerArgument;
    *gw = gwMax;
    return 0;
}

int PavetAWBInterface1::SetReferenzWeissA(double* rgb) {
    if (!rgb) return kAwbFehlerArgument;
    std::copy(rgb, rgb + 3, weissA);
    return 0;
}

int PavetAWBInterface1::GetReferenzWeissA(double* rgb) {
    if (!rgb) return kAwbFehlerArgument;
    std::copy(weissA, weissA + 3, rgb);
    return 0;
}

int PavetAWBInterface1::SetReferenzWeissB(double* rgb) {
    if (!rgb) return kAwbFehlerArgument;
    std::copy(rgb, rgb + 3, weissB);
    return 0;
}

int PavetAWBInterface1::GetReferenzWeissB(double* rgb) {
    if (!rgb) return kAwbFehlerArgument;
    std::copy(weissB, weissB + 3, rgb);
    return 0;
}

// The positions in both arrays are the contract with GetParameter. The values are taken without a
// range check, and a null array leaves all of them unchanged.
int PavetAWBInterface1::SetParameter(int* ints3, double* doubles4) {
    if (!ints3 || !doubles4) return kAwbFehlerArgument;
    gwMax = ints3[0];
    grenzeOben = ints3[1];
    levelProzent = ints3[2];
    abFaktor = doubles4[0];
    zweiterFaktor = doubles4[1];
    prozentOben = doubles4[2];
    zielHelligkeit = doubles4[3];
    return 0;
}

int PavetAWBInterface1::GetParameter(int* ints3, double* doubles4) {
    if (!ints3 || !doubles4) return kAwbFehlerArgument;
    ints3[0] = gwMax;
    ints3[1] = grenzeOben;
    ints3[2] = levelProzent;
    doubles4[0] = abFaktor;
    doubles4[1] = zweiterFaktor;
    doubles4[2] = prozentOben;
    doubles4[3] = zielHelligkeit;
    return 0;
}

// The division truncates: 4095 at 95 percent gives 389025 / 100 = 3890.
int PavetAWBInterface1::Level() const {
    // 64 bits: a large grey value times a large percentage passes 2^31.
    const int64_t l = static_cast<int64_t>(gwMax) * levelProzent / 100;
    return pixcore::ToInt(l);
}

// Shared by both picture entry points. The qualities are set to 0 once the arguments are accepted,
// so a failing run reports 0 for both, while white is written only after success. Without mitZiel
// the processing object keeps its own default target lightness.
int PavetAWBInterface1::Lauf(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CI2Matrix* histogram, bool mitZiel,
                             double* column, double* row, double* white, int* quality1, int* quality2) {
    if (!white || !quality1 || !quality2) return kAwbFehlerArgument;
    if (!farbe::GleicheEbenen(red, green, blue) || !HistogrammBrauchbar(histogram)) return kAwbFehlerArgument;
    *quality1 = 0;
    *quality2 = 0;
    try {
        PVAWBProcessing000 lauf(Level(), &farbMatrix);
        lauf.abFaktor = abFaktor;
        lauf.grenzeOben = grenzeOben;
        lauf.prozentOben = prozentOben;
        if (mitZiel) lauf.zielHelligkeit = zielHelligkeit;
        // Places the reference points using abFaktor, so the factor must be set before this call.
        lauf.SetReferenzWeissAB(weissB, weissA);
        const int res = lauf.BerechneAWB2(red, green, blue, histogram, column, row);
        if (res != 0) return res;
        double weiss[3];
        lauf.GetAWBErgebnis(weiss, quality1, quality2);
        std::copy(weiss, weiss + 3, white);
    } catch (const std::bad_alloc&) {
        return kAwbFehlerSpeicher;
    }
    return 0;
}

// Uses the object's own histogram, so two calls on the same object must not overlap. The first
// argument is ignored.
int PavetAWBInterface1::AWBAusBild(int, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, double* white,
                                   int* quality1, int* quality2) {
    return Lauf(red, green, blue, &histogramm, true, nullptr, nullptr, white, quality1, quality2);
}

// Fills and marks the caller's histogram and ignores the stored target lightness. Column and row
// are those of the centroid before its projection.
int PavetAWBInterface1::AWBAusBildMitHistogramm(int, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                                CI2Matrix* histogram, double* column, double* row, double* white,
                                                int* quality1, int* quality2) {
    if (!column || !row) return kAwbFehlerArgument;
    return Lauf(red, green, blue, histogram, false, column, row, white, quality1, quality2);
}

// Evaluates no picture: it converts one colour to its histogram position and marks that place with
// the given value. The same references and chroma factor as in a run are used, so the mark fits a
// histogram made with unchanged settings.
int PavetAWBInterface1::AWBAusBild2(int, CI2Matrix* histogram, double* rgb, double* x, double* z, int value) {
    if (!HistogrammBrauchbar(histogram) || !rgb || !x || !z) return kAwbFehlerArgument;
    try {
        PVAWBProcessing000 lauf(Level(), &farbMatrix);
        lauf.abFaktor = abFaktor;
        lauf.grenzeOben = grenzeOben;
        lauf.prozentOben = prozentOben;
        lauf.SetReferenzWeissAB(weissB, weissA);
        double punkt[3];
        lauf.RGBZuHistogrammPunkt(rgb, punkt);
        *x = punkt[0];
        *z = punkt[2];
        lauf.MarkiereQuadrat(histogram, punkt, value);
    } catch (const std::bad_alloc&) {
        return kAwbFehlerSpeicher;
    }
    return 0;
}

PavetAWBInterface* CreatePavetAWBInterface() {
    try {
        return new PavetAWBInterface1();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
