/*
 * Fits a 3 x n matrix that takes the term vectors of measured RGB patches to their reference XYZ.
 * Each public fit packs its mask or range into an Ausschluss and hands it to Gewichtet, which
 * gives excluded patches weight 0, or to Linearisiert, which removes them from the lists. Both
 * check the input, expand the patches through erweiterung, fit into a local matrix and let
 * Abschluss write the results. As the outputs are written only there, a refused fit leaves them
 * alone. The numbered classes supply the erweiterung that the base leaves null.
 */
#include "colour/KalibriereKoeffModell.h"

#include "colour/FarbVektorFunktionen.h"
#include "colour/KalibrierKernel.h"
#include "colour/KalibrierStatistik.h"
#include "colour/RGBErweiterung.h"
#include "colour/XYZGewichtung.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"

struct KalibriereKoeffModell000::Ausschluss {
    IVektor* mask;  // null: the range
    int first;
    int end;

    void Gewichte(XYZGewichtVektor* W) const {
        if (mask)
            GewichtungsvektorAusblendung(W, mask);
        else
            GewichtungsvektorAusblendung(W, first, end);  // a refused range excludes nothing
    }
    // Has to be applied to rgb and ref with the same exclusion, so that entry k of one shortened
    // list still belongs to entry k of the other.
    void Patches(FarbTripelVektor* in, FarbTripelVektor* out) const {
        if (mask)
            RGBBereichsAusblendung(in, out, mask);
        else
            RGBBereichsAusblendung(in, out, first, end);
    }
};

namespace {

// The results of a fit: the mask forms take the Lab differences against the
// fitted white, the range forms against the reference white; then written
// out together.
void Abschluss(bool maske, int weissIndex, CIE_XYZVektor* ref, RGBErweiterungVektor* terme, CIE_XYZ weissRef,
               DMatrix& C, DMatrix* coeff, CIE_XYZ* white, CIE_LabVektor* dLab) {
    CIE_LabVektor d(ref->count);
    CIE_XYZ weiss;
    // The fitted white must be known before the Lab differences are taken, since the mask forms
    // measure against it.
    CCGetWeiss(weissIndex, terme, &C, &weiss);
    CCLabDifferenz(ref, terme, maske ? &weiss : &weissRef, &C, &d);
    coeff->Init(&C);
    *white = weiss;
    // Emptying the vector first makes the new differences replace those of an earlier fit instead
    // of following them.
    dLab->count = 0;
    for (int k = 0; k < d.count; ++k) {
        const CIE_Lab* e = d.GetElement(k);
        dLab->AddLab(e->p1, e->p2, e->p3);
    }
}

}  // namespace

// A derived constructor has to set erweiterung before a fit runs, because
// InitRGBErweiterungsVektor uses it without a null check.
KalibriereKoeffModell000::KalibriereKoeffModell000() : WeissIndex(kCCWeissIndex), erweiterung(nullptr) {}

// Does not free erweiterung: the derived class that created it deletes it in its own destructor,
// which runs before this one.
KalibriereKoeffModell000::~KalibriereKoeffModell000() = default;

// The single erweiterung object is refilled for each patch and handed on at once. It is shared
// working state, so two threads must not run fits on the same model.
int KalibriereKoeffModell000::InitRGBErweiterungsVektor(Sensor_RGBVektor* rgb, RGBErweiterungVektor* out) {
    out->count = 0;
    for (int k = 0; k < rgb->count; ++k) {
        erweiterung->InitVektor(rgb->GetElement(k));
        out->AddRGBErweiterung(erweiterung);
    }
    return 1;
}

int KalibriereKoeffModell000::Gewichtet(Art art, Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                        const Ausschluss& aus, DMatrix* coeff, CIE_LabVektor* dLab) {
    const int N = ref->count;
    if (rgb->count != N) return kModellAnzahlVerschieden;
    // With the default index 113 a chart needs at least 114 patches; 113 patches have the indices
    // 0 to 112 and are refused.
    if (WeissIndex < 0 || WeissIndex >= N) return kModellWeissAusserhalb;
    CIE_XYZ weissRef;
    CCGetWeiss(WeissIndex, ref, &weissRef);
    RGBErweiterungVektor terme(N);
    InitRGBErweiterungsVektor(rgb, &terme);
    XYZGewichtVektor W(N);
    if (art == Art::SU)
        CreateGewichtungsvektor000(N, &W);
    else
        CreateGewichtungsvektorLab(ref, &weissRef, &W);
    // Comes after the weights are created, because creating them fills the whole vector and would
    // undo the exclusion.
    aus.Gewichte(&W);
    DMatrix C(3, terme.GetRGBLen());
    int r = CCKoeffizientenMatrixMitG(ref, &terme, &W, &C);
    if (r < 0) return r;

    if (art == Art::SGG) {
        CIE_LabVektor d(N);
        // A copy, taken while white still holds the caller's value; Abschluss overwrites it later.
        // The range form ignores the incoming white and uses the reference white.
        CIE_XYZ erstesWeiss = aus.mask ? *white : weissRef;
        CCLabDifferenz(ref, &terme, &erstesWeiss, &C, &d);
        MultipliziereGewichtungsvektor003(&W, &d, 10);
        // Excluded again after the reweighting, so that these patches stay out of the second fit
        // whatever their Lab error was.
        aus.Gewichte(&W);
        C.Create(3, terme.GetRGBLen());
        // The first fit served only to find the errors. If this second one refuses, the first
        // result is dropped too and the caller's outputs stay as they were.
        r = CCKoeffizientenMatrixMitG(ref, &terme, &W, &C);
        if (r < 0) return r;
    }

    Abschluss(aus.mask != nullptr, WeissIndex, ref, &terme, weissRef, C, coeff, white, dLab);
    return 1;
}

