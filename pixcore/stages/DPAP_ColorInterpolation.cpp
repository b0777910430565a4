/*
 * Turns one raw 16-bit frame into three colour planes and runs moire and smoothing steps on
 * three-plane images, leaving the pixel work to a PavetInterpolationsInterface facade. The classes
 * keep their tuning values as members. A run writes them into the facade's parameter blocks, binds
 * the caller's buffers to member matrices, and then calls the facade with an algorithm number. The
 * blocks must be written first, because that call carries no tuning values. Matrices and region
 * are members too, so overlapping runs on one object would overwrite each other's bindings. Some
 * blocks are written by more than one class.
 */
#include "pixcore/DPAP_ColorInterpolation.h"

#include "pixcore/PavetInterpolationsInterface.h"

#include "stages/StufenEbenen.h"
#include "stages/StufenRahmen.h"

#include <cstring>

namespace {

// Apart from kBaender, these go to the facade unchanged as the algorithm argument of
// Farbinterpolation or GetMaxRand. kPurMacLast is the one separate Mac number; the other two Mac
// entry points end up with kPur and kPurTest.
enum {
    kSchnell = 2018,
    kPur = 2133,
    kPurTest = 2041,
    kPurLast = 2119,
    kPurMacLast = 2120,
    // A count of sieve bands, not an algorithm number. At two ints a band it has to match the
    // eight ints in sieveBands.
    kBaender = 4
};

// Four bands of two ints. FilterAbsolut uses the half from index 0 (10, 20, 4500, 1000),
// FilterRelativ the half from index 4 (1, 2, 450, 1000). The DPAP_ColorInterpolation constructor
// spells out the same numbers itself, so a new default must be entered in both places if they are
// to stay equal.
const int kBaenderVorgabe[8] = {10, 20, 4500, 1000, 1, 2, 450, 1000};

}  // namespace

// sieveMoireOn starts at 1, so InterpolateFast on a new object runs with the flag set. The entry
// points that depend on a certain value assign it themselves.
DPAP_ColorInterpolation::DPAP_ColorInterpolation(PavetInterpolationsInterface* given)
    : DPAP_Interface(given),
      sieveMoireOn(1),
      interpolationPrm1(1),
      sieveBands{10, 20, 4500, 1000, 1, 2, 450, 1000},
      interpolationPrm7(1),
      interpolationPrm4(2),
      interpolationPrm5(8),
      interpolationPrm6(100),
      interpolationPrm8(1) {}

DPAP_ColorInterpolation::~DPAP_ColorInterpolation() = default;
DPAP_ColorInterpolation::DPAP_ColorInterpolation(const DPAP_ColorInterpolation& other) = default;
DPAP_ColorInterpolation& DPAP_ColorInterpolation::operator=(const DPAP_ColorInterpolation& other) = default;

// The number in a member's name is its slot, so interpolationPrm4 goes to ints[4], while
// sieveMoireOn takes slot 0. Slots 2 and 3 have no member and are left out here and when reading
// back. Interpolate and both GetMaxRand methods call this first, so a changed member needs no
// separate push.
int DPAP_ColorInterpolation::UpdateParameterToInterface() {
    return stufen::Lauf(facade, [&] {
        stufen::AendereBlock(facade, ID_BMINTERPOLATION_PRM, [&](int* ints, double*) {
            ints[0] = sieveMoireOn;
            ints[1] = interpolationPrm1;
            ints[4] = interpolationPrm4;
            ints[5] = interpolationPrm5;
            ints[6] = interpolationPrm6;
            ints[7] = interpolationPrm7;
            ints[8] = interpolationPrm8;
        });
        // Intervalle carries the bands from the members to the block and Paare carries them back,
        // so a change to the layout on one side needs its counterpart on the other.
        stufen::AendereBlock(facade, ID_SIEBMOIREFILTER_PRM,
                             [&](int* ints, double*) { stufen::Intervalle(sieveBands, kBaender, ints); });
        SchreibeAllgemein();
        return static_cast<int>(DPAP_ERFOLG);
    });
}

