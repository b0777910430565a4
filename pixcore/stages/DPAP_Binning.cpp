/*
 * Bins a raw frame into one or three planes and desmears raw frames, with the pixel work done by
 * the interpolation facade. The stage keeps its parameters in members and pushes them on every
 * run, so the members win over values set in the facade directly; a pull takes the facade's values
 * over instead. Binning and smear have separate parameter blocks but share binningPrm[0] and the
 * matrix raw.
 */
#include "pixcore/DPAP_Binning.h"

#include "pixcore/PavetInterpolationsInterface.h"

#include "stages/StufenRahmen.h"

#include <cstring>

namespace {

enum {
    kBinningInterpolation = 5004,
    kBinningErzeugen = 5002,
    kDesmear = 13003,
    kDesmearKodak = 13002
};

// The camera core's phase code 1 to 4 as the facade's red-phase word (red
// column parity in bit 0, row parity in bit 1); -1 for any other code.
int RotPhase(int code) {
    // Code 1 gives word 1 (odd column, even row), code 2 gives 0, code 3 gives 2 (even column, odd
    // row) and code 4 gives 3. The range test ahead of the lookup keeps code 0 from reading
    // kWort[-1].
    static const int kWort[4] = {1, 0, 2, 3};
    return code >= 1 && code <= 4 ? kWort[code - 1] : -1;
}

}  // namespace

DPAP_Binning::DPAP_Binning(PavetInterpolationsInterface* given)
    : DPAP_Interface(given), binningPrm{7, 1, 1, 1, 2, 1}, binningDefectValue(0), smearPrm{0.0, 257.0, 27.44} {}

DPAP_Binning::~DPAP_Binning() = default;
DPAP_Binning::DPAP_Binning(const DPAP_Binning& other) = default;
DPAP_Binning& DPAP_Binning::operator=(const DPAP_Binning& other) = default;

// ---- parameters ----

