/*
 * Runs sharpening, dark-value colour noise filtering, RGB dynamics, destitching and preview
 * sampling through the same kind of facade. The first four keep members that can be written to a
 * parameter block and read back, and their runs bind the caller's buffers before calling the
 * facade. Sharpening has separate outputs; the noise, dynamics and destitching steps hand over one
 * set of matrices for both input and result. DPAP_Preview instead spreads its work over several
 * calls that share the sampled and filtered matrices: SetFilterRGBMatrixes, RGBAbtastung, a
 * Filterung call, then the matching Abtastung call.
 */
#include "pixcore/DPAP_FilterStages.h"

#include "pixcore/PavetInterpolationsInterface.h"

#include "stages/StufenEbenen.h"
#include "stages/StufenRahmen.h"

#include <cstring>

namespace {

// Block 11001 place of each sharpening member.
constexpr int kSchaerfeInt[10] = {0, 5, 6, 7, 8, 9, 1, 2, 3, 4};

// kAbtastung and its two variants are chosen by samplingKind, kFilterAus and kFilterAn by the
// filter switches, and kVorschauAbtastung serves both preview and thumbnail.
enum {
    kAbtastung = 17002,
    kAbtastungArt1 = 17003,
    kAbtastungArt2 = 17004,
    kFilterAus = 17011,
    kFilterAn = 17012,
    kVorschauAbtastung = 17031
};

}  // namespace

// ---- sharpening ----

DPAP_SharpeningFilter::DPAP_SharpeningFilter(PavetInterpolationsInterface* given)
    : DPAP_Interface(given), algorithmId(11013), sharpeningPrm{1, 0, 0, 1, 1, 1, 1, 0, 1, 1} {}

DPAP_SharpeningFilter::~DPAP_SharpeningFilter() = default;
DPAP_SharpeningFilter::DPAP_SharpeningFilter(const DPAP_SharpeningFilter& other) = default;
DPAP_SharpeningFilter& DPAP_SharpeningFilter::operator=(const DPAP_SharpeningFilter& other) = default;