// Replaces the members with the facade's values, so changes not yet sent are lost.
// DPAP_ColorSmoothing writes slots 4 and 6 of the same block: read after a default smoothing run
// on a shared facade, interpolationPrm4 would become 10 instead of the constructor's 2.
int DPAP_ColorInterpolation::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        stufen::LeseBlock(facade, ID_BMINTERPOLATION_PRM, [&](const int* ints, const double*) {
            sieveMoireOn = ints[0];
            interpolationPrm1 = ints[1];
            interpolationPrm4 = ints[4];
            interpolationPrm5 = ints[5];
            interpolationPrm6 = ints[6];
            interpolationPrm7 = ints[7];
            interpolationPrm8 = ints[8];
        });
        stufen::LeseBlock(facade, ID_SIEBMOIREFILTER_PRM,
                          [&](const int* ints, const double*) { stufen::Paare(ints, kBaender, sieveBands); });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_ColorInterpolation::GetMaxRandInterpolateFast() {
    return stufen::Lauf(facade, [&] {
        // GetMaxRand takes just the algorithm number, so the current members have to be in the
        // blocks before it is asked.
        UpdateParameterToInterface();
        return facade->GetMaxRand(kSchnell);
    });
}

// Asks with sieveMoireOn as the last call left it. InterpolatePur and
// InterpolateWithAntiSieveMoire share kPur but set the flag to 0 and 1 before they run.
int DPAP_ColorInterpolation::GetMaxRandInterpolatePur() {
    return stufen::Lauf(facade, [&] {
        UpdateParameterToInterface();
        return facade->GetMaxRand(kPur);
    });
}

// The raw input is bound at full width and height, while the outputs also depend on what
// UebernimmBereich returns. That call is an argument, so region is filled in before
// BindeDreiAusgabe starts.
int DPAP_ColorInterpolation::ParameterConversion(int width, int height, uint16_t* rawData, CBereich_Offset* given,
                                                 uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::Binde(raw, width, height, rawData);
    stufen::BindeDreiAusgabe(out1, out2, out3, stufen::UebernimmBereich(given, region), width, height, o1, o2, o3);
    return DPAP_ERFOLG;
}

int DPAP_ColorInterpolation::Interpolate(int algorithm, int width, int height, uint16_t* rawData,
                                         CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterToInterface();
        ParameterConversion(width, height, rawData, given, o1, o2, o3);
        // The facade gets the member copy of the region, which ParameterConversion has just
        // filled. Without a caller region it gets null, so values left in region from an earlier
        // run are not passed on.
        return facade->Farbinterpolation(algorithm, given ? &region : nullptr, &raw, &out1, &out2, &out3);
    });
}

// Clearing sieveMoireOn is a lasting change to the object, not a setting for this run alone: a
// later InterpolateFast also runs with 0 until something sets the flag again.
int DPAP_ColorInterpolation::InterpolatePur(int w, int h, uint16_t* r, CBereich_Offset* b, uint16_t* o1,
                                            uint16_t* o2, uint16_t* o3) {
    sieveMoireOn = 0;
    return Interpolate(kPur, w, h, r, b, o1, o2, o3);
}

int DPAP_ColorInterpolation::InterpolatePurMac(int w, int h, uint16_t* r, CBereich_Offset* b, uint16_t* o1,
                                               uint16_t* o2, uint16_t* o3) {
    return InterpolatePur(w, h, r, b, o1, o2, o3);
}

int DPAP_ColorInterpolation::InterpolatePurTest(int w, int h, uint16_t* r, CBereich_Offset* b, uint16_t* o1,
                                                uint16_t* o2, uint16_t* o3) {
    sieveMoireOn = 0;
    return Interpolate(kPurTest, w, h, r, b, o1, o2, o3);
}

int DPAP_ColorInterpolation::InterpolatePurMacTest(int w, int h, uint16_t* r, CBereich_Offset* b, uint16_t* o1,
                                                   uint16_t* o2, uint16_t* o3) {
    return InterpolatePurTest(w, h, r, b, o1, o2, o3);
}

int DPAP_ColorInterpolation::InterpolatePurLast(int w, int h, uint16_t* r, CBereich_Offset* b, uint16_t* o1,
                                                uint16_t* o2, uint16_t* o3) {
    sieveMoireOn = 0;
    return Interpolate(kPurLast, w, h, r, b, o1, o2, o3);
}

// Unlike the other Mac variants this one does not forward to its namesake, since it has an
// algorithm number of its own.
int DPAP_ColorInterpolation::InterpolatePurMacLast(int w, int h, uint16_t* r, CBereich_Offset* b, uint16_t* o1,
                                                   uint16_t* o2, uint16_t* o3) {
    sieveMoireOn = 0;
    return Interpolate(kPurMacLast, w, h, r, b, o1, o2, o3);
}

