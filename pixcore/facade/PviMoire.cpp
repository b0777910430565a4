// The moire filters of the facade: the sieve filters (embedded, chosen by
// id) and the band-pass filters (built per call), which work on a region,
// and the sigma filters (embedded), which work on whole planes.
#include "facade/PavetInterpolationsInterface1.h"

#include "facade/PviPruefen.h"
#include "facade/PviRahmen.h"
#include "facade/PviSchritte.h"
#include "filters/BPMoireFilter.h"

#include <memory>

using P = PavetInterpolationsInterface1;

// Returns a reference to a filter held by the facade, so whatever state that filter keeps carries
// over to the next call with the same id.
RGBMoireFilter002& P::SiebFilter(int id) {
    switch (id) {
        case 4003: return sieb002;
        case 4004: return sieb003;
        case 4006: return sieb005;
        case 4008: return sieb007;
        default: return sieb006;  // 4005, 4007 and every other id
    }
}

int P::AntiSiebMoire(int filterId, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                     CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) {
    return pvi::Geschuetzt([&] {
        // Inside demosaicing the count was handed on by the caller.
        if (!farbinterpolationLaeuft) SetSendCount(filterId, 0, 0, 0, GetMaxSendCount(filterId, region, redIn));
        return SiebFilter(filterId).Korrektur(region, redIn, greenIn, blueIn, redOut, greenOut, blueOut);
    });
}

// Builds, configures and runs one band-pass filter. The size check comes first because the labels
// read through region.
int P::BandpassAntiMoire(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                         CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) {
    // The region inside the inputs; the outputs the filter measures itself.
    if (!pvi::GleicheBilder({redIn, greenIn, blueIn}) || !pvi::BereichIn(region, redIn) ||
        !pvi::GleicheBilder({redOut, greenOut, blueOut}))
        return PVI_FEHLER_GROESSE;
    // Region ends are inclusive, so the first two numbers are one less than height and width: rows
    // 10 to 19 and columns 20 to 49 print as 9 29 10 20.
    auto label = [&](int nummer, const char* format) {
        pvi::Label(*schrittTabelle, nummer, format, region->lastRow - region->firstRow,
                   region->lastColumn - region->firstColumn, region->firstRow, region->firstColumn);
    };
    // When another operation is already running, its tables are kept: there is no reset and no
    // "Start" entry, and the closing entry gets number 0 instead of 1.
    const bool aussen = !operationLaeuft;
    if (aussen) {
        schrittTabelle->Reset();
        gesamtTabelle->Reset();
        label(0, "Start : %d %d %d %d");
        operationLaeuft = true;
    }
    // A negative id means the choice comes from the processing parameter block.
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[3];
    const int result = pvi::Geschuetzt([&] {
        monitor.ResetCounter();
        std::unique_ptr<BPMoireFilter011> filter;
        if (id == 7002)
            filter = pvi::Neu<BPMoireFilter011>();
        else
            filter = pvi::Neu<BPMoireFilter013>();
        PviBlockSatz* b = parameter.Satz(ID_BPMOIREFILTER_PRM);
        // Parameters, grey limit and monitor are all set before the filter is asked for its count,
        // so the count is based on a configured filter.
        filter->SetParameter(b->ints, b->doubles);
        int allgemein[2] = {MaxGrauwert(), 0};
        filter->SetParameterPVIA(allgemein, nullptr);
        filter->SetAblaufUeberwachung(&monitor);
        const int count = filter->GetMaxSendCount(region, redIn);
        monitor.maxCount = count;
        filter->SetZeitTabelle(gesamtTabelle.get());
        const int r = filter->Korrektur(region, redIn, greenIn, blueIn, redOut, greenOut, blueOut);
        monitor.UpdatePixelCounter(count);
        return r;
    });
    // Written outside the guarded block, so a run that returned an error code gets its closing
    // entry too.
    label(aussen ? 1 : 0, "Ende : %d %d %d %d");
    operationLaeuft = false;
    return result;
}

int P::SigmaMoire(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                  CI2Matrix* greenOut, CI2Matrix* blueOut) {
    return pvi::Geschuetzt([&] {
        monitor.ResetCounter();
        // The cast gives both branches the base type as an lvalue, so the reference binds to the
        // embedded filter itself and no copy is made.
        SigmaMoireFilter000& filter = id == 8004 ? static_cast<SigmaMoireFilter000&>(sigma003) : sigma004;
        // The count is requested with a null region because this filter has none; the red plane
        // stands for the extent.
        const int count = filter.GetMaxSendCount(nullptr, redIn);
        monitor.maxCount = count;
        const int r = filter.Korrektur(redIn, greenIn, blueIn, redOut, greenOut, blueOut);
        monitor.UpdatePixelCounter(count);
        return r;
    });
}
