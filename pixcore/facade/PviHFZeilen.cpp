// The high-frame row interpolations: a fresh resampling object per call,
// with the facade's border switch as its final step and the facade's
// maximum grey value.
#include "facade/PavetInterpolationsInterface1.h"

#include "demosaic/HFFarbinterpolationC000.h"
#include "facade/PviRahmen.h"

using P = PavetInterpolationsInterface1;

namespace {

using HFLauf = int (HFFarbinterpolationC000::*)(CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*);

}  // namespace

// Shared body of the four row interpolations: lauf is a pointer to the member function that does
// the work, so the variants differ just in the pointer they pass. Border switch and maximum grey
// value are read anew on each call, so a change to either takes effect with the next run.
int P::HFZeilenLauf(HFLauf lauf, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) {
    return pvi::Geschuetzt([&] {
        schrittTabelle->Reset();
        schrittTabelle->AddEintrag(0, "Start");
        auto objekt = pvi::Neu<HFFarbinterpolationC000>();
        int schalter[] = {hfRandSchalter};
        int grau[] = {MaxGrauwert()};
        // Both settings go in before the interpolation starts. The one-element arrays live until
        // the lambda ends, so they outlast the call that follows.
        objekt->SetParameter(schalter, nullptr);
        objekt->SetParameterA(grau, nullptr);
        // The parentheses around (*objekt).*lauf are needed because a call binds tighter than the
        // member-pointer operator.
        const int result = ((*objekt).*lauf)(region, raw, red, green, blue);
        schrittTabelle->AddEintrag(1, "Kernbereich");
        return result;
    });
}

// The leading int has no name and no effect: the variant is fixed by the method, here and in the
// three methods below.
int P::HFZeilenInterpolation_10_4__1_1(int, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                       CI2Matrix* green, CI2Matrix* blue) {
    return HFZeilenLauf(&HFFarbinterpolationC000::Interpolate_10_4__1_1, region, raw, red, green, blue);
}
int P::HFZeilenInterpolation_10_2__1_1(int, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                       CI2Matrix* green, CI2Matrix* blue) {
    return HFZeilenLauf(&HFFarbinterpolationC000::Interpolate_10_2__1_1, region, raw, red, green, blue);
}
int P::HFZeilenInterpolation_10_8__1_2(int, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                       CI2Matrix* green, CI2Matrix* blue) {
    return HFZeilenLauf(&HFFarbinterpolationC000::Interpolate_10_8__1_2, region, raw, red, green, blue);
}
int P::HFZeilenInterpolation_10_4__1_2(int, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                       CI2Matrix* green, CI2Matrix* blue) {
    return HFZeilenLauf(&HFFarbinterpolationC000::Interpolate_10_4__1_2, region, raw, red, green, blue);
}