// Same algorithm number as InterpolatePur; the flag in slot 0 is the whole difference between the
// two calls.
int DPAP_ColorInterpolation::InterpolateWithAntiSieveMoire(int w, int h, uint16_t* r, CBereich_Offset* b,
                                                           uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    sieveMoireOn = 1;
    return Interpolate(kPur, w, h, r, b, o1, o2, o3);
}

int DPAP_ColorInterpolation::InterpolateWithAntiSieveMoireLast(int w, int h, uint16_t* r, CBereich_Offset* b,
                                                               uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    sieveMoireOn = 1;
    return Interpolate(kPurLast, w, h, r, b, o1, o2, o3);
}

// Leaves sieveMoireOn alone, so the result of earlier calls carries over: 0 after InterpolatePur,
// 1 after InterpolateWithAntiSieveMoire.
int DPAP_ColorInterpolation::InterpolateFast(int w, int h, uint16_t* r, CBereich_Offset* b, uint16_t* o1,
                                             uint16_t* o2, uint16_t* o3) {
    return Interpolate(kSchnell, w, h, r, b, o1, o2, o3);
}

// ---- the sieve-moire filters ----

DPAP_AntiSieveMoire::DPAP_AntiSieveMoire(PavetInterpolationsInterface* given) : DPAP_Interface(given) {
    // The length comes from the destination, so sieveBands must not grow beyond the eight ints of
    // kBaenderVorgabe or the copy would read past its end.
    std::memcpy(sieveBands, kBaenderVorgabe, sizeof sieveBands);
}

DPAP_AntiSieveMoire::~DPAP_AntiSieveMoire() = default;
DPAP_AntiSieveMoire::DPAP_AntiSieveMoire(const DPAP_AntiSieveMoire& other) = default;
DPAP_AntiSieveMoire& DPAP_AntiSieveMoire::operator=(const DPAP_AntiSieveMoire& other) = default;

int DPAP_AntiSieveMoire::ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                             CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::BindeDrei(in1, in2, in3, width, height, i1, i2, i3);
    stufen::BindeDreiAusgabe(out1, out2, out3, stufen::UebernimmBereich(given, region), width, height, o1, o2, o3);
    return DPAP_ERFOLG;
}

// ersterInt is the index of the first int of the band half that belongs to the algorithm, 0 or 4
// in the calls below. Both have to be chosen together, as nothing here checks that they match.
int DPAP_AntiSieveMoire::Filter(int algorithm, int ersterInt, int width, int height, uint16_t* i1, uint16_t* i2,
                                uint16_t* i3, CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return stufen::Lauf(facade, [&] {
        stufen::SchreibeMaxGrau(facade, maxGrey);
        stufen::AendereBlock(facade, ID_SIEBMOIREFILTER_PRM, [&](int* ints, double*) {
            // The same offset is applied to source and target, so a band keeps its place in the
            // block. With ersterInt 4, the two bands starting at sieveBands[4] go to ints[4]
            // onwards, and the lower half is not written by this call.
            stufen::Intervalle(sieveBands + ersterInt, 2, ints + ersterInt);
        });
        ParameterConversion(width, height, i1, i2, i3, given, o1, o2, o3);
        return facade->AntiSiebMoire(algorithm, given ? &region : nullptr, &in1, &in2, &in3, &out1, &out2, &out3);
    });
}

int DPAP_AntiSieveMoire::FilterAbsolut(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                       CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return Filter(4007, 0, width, height, i1, i2, i3, given, o1, o2, o3);
}

int DPAP_AntiSieveMoire::FilterRelativ(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                       CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return Filter(4008, 4, width, height, i1, i2, i3, given, o1, o2, o3);
}

// ---- band pass ----

DPAP_BandpassAntiMoire::DPAP_BandpassAntiMoire(PavetInterpolationsInterface* given)
    : DPAP_Interface(given), bandpassPrm{1, 20, 50, 400} {}

DPAP_BandpassAntiMoire::~DPAP_BandpassAntiMoire() = default;
DPAP_BandpassAntiMoire::DPAP_BandpassAntiMoire(const DPAP_BandpassAntiMoire& other) = default;
DPAP_BandpassAntiMoire& DPAP_BandpassAntiMoire::operator=(const DPAP_BandpassAntiMoire& other) = default;

int DPAP_BandpassAntiMoire::ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                                CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::BindeDrei(in1, in2, in3, width, height, i1, i2, i3);
    stufen::BindeDreiAusgabe(out1, out2, out3, stufen::UebernimmBereich(given, region), width, height, o1, o2, o3);
    return DPAP_ERFOLG;
}

