// The reduced-image builders through the facade: a fresh builder per call.
#include "facade/PavetInterpolationsInterface1.h"

#include "facade/HFCreate.h"
#include "facade/PviRahmen.h"

using P = PavetInterpolationsInterface1;

namespace {

// Runs one builder of type B inside pvi::Geschuetzt. The table gets entry 0 before the builder
// exists and entry 1 once Run has returned, whatever code it returned; a throw from Run skips
// entry 1 and leaves the table at "Start".
template <class B>
int Baue(P& f, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return pvi::Geschuetzt([&] {
        f.schrittTabelle->Reset();
        f.schrittTabelle->AddEintrag(0, "Start");
        auto builder = pvi::Neu<B>();
        // The phase is passed separately from the region, so a null region gives phase 0 here
        // instead of a null dereference. The null pointer itself still goes on to Run as its first
        // argument.
        const int result = builder->Run(region, raw, out, region ? region->redPhase : 0);
        f.schrittTabelle->AddEintrag(1, "Ende");
        return result;
    });
}

}  // namespace

int P::HFCreate000Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return Baue<HFCreate000>(*this, region, raw, out);
}
int P::HFCreate001Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return Baue<HFCreate001>(*this, region, raw, out);
}
int P::HFCreate002Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return Baue<HFCreate002>(*this, region, raw, out);
}
int P::HFCreate005Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return Baue<HFCreate005>(*this, region, raw, out);
}
int P::HFCreate006Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return Baue<HFCreate006>(*this, region, raw, out);
}
// Slots 50, 52 and 53 are one operation.
int P::HFCreate007Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return Baue<HFCreate007>(*this, region, raw, out);
}
int P::HFCreate007Run2(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    // Forwards to HFCreate007Run instead of calling Baue, so a change to the builder type there
    // reaches all three entry points.
    return HFCreate007Run(region, raw, out);
}
int P::HFCreate007Run3(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return HFCreate007Run(region, raw, out);
}
int P::HFCreate003Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return Baue<HFCreate003>(*this, region, raw, out);
}
int P::HFCreate008Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) {
    return Baue<HFCreate008>(*this, region, raw, out);
}