int KalibriereKoeffModell000::Linearisiert(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                           const Ausschluss& aus, DMatrix* coeff, CIE_LabVektor* dLab) {
    const int N = ref->count;
    if (rgb->count != N) return kModellAnzahlVerschieden;
    if (WeissIndex < 0 || WeissIndex >= N) return kModellWeissAusserhalb;
    CIE_XYZ weissRef;
    CCGetWeiss(WeissIndex, ref, &weissRef);
    Sensor_RGBVektor rgbR(N);
    CIE_XYZVektor refR(N);
    aus.Patches(rgb, &rgbR);
    aus.Patches(ref, &refR);
    // termeR feeds the fit, while terme covers all patches for Abschluss, so the excluded ones
    // also get a Lab difference.
    RGBErweiterungVektor terme(N), termeR(N);
    InitRGBErweiterungsVektor(rgb, &terme);
    InitRGBErweiterungsVektor(&rgbR, &termeR);
    // Read from the full list, which the WeissIndex check has shown to hold at least one patch;
    // termeR may be empty. With 10 terms and 9 remaining patches the next line refuses.
    const int n = terme.GetRGBLen();
    if (termeR.count < n) return kCCZuWenigPatches;
    DMatrix C(3, n);
    const int r = CCKoeffizientenMatrix_Krl(&refR, &termeR, &weissRef, &C);
    if (r < 0) return r;

    Abschluss(aus.mask != nullptr, WeissIndex, ref, &terme, weissRef, C, coeff, white, dLab);
    return 1;
}

// A null mask turns into the empty range 0 to 0. The fit then excludes nothing and behaves as a
// range form, with its Lab differences against the reference white.
int KalibriereKoeffModell000::KalibriereKoeffModell_SU(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                                       IVektor* mask, DMatrix* coeff, CIE_LabVektor* dLab) {
    return Gewichtet(Art::SU, rgb, ref, white, {mask, 0, 0}, coeff, dLab);
}
int KalibriereKoeffModell000::KalibriereKoeffModell_SU(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                                       int first, int end, DMatrix* coeff, CIE_LabVektor* dLab) {
    return Gewichtet(Art::SU, rgb, ref, white, {nullptr, first, end}, coeff, dLab);
}
int KalibriereKoeffModell000::KalibriereKoeffModell_SG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                                       IVektor* mask, DMatrix* coeff, CIE_LabVektor* dLab) {
    return Gewichtet(Art::SG, rgb, ref, white, {mask, 0, 0}, coeff, dLab);
}
int KalibriereKoeffModell000::KalibriereKoeffModell_SG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                                       int first, int end, DMatrix* coeff, CIE_LabVektor* dLab) {
    return Gewichtet(Art::SG, rgb, ref, white, {nullptr, first, end}, coeff, dLab);
}
int KalibriereKoeffModell000::KalibriereKoeffModell_SGG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                                        IVektor* mask, DMatrix* coeff, CIE_LabVektor* dLab) {
    return Gewichtet(Art::SGG, rgb, ref, white, {mask, 0, 0}, coeff, dLab);
}
int KalibriereKoeffModell000::KalibriereKoeffModell_SGG(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                                        int first, int end, DMatrix* coeff, CIE_LabVektor* dLab) {
    return Gewichtet(Art::SGG, rgb, ref, white, {nullptr, first, end}, coeff, dLab);
}
int KalibriereKoeffModell000::KalibriereKoeffModell_K(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                                      IVektor* mask, DMatrix* coeff, CIE_LabVektor* dLab) {
    return Linearisiert(rgb, ref, white, {mask, 0, 0}, coeff, dLab);
}
int KalibriereKoeffModell000::KalibriereKoeffModell_K(Sensor_RGBVektor* rgb, CIE_XYZVektor* ref, CIE_XYZ* white,
                                                      int first, int end, DMatrix* coeff, CIE_LabVektor* dLab) {
    return Linearisiert(rgb, ref, white, {nullptr, first, end}, coeff, dLab);
}

// Pairs each model with the expansion of the same number and ties their lifetimes together. The
// number is pasted into the class names, so its leading zeros are needed.
#define PIXCORE_KOEFFMODELL(Nummer)                                                       \
    KalibriereKoeffModell##Nummer::KalibriereKoeffModell##Nummer() {                      \
        erweiterung = new RGBErweiterung##Nummer();                                       \
    }                                                                                     \
    KalibriereKoeffModell##Nummer::~KalibriereKoeffModell##Nummer() { delete erweiterung; }

PIXCORE_KOEFFMODELL(002)
PIXCORE_KOEFFMODELL(003)
PIXCORE_KOEFFMODELL(004)
PIXCORE_KOEFFMODELL(005)
PIXCORE_KOEFFMODELL(006)
PIXCORE_KOEFFMODELL(007)
PIXCORE_KOEFFMODELL(008)
PIXCORE_KOEFFMODELL(009)
PIXCORE_KOEFFMODELL(010)
PIXCORE_KOEFFMODELL(011)
PIXCORE_KOEFFMODELL(012)
PIXCORE_KOEFFMODELL(013)
PIXCORE_KOEFFMODELL(014)
PIXCORE_KOEFFMODELL(015)