int DPAP_Binning::UpdateParameterToInterface() {
    return stufen::Lauf(facade, [&] {
        // The array is copied as one piece, so the order of binningPrm has to match the start of
        // the block; the pull relies on the same layout.
        stufen::AendereBlock(facade, ID_BINNING_INTERPOLATION_PRM,
                             [&](int* ints, double*) { std::memcpy(ints, binningPrm, sizeof binningPrm); });
        // The member carries the address of a defect map as a plain value; the initial 0 is passed
        // as a null pointer. The map has to outlive its use by the facade, and the pull does not
        // read it back.
        facade->SetBinningBlemishPixel(reinterpret_cast<CBlemishPixel2*>(binningDefectValue));
        SchreibeAllgemein();
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_Binning::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        stufen::LeseBlock(facade, ID_BINNING_INTERPOLATION_PRM,
                          [&](const int* ints, const double*) { std::memcpy(binningPrm, ints, sizeof binningPrm); });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_Binning::UpdateParameterSmearToInterface() {
    return stufen::Lauf(facade, [&] {
        stufen::AendereBlock(facade, PVI_ID_DESMEAR, [&](int* ints, double* doubles) {
            ints[0] = binningPrm[0];
            std::memcpy(doubles, smearPrm, sizeof smearPrm);
        });
        SchreibeAllgemein();
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_Binning::UpdateParameterSmearFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        stufen::LeseBlock(facade, PVI_ID_DESMEAR, [&](const int* ints, const double* doubles) {
            // The smear pull changes a binning parameter as well: if the smear block holds 3,
            // binningPrm[0] goes from its initial 7 to 3, and the next Interpolate pushes 3 into
            // the binning block.
            binningPrm[0] = ints[0];
            std::memcpy(smearPrm, doubles, sizeof smearPrm);
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

// ---- binding only ----

int DPAP_Binning::ParameterConversion(int width, int height, uint16_t* rawData, int outWidth, int outHeight,
                                      uint16_t* p1, uint16_t* p2, uint16_t* p3) {
    stufen::Binde(raw, width, height, rawData);
    stufen::Binde(plane1, outWidth, outHeight, p1);
    stufen::Binde(plane2, outWidth, outHeight, p2);
    stufen::Binde(plane3, outWidth, outHeight, p3);
    return DPAP_ERFOLG;
}

int DPAP_Binning::ParameterConversion(int width, int height, uint16_t* rawData, int outWidth, int outHeight,
                                      uint16_t* p1) {
    // Only plane1 is bound; plane2 and plane3 keep what an earlier run gave them, and Create does
    // not pass them on.
    stufen::Binde(raw, width, height, rawData);
    stufen::Binde(plane1, outWidth, outHeight, p1);
    return DPAP_ERFOLG;
}

int DPAP_Binning::ParameterConversionSmear(int width, int height, uint16_t* rawData) {
    stufen::Binde(raw, width, height, rawData);
    return DPAP_ERFOLG;
}

// ---- runs ----

int DPAP_Binning::Interpolate(int width, int height, int bayerPhase, uint16_t* rawData, int outWidth,
                              int outHeight, uint16_t* p1, uint16_t* p2, uint16_t* p3) {
    return stufen::Lauf(facade, [&] {
        const int phase = RotPhase(bayerPhase);
        // A bad phase code ends the run before anything is bound or pushed. The cast gives the
        // returns of the lambda one common type, which its deduced return type needs.
        if (phase < 0) return static_cast<int>(PVI_FEHLER_GROESSE);
        ParameterConversion(width, height, rawData, outWidth, outHeight, p1, p2, p3);
        // The push opens a second Lauf inside this one, so Lauf has to allow nesting. Its result
        // is not looked at.
        UpdateParameterToInterface();
        return facade->BinningInterpolation(kBinningInterpolation, phase, &raw, &plane1, &plane2, &plane3);
    });
}

int DPAP_Binning::InterpolateWithoutSubsampling(int width, int height, int bayerPhase, uint16_t* rawData,
                                                int outWidth, int outHeight, uint16_t* p1, uint16_t* p2,
                                                uint16_t* p3) {
    return stufen::Lauf(facade, [&] {
        const int phase = RotPhase(bayerPhase);
        if (phase < 0) return static_cast<int>(PVI_FEHLER_GROESSE);
        ParameterConversion(width, height, rawData, outWidth, outHeight, p1, p2, p3);
        UpdateParameterToInterface();
        return facade->BinningInterpolationOhneUnterabtastung(kBinningInterpolation, phase, &raw, &plane1, &plane2,
                                                             &plane3);
    });
}

int DPAP_Binning::Create(int width, int height, uint16_t* rawData, int outWidth, int outHeight, uint16_t* p1) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, rawData, outWidth, outHeight, p1);
        UpdateParameterToInterface();
        return facade->CreateBinning(kBinningErzeugen, &raw, &plane1);
    });
}

// The smear corrections push before they bind.
int DPAP_Binning::DesmearPur(int width, int height, uint16_t* rawData) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterSmearToInterface();
        ParameterConversionSmear(width, height, rawData);
        return facade->DesmearPur(kDesmear, &raw);
    });
}

int DPAP_Binning::Desmear(int width, int height, uint16_t* rawData) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterSmearToInterface();
        ParameterConversionSmear(width, height, rawData);
        return facade->Desmear(kDesmear, &raw);
    });
}

// The two Kodak variants differ from the pair above only in the facade method and the number
// passed to it; push and binding are the same.
int DPAP_Binning::DesmearPurKodak(int width, int height, uint16_t* rawData) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterSmearToInterface();
        ParameterConversionSmear(width, height, rawData);
        return facade->DesmearPurKodak(kDesmearKodak, &raw);
    });
}

int DPAP_Binning::DesmearKodak(int width, int height, uint16_t* rawData) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterSmearToInterface();
        ParameterConversionSmear(width, height, rawData);
        return facade->DesmearKodak(kDesmearKodak, &raw);
    });
}
