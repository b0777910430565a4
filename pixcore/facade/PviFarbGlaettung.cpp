// The colour smoothing by id: the facade's own smoothing objects, whose
// parameters follow block 2000 and which count through the facade's monitor.
#include "facade/PavetInterpolationsInterface1.h"

#include "facade/PviPruefen.h"
#include "facade/PviRahmen.h"

using P = PavetInterpolationsInterface1;

int P::FarbGlaettung(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                     CI2Matrix* greenOut, CI2Matrix* blueOut) {
    if (!pvi::GleicheBilder({redIn, greenIn, blueIn, redOut, greenOut, blueOut})) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        monitor.ResetCounter();
        FarbGlaettung001& objekt = id == 9003 ? farbGlaettung002 : farbGlaettung001;
        const int count = objekt.GetMaxSendCount(nullptr, redIn);
        monitor.maxCount = count;
        const int result = objekt.Glaettung(redIn, greenIn, blueIn, redOut, greenOut, blueOut);
        monitor.UpdatePixelCounter(count);
        return result;
    });
}
