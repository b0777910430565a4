#include "engine/PiezoCalibration.h"

#include <pixcore/Matrizen.h>
#include <pixcore/PavetPiezoScanKalibrierungsInterface.h>

#include <memory>
#include <new>

namespace devcore {

namespace {

constexpr int kGradientMeasurement = 11004;

} // namespace

int RedPhaseCode(int bayerPhase) {
    switch (bayerPhase) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 2;
    case 4: return 3;
    default: return 1;
    }
}

int SetupPiezoCalibration(PavetInterpolationsInterface* facade, DvcPiezoCalibrationRecord& r) {
    if (!r.imageA || !r.imageB || r.width <= 0 || r.height <= 0) return 2;
    if (r.firstColumn < 0 || r.firstRow < 0 || r.endColumn <= r.firstColumn || r.endRow <= r.firstRow ||
        r.endColumn > r.width || r.endRow > r.height)
        return 2;
    std::unique_ptr<PavetPiezoScanKalibrierungsInterface> scan;
    try {
        scan.reset(CreatePavetPiezoScanKalibrierungsInterface(facade));
    } catch (int) {
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (!scan) return 1;
    // The library's region bounds are inclusive sample positions.
    CBereich_Offset region;
    region.Init(r.firstColumn, r.firstRow, r.endColumn - 1, r.endRow - 1);
    region.redPhase = RedPhaseCode(r.bayerPhase);
    CI2Matrix a, b;
    a.Init(r.height, r.width, r.imageA);
    b.Init(r.height, r.width, r.imageB);
    double dx = 0, dy = 0;
    const int result = scan->MeasureImageDistance(kGradientMeasurement, &region, &a, &b, dx, dy);
    if (result != 0) return 1;
    r.shiftX = dx;
    r.shiftY = dy;
    return 0;
}

} // namespace devcore