// bandpassPrm is copied as one piece from slot 0, so the order of its elements is the block
// layout: by default 1, 20, 50, 400 in slots 0 to 3. Reordering the member would change what the
// facade receives.
int DPAP_BandpassAntiMoire::Filter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                   CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return stufen::Lauf(facade, [&] {
        stufen::SchreibeMaxGrau(facade, maxGrey);
        stufen::AendereBlock(facade, ID_BPMOIREFILTER_PRM,
                             [&](int* ints, double*) { std::memcpy(ints, bandpassPrm, sizeof bandpassPrm); });
        ParameterConversion(width, height, i1, i2, i3, given, o1, o2, o3);
        return facade->BandpassAntiMoire(7003, given ? &region : nullptr, &in1, &in2, &in3, &out1, &out2, &out3);
    });
}

// ---- sigma moire ----

DPAP_SigmaMoire::DPAP_SigmaMoire(PavetInterpolationsInterface* given) : DPAP_Interface(given), sigmaPrm{10, 50} {}

DPAP_SigmaMoire::~DPAP_SigmaMoire() = default;
DPAP_SigmaMoire::DPAP_SigmaMoire(const DPAP_SigmaMoire& other) = default;
DPAP_SigmaMoire& DPAP_SigmaMoire::operator=(const DPAP_SigmaMoire& other) = default;

// There is no region in this step, so the outputs are bound with the same full width and height as
// the inputs and need buffers of that size.
int DPAP_SigmaMoire::ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                         uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::BindeDrei(in1, in2, in3, width, height, i1, i2, i3);
    stufen::BindeDrei(out1, out2, out3, width, height, o1, o2, o3);
    return DPAP_ERFOLG;
}

int DPAP_SigmaMoire::Filter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1,
                            uint16_t* o2, uint16_t* o3) {
    return stufen::Lauf(facade, [&] {
        stufen::SchreibeMaxGrau(facade, maxGrey);
        stufen::AendereBlock(facade, PVI_ID_SIGMAMOIRE, [&](int* ints, double*) {
            ints[0] = sigmaPrm[0];
            ints[1] = sigmaPrm[1];
        });
        ParameterConversion(width, height, i1, i2, i3, o1, o2, o3);
        return facade->SigmaMoire(8005, &in1, &in2, &in3, &out1, &out2, &out3);
    });
}

// ---- colour smoothing ----

DPAP_ColorSmoothing::DPAP_ColorSmoothing(PavetInterpolationsInterface* given)
    : DPAP_Interface(given), smoothingPrm{10, 100} {}

DPAP_ColorSmoothing::~DPAP_ColorSmoothing() = default;
DPAP_ColorSmoothing::DPAP_ColorSmoothing(const DPAP_ColorSmoothing& other) = default;
DPAP_ColorSmoothing& DPAP_ColorSmoothing::operator=(const DPAP_ColorSmoothing& other) = default;

int DPAP_ColorSmoothing::ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                             uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::BindeDrei(in1, in2, in3, width, height, i1, i2, i3);
    stufen::BindeDrei(out1, out2, out3, width, height, o1, o2, o3);
    return DPAP_ERFOLG;
}

// Shared body of Smoothing and SmoothingMac, which differ in the algorithm number alone.
int DPAP_ColorSmoothing::Lauf(int algorithm, int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                              uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    // The stufen:: prefix is needed: inside this class a plain Lauf finds the member function and
    // not the helper that takes the facade.
    return stufen::Lauf(facade, [&] {
        stufen::SchreibeMaxGrau(facade, maxGrey);
        // This block is also used by DPAP_ColorInterpolation. Slots 4 and 6 are overwritten with
        // 10 and 100 by default, and that class puts its own values back at its next Interpolate
        // call.
        stufen::AendereBlock(facade, ID_BMINTERPOLATION_PRM, [&](int* ints, double*) {
            ints[4] = smoothingPrm[0];
            ints[6] = smoothingPrm[1];
        });
        ParameterConversion(width, height, i1, i2, i3, o1, o2, o3);
        return facade->FarbGlaettung(algorithm, &in1, &in2, &in3, &out1, &out2, &out3);
    });
}

int DPAP_ColorSmoothing::Smoothing(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1,
                                   uint16_t* o2, uint16_t* o3) {
    return Lauf(9002, width, height, i1, i2, i3, o1, o2, o3);
}

int DPAP_ColorSmoothing::SmoothingMac(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                      uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return Lauf(9003, width, height, i1, i2, i3, o1, o2, o3);
}
