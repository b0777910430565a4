/*
 * Runs the facade's noise filter on one plane, three planes or a Bayer mosaic, with settings kept
 * in the stage. A run first writes the settings to the facade's noise block, with the channel
 * values rescaled if gains are given, then binds the caller's buffers to the in and out matrices
 * and calls the facade with algorithmId. The matrices and the region are members shared by the
 * runs, so one stage object holds one binding at a time and its runs must not overlap.
 */
#include "pixcore/DPAP_NoiseFilter.h"

#include "pixcore/Ablauf.h"
#include "pixcore/DPAP_Blemishes.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include "core/Numerik.h"
#include "stages/StufenRahmen.h"

#include <algorithm>
#include <cstring>

namespace {

enum { kBlockInts = 40, kBlockDoubles = 6, kBlinkerNachFilter = 6006 };

// channelPrm value times the largest gain over the channel's own gain.
int Skaliert(int wert, double groesste, double eigene) {
    return pixcore::TruncClamp<int>(static_cast<double>(wert) * groesste / eigene);
}

}  // namespace

DPAP_NoiseFilter::DPAP_NoiseFilter(PavetInterpolationsInterface* given)
    : DPAP_Interface(given),
      algorithmId(6003),
      noisePrm0(5),
      noisePrm1(0),
      noiseD1(0.05),
      noiseD0(0.02),
      noisePrm2(1),
      noisePrm3(3),
      noiseD2(350.0),
      noisePrm4to15{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      channelPrm{128, 128, 128},
      noiseD5(2.0),
      noisePrm21(8),
      noiseD3(0.22),
      noiseD4(12.0),
      noisePrm22to26{1, 2, 1, 0, 0},
      blinkerAfterFilter(1),
      noisePrm31to34{1, 1, 1, 1} {}

DPAP_NoiseFilter::~DPAP_NoiseFilter() = default;
DPAP_NoiseFilter::DPAP_NoiseFilter(const DPAP_NoiseFilter& other) = default;
DPAP_NoiseFilter& DPAP_NoiseFilter::operator=(const DPAP_NoiseFilter& other) = default;

// ---- vectors ----

int DPAP_NoiseFilter::UpdateParameterFromVektoren(int nInts, int nDoubles, int* ints, double* doubles) {
    // Both tests come before the first assignment, so a refused call changes no setting.
    if (nInts < kBlockInts || !ints) return DPAP_ZU_WENIG_INTS;
    if (nDoubles < kBlockDoubles || !doubles) return DPAP_ZU_WENIG_DOUBLES;
    noisePrm0 = ints[0];
    noisePrm1 = ints[1];
    noisePrm2 = ints[2];
    noisePrm3 = ints[3];
    // The copies cover ints 4 to 15, 16 to 18, 22 to 26 and 31 to 34. Ints 19, 20, 27 to 30 and 35
    // to 39 are skipped in both directions, so a write leaves them as the facade's block held
    // them. algorithmId and blinkerAfterFilter do not travel in the block.
    std::memcpy(noisePrm4to15, ints + 4, sizeof noisePrm4to15);
    std::memcpy(channelPrm, ints + 16, sizeof channelPrm);
    noisePrm21 = ints[21];
    std::memcpy(noisePrm22to26, ints + 22, sizeof noisePrm22to26);
    std::memcpy(noisePrm31to34, ints + 31, sizeof noisePrm31to34);
    noiseD0 = doubles[0];
    noiseD1 = doubles[1];
    noiseD2 = doubles[2];
    noiseD3 = doubles[3];
    noiseD4 = doubles[4];
    noiseD5 = doubles[5];
    return DPAP_OK;
}

int DPAP_NoiseFilter::UpdateParameterToVektoren(int nInts, int nDoubles, int* ints, double* doubles) {
    return UpdateParameterToVektoren(nInts, nDoubles, ints, doubles, nullptr);
}

int DPAP_NoiseFilter::UpdateParameterToVektoren(int nInts, int nDoubles, int* ints, double* doubles,
                                                double* gains) {
    if (nInts < kBlockInts || !ints) return DPAP_ZU_WENIG_INTS;
    if (nDoubles < kBlockDoubles || !doubles) return DPAP_ZU_WENIG_DOUBLES;
    ints[0] = noisePrm0;
    ints[1] = noisePrm1;
    ints[2] = noisePrm2;
    ints[3] = noisePrm3;
    std::memcpy(ints + 4, noisePrm4to15, sizeof noisePrm4to15);
    std::memcpy(ints + 16, channelPrm, sizeof channelPrm);
    ints[21] = noisePrm21;
    std::memcpy(ints + 22, noisePrm22to26, sizeof noisePrm22to26);
    std::memcpy(ints + 31, noisePrm31to34, sizeof noisePrm31to34);
    doubles[0] = noiseD0;
    doubles[1] = noiseD1;
    doubles[2] = noiseD2;
    doubles[3] = noiseD3;
    doubles[4] = noiseD4;
    doubles[5] = noiseD5;
    // Every gain must be above 0 (a NaN fails the test too).
    if (gains && gains[0] > 0.0 && gains[1] > 0.0 && gains[2] > 0.0) {
        // The gains are ordered differently from the channels: gains[1] goes with channelPrm[0]
        // and gains[0] with channelPrm[1]. With gains 1.0, 2.0, 4.0 and 128 in each channel, ints
        // 16 to 18 become 256, 512 and 128. Only the outgoing ints are scaled; channelPrm stays as
        // it was, so repeated runs do not multiply the factor.
        const double g = std::max(gains[0], std::max(gains[1], gains[2]));
        ints[16] = Skaliert(channelPrm[0], g, gains[1]);
        ints[17] = Skaliert(channelPrm[1], g, gains[0]);
        ints[18] = Skaliert(channelPrm[2], g, gains[2]);
    }
    return DPAP_ERFOLG;
}

// ---- parameters ----

int DPAP_NoiseFilter::UpdateParameterToInterface() { return UpdateParameterToInterface(nullptr); }

int DPAP_NoiseFilter::UpdateParameterToInterface(double* gains) {
    return stufen::Lauf(facade, [&] {
        stufen::AendereBlock(facade, ID_NOISEFILTER_PRM, [&](int* ints, double* doubles) {
            UpdateParameterToVektoren(kBlockInts + 1, kBlockDoubles + 1, ints, doubles, gains);
        });
        // The frame's block-1999 step through this stage's own vector
        // operation, which refuses the capacities: the block goes back as read.
        stufen::AendereBlock(facade, ID_PVI_ALLGEMEIN_PRM,
                             [&](int* ints, double* doubles) { UpdateParameterToVektoren(3, 1, ints, doubles); });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_NoiseFilter::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        stufen::BlockPuffer b;
        facade->GetParameter(ID_NOISEFILTER_PRM, b.ints, b.doubles);
        UpdateParameterFromVektoren(stufen::kPufferInts, stufen::kPufferDoubles, b.ints, b.doubles);
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_NoiseFilter::GetParameterLenFromInterface(int& nInts, int& nDoubles) {
    return stufen::Lauf(facade, [&] {
        facade->GetParameterLen(ID_NOISEFILTER_PRM, nInts, nDoubles);
        return static_cast<int>(DPAP_OK);
    });
}

int DPAP_NoiseFilter::GetTimeTable(CTimeTable* table) {
    return stufen::Lauf(facade, [&] {
        CTimeTable* log = facade->GetTimeTable(algorithmId);
        // The merge needs both tables; without one of them the caller's table stays as it was and
        // the answer is still DPAP_OK.
        if (table && log) table->AddTimeTable(log);
        return static_cast<int>(DPAP_OK);
    });
}

// ---- binding ----

void DPAP_NoiseFilter::Binde(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                             CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::Binde(in1, width, height, i1);
    stufen::Binde(in2, width, height, i2);
    stufen::Binde(in3, width, height, i3);
    // The region must be settled before the outputs are bound, because all three are bound with
    // the same resulting pointer.
    const CBereich_Offset* r = stufen::UebernimmBereich(given, region);
    stufen::BindeAusgabe(out1, r, width, height, o1);
    stufen::BindeAusgabe(out2, r, width, height, o2);
    stufen::BindeAusgabe(out3, r, width, height, o3);
}

int DPAP_NoiseFilter::ParameterConversion(int width, int height, uint16_t* in, CBereich_Offset* given,
                                          uint16_t* out) {
    // Only in1 and out1 are rebound; the second and third matrices keep whatever an earlier
    // three-plane call left in them.
    stufen::Binde(in1, width, height, in);
    stufen::BindeAusgabe(out1, stufen::UebernimmBereich(given, region), width, height, out);
    return DPAP_ERFOLG;
}

int DPAP_NoiseFilter::ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                          CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    Binde(width, height, i1, i2, i3, given, o1, o2, o3);
    return DPAP_ERFOLG;
}

// ---- runs ----

int DPAP_NoiseFilter::NoiseFilter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                  CBereich_Offset* given, uint16_t* o1, uint16_t* o2, uint16_t* o3,
                                  double* gains) {
    return stufen::Lauf(facade, [&] {
        // Settings go out before the run so that the filter works with the current members and the
        // gains of this call. Gains are not remembered: the next run without them writes the
        // unscaled channel values again.
        UpdateParameterToInterface(gains);
        Binde(width, height, i1, i2, i3, given, o1, o2, o3);
        return facade->RauschFilter(algorithmId, given ? &region : nullptr, &in1, &in2, &in3, &out1, &out2, &out3);
    });
}

int DPAP_NoiseFilter::NoiseFilter(int width, int height, uint16_t* in, CBereich_Offset* given, uint16_t* out,
                                  double* gains) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterToInterface(gains);
        ParameterConversion(width, height, in, given, out);
        return facade->RauschFilter(algorithmId, given, &in1, &out1);
    });
}

int DPAP_NoiseFilter::NoiseFilterBayerMask(int width, int height, uint16_t* in, CBereich_Offset* given,
                                           uint16_t* out, double* gains) {
    return stufen::Lauf(facade, [&] {
        UpdateParameterToInterface(gains);
        ParameterConversion(width, height, in, given, out);
        const int ergebnis = facade->RauschFilterBayermask(algorithmId, given ? &region : nullptr, &in1, &out1);
        // The extra pass needs a filter result of 0, the switch and algorithm 6006; with the
        // default algorithmId 6003 it does not run, although blinkerAfterFilter starts at 1. It
        // works on the filter's output in out1, and whatever it answers is not passed on: the
        // caller sees the filter's result.
        if (ergebnis == 0 && blinkerAfterFilter != 0 && algorithmId == kBlinkerNachFilter) {
            DPAP_Blemishes blinker(facade);
            blinker.BlinkerSearchAndCorrect(out1.columns, out1.rows, out1.data);
        }
        return ergebnis;
    });
}