int DPAP_SharpeningFilter::UpdateParameterToInterface() {
    return stufen::Lauf(facade, [&] {
        stufen::AendereBlock(facade, ID_SCHAERFEFILTER_PRM, [&](int* ints, double*) {
            // Member order differs from block order, so the table gives the slot for member k:
            // sharpeningPrm[1] goes to ints[5] and sharpeningPrm[6] to ints[1]. The table holds 0
            // to 9 once each, so all ten slots are filled and none is written twice.
            for (int k = 0; k < 10; ++k) ints[kSchaerfeInt[k]] = sharpeningPrm[k];
        });
        SchreibeAllgemein();
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_SharpeningFilter::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        stufen::LeseBlock(facade, ID_SCHAERFEFILTER_PRM, [&](const int* ints, const double*) {
            // Uses the same table with the sides swapped, which undoes the write exactly: ints[5]
            // returns to sharpeningPrm[1]. Both loops must keep sharing one table.
            for (int k = 0; k < 10; ++k) sharpeningPrm[k] = ints[kSchaerfeInt[k]];
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_SharpeningFilter::ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                               CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::BindeDrei(in1, in2, in3, width, height, i1, i2, i3);
    stufen::BindeDreiAusgabe(out1, out2, out3, stufen::UebernimmBereich(given, region), width, height, o1, o2, o3);
    return DPAP_ERFOLG;
}

// Takes the algorithm from algorithmId, 11013 unless changed. The overload below accepts another
// number for one run and leaves algorithmId as it is.
int DPAP_SharpeningFilter::SharpeningFilter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                            CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return SharpeningFilter(algorithmId, width, height, i1, i2, i3, given, o1, o2, o3);
}

int DPAP_SharpeningFilter::SharpeningFilter(int algorithm, int width, int height, uint16_t* i1, uint16_t* i2,
                                            uint16_t* i3, CBereich_Offset* given, uint16_t* o1, uint16_t* o2,
                                            uint16_t* o3) {
    return stufen::Lauf(facade, [&] {
        // Parameters and buffers both have to be in place before SchaerfeFilter, because the call
        // names the algorithm and the matrices but not the sharpening values.
        UpdateParameterToInterface();
        ParameterConversion(width, height, i1, i2, i3, given, o1, o2, o3);
        return facade->SchaerfeFilter(algorithm, given ? &region : nullptr, &in1, &in2, &in3, &out1, &out2, &out3);
    });
}

// ---- colour noise of dark values ----

DPAP_ColorNoiseDeepValueFilter::DPAP_ColorNoiseDeepValueFilter(PavetInterpolationsInterface* given)
    : DPAP_Interface(given),
      algorithmId(12009),
      deepPrm0(10.0),
      deepPrm1(10.0),
      deepPrm2(10.0),
      deepLimit(2.0),
      deepRatio(1.0) {}

DPAP_ColorNoiseDeepValueFilter::~DPAP_ColorNoiseDeepValueFilter() = default;
DPAP_ColorNoiseDeepValueFilter::DPAP_ColorNoiseDeepValueFilter(const DPAP_ColorNoiseDeepValueFilter& other) =
    default;
DPAP_ColorNoiseDeepValueFilter& DPAP_ColorNoiseDeepValueFilter::operator=(
    const DPAP_ColorNoiseDeepValueFilter& other) = default;

int DPAP_ColorNoiseDeepValueFilter::UpdateParameterToInterface() {
    return stufen::Lauf(facade, [&] {
        stufen::AendereBlock(facade, PVI_ID_FARBRAUSCHEN, [&](int*, double* doubles) {
            doubles[0] = deepPrm0;
            doubles[1] = deepPrm1;
            doubles[2] = deepPrm2;
            doubles[4] = deepLimit;
            // Slot 8 holds a product, not the ratio itself. With the defaults it is 1.0 * 2.0 =
            // 2.0; with deepRatio 1.5 it would be 3.0. Changing deepLimit therefore shifts this
            // slot as well, while slots 3, 5, 6 and 7 are not assigned here.
            doubles[8] = deepRatio * deepLimit;
        });
        SchreibeAllgemein();
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_ColorNoiseDeepValueFilter::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        stufen::LeseBlock(facade, PVI_ID_FARBRAUSCHEN, [&](const int*, const double* doubles) {
            deepPrm0 = doubles[0];
            deepPrm1 = doubles[1];
            deepPrm2 = doubles[2];
            deepLimit = doubles[4];
            // Recovers the ratio from the stored product: 3.0 in slot 8 and 2.0 in slot 4 give
            // 1.5. A limit of zero or below cannot be divided out, so the ratio becomes 1.0, and a
            // different ratio set before does not survive a write and read with such a limit.
            deepRatio = doubles[4] > 0.0 ? doubles[8] / doubles[4] : 1.0;
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

// There are no output planes to fit to the region, so the result of UebernimmBereich is not used
// here; the call is made for the region member it fills.
int DPAP_ColorNoiseDeepValueFilter::ParameterConversion(int width, int height, uint16_t* p1, uint16_t* p2,
                                                        uint16_t* p3, CBereich_Offset* given) {
    stufen::BindeDrei(plane1, plane2, plane3, width, height, p1, p2, p3);
    stufen::UebernimmBereich(given, region);
    return DPAP_ERFOLG;
}

int DPAP_ColorNoiseDeepValueFilter::ColorNoiseDeepValueFilter(int width, int height, uint16_t* p1, uint16_t* p2,
                                                              uint16_t* p3, CBereich_Offset* given) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterToInterface();
        ParameterConversion(width, height, p1, p2, p3, given);
        // The three planes are the only images passed, so the caller's input has to be copied
        // beforehand if it is still needed. A null given is passed on as a null region.
        return facade->FarbRauschTiefenwertFilter(algorithmId, given ? &region : nullptr, &plane1, &plane2,
                                                  &plane3);
    });
}

// ---- RGB dynamics ----

DPAP_RGBDynamicAdaption::DPAP_RGBDynamicAdaption(PavetInterpolationsInterface* given)
    : DPAP_Interface(given), algorithmId(14003), dynamicsPrm{0.125, 0.5, 0.2989, 0.5866, 0.1145} {}

DPAP_RGBDynamicAdaption::~DPAP_RGBDynamicAdaption() = default;
DPAP_RGBDynamicAdaption::DPAP_RGBDynamicAdaption(const DPAP_RGBDynamicAdaption& other) = default;
DPAP_RGBDynamicAdaption& DPAP_RGBDynamicAdaption::operator=(const DPAP_RGBDynamicAdaption& other) = default;

int DPAP_RGBDynamicAdaption::UpdateParameterToInterface() {
    return stufen::Lauf(facade, [&] {
        // sizeof gives the size of the whole array because dynamicsPrm is an array member, not a
        // pointer. Its element order is the block layout: by default 0.125 and 0.5 come first,
        // then 0.2989, 0.5866 and 0.1145, which add up to 1.0.
        stufen::AendereBlock(facade, PVI_ID_RGB_DYNAMIK,
                             [&](int*, double* doubles) { std::memcpy(doubles, dynamicsPrm, sizeof dynamicsPrm); });
        SchreibeAllgemein();
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_RGBDynamicAdaption::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        stufen::LeseBlock(facade, PVI_ID_RGB_DYNAMIK, [&](const int*, const double* doubles) {
            std::memcpy(dynamicsPrm, doubles, sizeof dynamicsPrm);
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_RGBDynamicAdaption::ParameterConversion(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3) {
    stufen::BindeDrei(plane1, plane2, plane3, width, height, p1, p2, p3);
    return DPAP_ERFOLG;
}

// level travels as a call argument and is not kept in a member or in the block, so it has to be
// given again for the next run.
int DPAP_RGBDynamicAdaption::RGBDynamicAdaption(int width, int height, int level, uint16_t* p1, uint16_t* p2,
                                                uint16_t* p3) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterToInterface();
        ParameterConversion(width, height, p1, p2, p3);
        return facade->RGBDynamikanpassung(algorithmId, level, &plane1, &plane2, &plane3);
    });
}

// Skips UpdateParameterToInterface, so the facade works with whatever its block already holds. A
// change to dynamicsPrm has no effect here until UpdateParameterToInterface or RGBDynamicAdaption
// has sent it.
int DPAP_RGBDynamicAdaption::RGBDynamicAdaptionOP(int width, int height, int level, uint16_t* p1, uint16_t* p2,
                                                  uint16_t* p3) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, p1, p2, p3);
        return facade->RGBDynamikanpassung(algorithmId, level, &plane1, &plane2, &plane3);
    });
}

// ---- destitching ----

DPAP_Destitch::DPAP_Destitch(PavetInterpolationsInterface* given)
    : DPAP_Interface(given), algorithmId(16003), bandWidth(576), filterPrm(40), factor(2.6), seamMode(3) {}

DPAP_Destitch::~DPAP_Destitch() = default;
DPAP_Destitch::DPAP_Destitch(const DPAP_Destitch& other) = default;
DPAP_Destitch& DPAP_Destitch::operator=(const DPAP_Destitch& other) = default;

int DPAP_Destitch::UpdateParameterToInterface() {
    return stufen::Lauf(facade, [&] {
        // Ints and doubles are separate arrays, so bandWidth in ints[0] and factor in doubles[0]
        // do not collide. The read-back below must use the same slots.
        stufen::AendereBlock(facade, PVI_ID_AUSGANGSNAHT, [&](int* ints, double* doubles) {
            ints[0] = bandWidth;
            ints[1] = filterPrm;
            ints[2] = seamMode;
            doubles[0] = factor;
        });
        SchreibeAllgemein();
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_Destitch::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        stufen::LeseBlock(facade, PVI_ID_AUSGANGSNAHT, [&](const int* ints, const double* doubles) {
            bandWidth = ints[0];
            filterPrm = ints[1];
            seamMode = ints[2];
            factor = doubles[0];
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_Destitch::ParameterConversion(int width, int height, uint16_t* data) {
    stufen::Binde(frame, width, height, data);
    return DPAP_OK;
}

// A single matrix goes to the facade, with no second one for a result, so data serves as both
// input and output.
int DPAP_Destitch::Destitch(int width, int height, uint16_t* data) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterToInterface();
        ParameterConversion(width, height, data);
        return facade->Destitch(algorithmId, &frame);
    });
}

// ---- preview ----

DPAP_Preview::DPAP_Preview(PavetInterpolationsInterface* given)
    : DPAP_Interface(given),
      samplingKind(0),
      previewSize(-1),
      thumbnailSize(16),
      previewSize2(-1),
      thumbnailSize2(-1),
      previewFilterOn(1),
      thumbnailFilterOn(0),
      sampledFlag(0) {}

DPAP_Preview::~DPAP_Preview() = default;
DPAP_Preview::DPAP_Preview(const DPAP_Preview& other) = default;
DPAP_Preview& DPAP_Preview::operator=(const DPAP_Preview& other) = default;

// A negative previewSize means "derive it": half of thumbnailSize. With the defaults that is 16 >>
// 1 = 8, halved again to 4 once RGBAbtastung has run, and the second value becomes 4 / 2 = 2. Zero
// counts as a set size, because the tests are for less than zero.
int DPAP_Preview::UpdateParameterPreviewToInterface() {
    return stufen::Lauf(facade, [&] {
        int a = previewSize < 0 ? thumbnailSize >> 1 : previewSize;
        if (sampledFlag) a >>= 1;
        stufen::AendereBlock(facade, PVI_ID_VORSCHAU, [&](int* ints, double*) {
            ints[0] = a;
            // A previewSize2 given by the caller goes in unchanged; the halving for sampled data
            // reaches this slot only through the derived a / 2.
            ints[1] = previewSize2 < 0 ? a / 2 : previewSize2;
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

// Writes the same two slots as the preview version, so whichever ran last decides what the facade
// sees. By default it stores 16 and 8, or 8 and 4 after RGBAbtastung. thumbnailSize has no
// negative fallback of its own.
int DPAP_Preview::UpdateParameterThumbnailToInterface() {
    return stufen::Lauf(facade, [&] {
        int a = thumbnailSize;
        if (sampledFlag) a >>= 1;
        stufen::AendereBlock(facade, PVI_ID_VORSCHAU, [&](int* ints, double*) {
            ints[0] = a;
            ints[1] = thumbnailSize2 < 0 ? a / 2 : thumbnailSize2;
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_Preview::SetFilterRGBMatrixes(int width, int height, uint16_t* s1, uint16_t* s2, uint16_t* s3,
                                       uint16_t* f1, uint16_t* f2, uint16_t* f3) {
    stufen::BindeDrei(sampled1, sampled2, sampled3, width, height, s1, s2, s3);
    stufen::BindeDrei(filtered1, filtered2, filtered3, width, height, f1, f2, f3);
    // New buffers hold no sampled data yet, so the sizes go back to unhalved. Calling this after
    // RGBAbtastung would drop the flag and double the default sizes, which is why it belongs
    // before it.
    sampledFlag = 0;
    return DPAP_OK;
}

int DPAP_Preview::ParameterConversion(int width, int height, uint16_t* rawData) {
    stufen::Binde(raw, width, height, rawData);
    return DPAP_OK;
}

int DPAP_Preview::ParameterConversion(int width, int height, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::BindeDrei(out1, out2, out3, width, height, o1, o2, o3);
    return DPAP_OK;
}

// Needs the sampled matrices bound by SetFilterRGBMatrixes, since it binds nothing but the raw
// frame itself.
int DPAP_Preview::RGBAbtastung(int width, int height, uint16_t* rawData, int phase) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, rawData);
        // samplingKind 1 and 2 select their own variants; any other value, including the default
        // 0, falls back to kAbtastung.
        const int algorithmus =
            samplingKind == 1 ? kAbtastungArt1 : (samplingKind == 2 ? kAbtastungArt2 : kAbtastung);
        const int ergebnis = facade->RGBAbtastung(algorithmus, phase, &raw, &sampled1, &sampled2, &sampled3);
        // Set after the facade call and whatever number it returned; from here on both size
        // methods halve their first value.
        sampledFlag = 1;
        return ergebnis;
    });
}

// Preview and thumbnail both go from the sampled to the same filtered matrices. Finish one pair of
// filtering and sampling before starting the other, or the second filter run replaces the planes
// the first still needs.
int DPAP_Preview::Filterung(bool vorschau) {
    return stufen::Lauf(facade, [&] {
        if (vorschau)
            UpdateParameterPreviewToInterface();
        else
            UpdateParameterThumbnailToInterface();
        const int an = vorschau ? previewFilterOn : thumbnailFilterOn;
        // A switched-off filter still leads to a facade call, with kFilterAus, because Abtastung
        // takes its input from the filtered matrices and not from the sampled ones.
        return facade->RGBAbtastung(an ? kFilterAn : kFilterAus, &sampled1, &sampled2, &sampled3, &filtered1,
                                    &filtered2, &filtered3);
    });
}

int DPAP_Preview::PreviewFilterung() { return Filterung(true); }
int DPAP_Preview::ThumbnailFilterung() { return Filterung(false); }

// width and height describe the output planes here; the input keeps the size given to
// SetFilterRGBMatrixes. The sizes are written again although Filterung has done so, because a run
// of the other kind in between would have changed the shared block.
int DPAP_Preview::Abtastung(bool vorschau, int width, int height, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, o1, o2, o3);
        if (vorschau)
            UpdateParameterPreviewToInterface();
        else
            UpdateParameterThumbnailToInterface();
        return facade->PreviewAbtastung(kVorschauAbtastung, &filtered1, &filtered2, &filtered3, &out1, &out2,
                                        &out3);
    });
}

int DPAP_Preview::PreviewAbtastung(int width, int height, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return Abtastung(true, width, height, o1, o2, o3);
}

int DPAP_Preview::ThumbnailAbtastung(int width, int height, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return Abtastung(false, width, height, o1, o2, o3);
}
