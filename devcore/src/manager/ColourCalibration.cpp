/*
 * Fits a 3x3 matrix that takes measured chart colours to the chart's reference XYZ values and
 * reports how far the fitted patches stay from their targets. Control runs one way: argument
 * checks and the choice of chart, set-up of the colour library, the fit, the statistics, then the
 * copy to the caller. The library object lives for one call, so no state passes from one
 * calibration to the next. Results wait in locals until the last check has passed, which keeps the
 * caller's arrays unchanged on failure.
 */
#include "manager/ColourCalibration.h"

#include "kernels/ChartReference.h"

#include <pixcore/DMatrix.h>
#include <pixcore/FarbTripel.h>
#include <pixcore/PavetFarbmanagementInterface.h>

#include <devcore/DvcRecords.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace devcore {

namespace {

constexpr int kChartMaxGrey = 0x3FFF;

struct ChartSetup {
    int count;   // 0: no count check
    int kind;
    int white;
};

// The third coordinate follows from x + y + z = 1: x = 0.3457 and y = 0.3586 give z = 0.2957.
CIE_XYZ Chromaticity(double x, double y) { return CIE_XYZ(x, y, 1 - x - y); }

bool AllFinite(const double* values, int n) {
    return std::all_of(values, values + n, [](double v) { return std::isfinite(v); });
}

} // namespace

int32_t ComputeColorMatrix9(int32_t chartType, const double* referenceXyz, const double* measuredRgb,
                            int32_t count, int32_t whiteIndex, int32_t primariesSet, double* matrix,
                            double* statistics) {
    if (!measuredRgb || !matrix || !statistics || count <= 0) return DVC_BAD_ARGUMENT;
    // The caller's white index holds only for chart types outside 1 to 3; the built-in types
    // overwrite it with their own.
    ChartSetup setup{0, 3, whiteIndex};
    if (chartType == 1) setup = {24, 3, 3};
    if (chartType == 2) setup = {140, 2, 44};
    if (chartType == 3) setup = {240, 1, 113};
    if (setup.count != 0 && count != setup.count) return DVC_BAD_ARGUMENT;
    const double* reference = nullptr;
    if (chartType >= 1 && chartType <= 3) {
        const ChartReference* chart = GetChartReferenceXYZ(chartType);
        // A table with another patch count leaves the reference null and is refused below, so the
        // fill loop cannot read past the table.
        if (chart && chart->patchCount == count) reference = &chart->xyz[0][0];
    } else {
        reference = referenceXyz;
    }
    if (!reference) return DVC_BAD_ARGUMENT;
    // Every patch is divided by the measured white before the fit; a white
    // channel of 0 or below has no factor, and the colour library would fit
    // the chart unnormalised (or, for a black white, to a zero matrix).
    if (setup.white < 0 || setup.white >= count) return DVC_BAD_ARGUMENT;
    const double* measuredWhite = measuredRgb + 3 * setup.white;
    // The test is negated so that a NaN channel, for which every comparison is false, is refused
    // as well.
    if (!(measuredWhite[0] > 0 && measuredWhite[1] > 0 && measuredWhite[2] > 0)) return DVC_BAD_ARGUMENT;
    std::unique_ptr<PavetFarbmanagementInterface> fm(CreatePavetFarbmanagementInterface(kChartMaxGrey));
    if (!fm) return DVC_BAD_ARGUMENT;

    const double* p = GetChartPrimaries(primariesSet);
    CIE_XYZ red = Chromaticity(p[0], p[1]), green = Chromaticity(p[2], p[3]), blue = Chromaticity(p[4], p[5]),
            white = Chromaticity(p[6], p[7]);
    fm->SetRGBPrimaerfarben(&red, &green, &blue, &white);
    CIE_XYZ pcs(0.3457, 0.3586, 0.2957);
    fm->SetPCSWeiss(&pcs);

    Sensor_RGBVektor measured(count);
    CIE_XYZVektor xyz(count);
    for (int i = 0; i < count; ++i) {
        measured.AddRGB(measuredRgb[3 * i], measuredRgb[3 * i + 1], measuredRgb[3 * i + 2]);
        xyz.AddXYZ(reference[3 * i], reference[3 * i + 1], reference[3 * i + 2]);
    }
    fm->SetReferenzVektor(&xyz, setup.kind, setup.white);
    IVektor mask(count);
    // Marks the twelve patches 216 to 227 of chart type 3; the statistics loop skips the same
    // entries.
    for (int i = 0; i < count; ++i) mask.data[i] = (chartType == 3 && i >= 216 && i <= 227) ? 1 : 0;
    fm->SetFarbfeldMaske(&mask);

    CIE_LabVektor differences(count);
    // The loop below reads one difference per patch, so a shorter vector counts as a failed fit.
    if (fm->Kalibrierung(1, &measured, &differences, nullptr) != 0 || differences.count < count)
        return DVC_BAD_ARGUMENT;
    double sum = 0, smallest = 1e20, largest = -1e20;
    for (int i = 0; i < count; ++i) {
        if (mask.data[i] != 0) continue;
        const FarbTripel* d = differences.GetElement(i);
        const double distance = std::sqrt(d->p1 * d->p1 + d->p2 * d->p2 + d->p3 * d->p3);
        sum += distance;
        // std::min and std::max keep their first argument when the second is NaN. A NaN distance
        // therefore shows only in the sum, and the finite check meets it through the mean.
        smallest = std::min(smallest, distance);
        largest = std::max(largest, distance);
    }
    DMatrix result(3, 3);
    // The shape is checked first because nine values are read from the matrix without further
    // bounds.
    if (fm->GetKalibrierMatrix(&result) != 0 || result.rows != 3 || result.columns != 3 || !result.data)
        return DVC_BAD_ARGUMENT;
    // A chart far outside the range of real measurements can still fit to a
    // matrix whose differences are not numbers; that is no calibration.
    const double figures[3] = {smallest, largest, sum / count};
    if (!AllFinite(figures, 3) || !AllFinite(result.data, 9)) return DVC_BAD_ARGUMENT;
    std::copy(figures, figures + 3, statistics);
    std::copy(result.data, result.data + 9, matrix);
    return DVC_SUCCESS;
}

} // namespace devcore
