/*
 * Fits chromaticity and intensity of the reference patches separately and joins them in one
 * coefficient matrix. The public fits all lead to Fit, which corrects rgb for the chart, builds
 * one set of terms for the intensity and one for the chromaticity, converts the reference to xYy
 * or xIy and solves with per-patch weights. The matrix is built locally and copied to the caller
 * only after a successful solve; the Lab differences and the white are then computed from it. The
 * numbered classes supply the expansion object that the term builders refill for each patch.
 */
#include "colour/KalibriereKoeffModellChroma.h"

#include "colour/FarbtafelNormierung.h"
#include "colour/KalibrierStatistik.h"
#include "colour/RGBErweiterung.h"
#include "colour/RGBrgbErweiterung.h"
#include "colour/XYZGewichtung.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"

namespace {

constexpr int kPatches = 240;

enum class Art { xYy, xIy };

// Shared loop of both term builders. init fills the expansion for one patch, must set n, and
// returns the expansion's own array, whose contents last only until the next patch.
template <class Init>
void Terme(Sensor_RGBVektor* rgb, RGBErweiterungVektor* out, Init init) {
    out->count = 0;
    for (int k = 0; k < rgb->count; ++k) {
        int n;
        double* werte = init(rgb->GetElement(k), n);
        out->AddRGBErweiterung(n, werte);
    }
}

void TermeRGB(RGBrgbErweiterung000* e, Sensor_RGBVektor* rgb, RGBErweiterungVektor* out) {
    Terme(rgb, out, [e](Sensor_RGB* p, int& n) {
        e->InitVektor_RGB(p);
        n = e->nRGB;
        return e->RGB;
    });
}

// Differs from TermeRGB only in the case of its last letters: this one yields the chromaticity
// terms, the other the intensity terms.
void Termergb(RGBrgbErweiterung000* e, Sensor_RGBVektor* rgb, RGBErweiterungVektor* out) {
    Terme(rgb, out, [e](Sensor_RGB* p, int& n) {
        e->InitVektor_rgb(p);
        n = e->nChrom;
        return e->chrom;
    });
}

int Fit(Art art, bool gewichtet, RGBrgbErweiterung000* e, Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
        int first, int end, DMatrix* C, CIE_LabVektor* dLab) {
    if (rgb->count < kPatches || ref->count < kPatches) return -1;
    CIE_XYZ weissRef;
    // Patch 113 exists here because the count check has passed.
    CCGetWeiss(ref, &weissRef);
    // Has to precede the term builders, which must see the corrected values. It changes the
    // caller's rgb, so a later refusal does not bring the old values back, and a second fit on the
    // same vector starts from corrected ones.
    CC240Kalibrierung2(ref, rgb);
    RGBErweiterungVektor tRGB(kPatches), tChrom(kPatches);
    TermeRGB(e, rgb, &tRGB);
    Termergb(e, rgb, &tChrom);
    XYZGewichtVektor W(kPatches);
    // As wide as the chromaticity terms, although the intensity row is fitted on the terms in
    // tRGB.
    DMatrix neu(3, tChrom.GetRGBLen());
    int r;
    if (art == Art::xYy) {
        CIE_xYyVektor refxYy(kPatches);
        ConvertCIEXYZToCIExYy(ref, &refxYy);
        if (gewichtet)
            CreateGewichtungsvektorLab(&refxYy, &weissRef, &W);
        else
            CreateGewichtungsvektor000(kPatches, &W);
        // Follows the creation of the weights, which would otherwise overwrite the exclusion.
        GewichtungsvektorAusblendung(&W, first, end);
        r = CCKoeffizientenMatrixMitG(&refxYy, &tRGB, &tChrom, &W, &neu);
        if (r < 0) return r;
        // From here on the fit has succeeded; the differences and the white below read the
        // coefficients from C, so it must be filled first.
        C->Init(&neu);
        CCLabDifferenz(ref, &tRGB, &tChrom, &weissRef, C, dLab);
        CCGetWeiss(&tRGB, &tChrom, C, white);
        return 1;
    }
    // The xIy path does not read gewichtet; its weights are uniform in either case.
    CIE_xIyVektor refxIy(kPatches);
    ConvertCIEXYZToCIExIy(ref, &refxIy);
    CreateGewichtungsvektor000(kPatches, &W);
    GewichtungsvektorAusblendung(&W, first, end);
    r = CCKoeffizientenMatrixMitG(&refxIy, &tRGB, &tChrom, &W, &neu);
    if (r < 0) return r;
    C->Init(&neu);
    // Takes rgb and the expansion instead of the finished term vectors, so it depends on rgb still
    // holding the corrected values.
    CCLabDifferenz(ref, rgb, e, &weissRef, C, dLab);
    CCGetWeiss1(rgb, e, C, white);
    return 1;
}

}  // namespace

// Generates the members of a base class; SGGewichtet decides whether SG asks Fit for Lab weights.
// The base neither creates nor frees erweiterung, so a derived constructor must set it before a
// fit or a term builder runs.
#define PIXCORE_CHROMAMODELL_BASIS(Name, Typ, SGGewichtet)                                                         \
    Name::Name() : erweiterung(nullptr) {}                                                                         \
    Name::~Name() = default;                                                                                       \
    int Name::InitErweiterungsVektor_RGB(Sensor_RGBVektor* rgb, RGBErweiterungVektor* out) {                        \
        TermeRGB(erweiterung, rgb, out);                                                                           \
        return 1;                                                                                                  \
    }                                                                                                              \
    int Name::InitErweiterungsVektor_rgb(Sensor_RGBVektor* rgb, RGBErweiterungVektor* out) {                        \
        Termergb(erweiterung, rgb, out);                                                                           \
        return 1;                                                                                                  \
    }                                                                                                              \
    int Name::KalibriereKoeffModell_SU(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, int first,       \
                                       int end, DMatrix* C, CIE_LabVektor* dLab) {                                 \
        return Fit(Typ, false, erweiterung, rgb, ref, white, first, end, C, dLab);                                 \
    }                                                                                                              \
    int Name::KalibriereKoeffModell_SG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white, int first,       \
                                       int end, DMatrix* C, CIE_LabVektor* dLab) {                                 \
        return Fit(Typ, SGGewichtet, erweiterung, rgb, ref, white, first, end, C, dLab);                           \
    }

// The xIy models' SG runs the uniform weights of SU.
PIXCORE_CHROMAMODELL_BASIS(KalibriereKoeffModellxYy000, Art::xYy, true)
PIXCORE_CHROMAMODELL_BASIS(KalibriereKoeffModellxIy000, Art::xIy, false)
#undef PIXCORE_CHROMAMODELL_BASIS

#define PIXCORE_CHROMAMODELL(Name, Nummer)                                        \
    Name::Name() { erweiterung = new RGBrgbErweiterung##Nummer(); }               \
    Name::~Name() { delete erweiterung; }

PIXCORE_CHROMAMODELL(KalibriereKoeffModellxYy001, 001)
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxYy002, 002)
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxYy003, 003)
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxIy001, 001)
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxIy002, 002)
PIXCORE_CHROMAMODELL(KalibriereKoeffModellxIy003, 003)
#undef PIXCORE_CHROMAMODELL
