/*
 * Measures sensor shift in two ways. SetupPiezoCalibration finds the displacement between two raw
 * frames and writes it to the record; PiezoCalibrationStep works on a whole grid of frames held in
 * CPiezoStepData, which must first be sized by Allocate and given its frames and region. Both
 * build their library object for the one call and turn the region's exclusive ends into inclusive
 * ones.
 */
#include "engine/PiezoCalibration.h"

#include <pixcore/DPSC_Piezo.h>
#include <pixcore/Matrizen.h>
#include <pixcore/PavetPiezoScanKalibrierungsInterface.h>

#include <memory>
#include <utility>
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

// Phase code 0 and the field's initial value 1 both give red phase 1 in RedPhaseCode.
void CPiezoStepData::Reset() {
    Free();
    stride = firstColumn = firstRow = endColumn = endRow = 0;
    for (int k = 0; k < 4; ++k) {
        channelMeans[k] = 0;
        channelCounts[k] = 0;
    }
    statusReport = nullptr;
    statusContext = 0;
    statusInterval = 0;
    swapPlanes = false;
    lowLimit = highLimit = 255;
    phaseCode = 0;
}

int CPiezoStepData::Allocate(int cols, int rws) {
    if (cols < 0 || rws < 0) return 1;
    const std::size_t n = std::size_t(cols) * std::size_t(rws);
    // Only the count decides: going from 4 x 3 to 6 x 2 keeps all arrays with their old contents
    // and changes just the grid. Otherwise the old arrays are freed before the new ones are made,
    // so both never take memory at once.
    if (n != frames.size() || n != ints[0].size()) {
        Free();
        try {
            for (auto& v : ints) v.assign(n, 0);
            for (auto& v : doubles) v.assign(n, 0.0);
            frames.assign(n, nullptr);
        } catch (const std::bad_alloc&) {
            Free();
            return 1;
        }
    }
    columns = cols;
    rows = rws;
    return 0;
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void CPiezoStepData::Free() {
    for (auto& v : ints) std::vector<int32_t>().swap(v);
    for (auto& v : doubles) std::vector<double>().swap(v);
    std::vector<const uint16_t*>().swap(frames);
    columns = rows = 0;
}

int CPiezoStepData::MeasureChannelMeans() {
    // Even bounds keep each channel on its own place in the 2 x 2 pattern: a first column of 5
    // becomes 6, an end row of 7 becomes 6.
    const int x0 = (firstColumn + 1) & ~1;
    const int y0 = (firstRow + 1) & ~1;
    const int y1 = endRow & ~1;
    if (frames.empty() || stride <= 0 || x0 < 0 || y0 < 0 || endColumn > stride) return 2;
    double totals[4] = {};
    int64_t counts[4] = {};
    for (const uint16_t* frame : frames) {
        if (!frame) return 2;
        // Bit 0 of k picks the column and bit 1 the row, so k = 2 sums odd rows and even columns.
        for (int k = 0; k < 4; ++k) {
            for (int y = y0 + (k >> 1); y < y1; y += 2) {
                const uint16_t* row = frame + std::size_t(y) * std::size_t(stride);
                for (int x = x0 + (k & 1); x < endColumn; x += 2) {
                    totals[k] += row[x];
                    ++counts[k];
                }
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        channelCounts[k] = counts[k];
        channelMeans[k] = counts[k] > 0 ? totals[k] / double(counts[k]) : totals[k];
    }
    return 0;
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
    // Columns 100 up to the exclusive end 200 go in as 100 to 199.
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

int PiezoCalibrationStep(PavetInterpolationsInterface* facade, CPiezoStepData& s) {
    const std::size_t n = std::size_t(s.columns) * std::size_t(s.rows);
    if (s.columns <= 0 || s.rows <= 0 || s.frames.size() != n || s.endRow <= s.firstRow) return 2;
    for (const auto& v : s.ints)
        if (v.size() != n) return 2;
    for (const auto& v : s.doubles)
        if (v.size() != n) return 2;
    // Besides the means this checks the frames: a null one ends the step here, before the stage is
    // built and given the pointers.
    if (s.MeasureChannelMeans() != 0) return 2;
    std::unique_ptr<DPSC_Piezo> stage;
    try {
        stage = std::make_unique<DPSC_Piezo>(facade);
    } catch (int) {
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (s.statusReport)
        stage->SetProgressFunction_mC(reinterpret_cast<void*>(s.statusReport), s.statusInterval, s.statusContext);
    CBereich_Offset region;
    region.Init(s.firstColumn, s.firstRow, s.endColumn - 1, s.endRow - 1);
    region.redPhase = RedPhaseCode(s.phaseCode);
    int32_t* piezoX = s.ints[0].data();
    int32_t* piezoY = s.ints[1].data();
    int32_t* newX = s.ints[2].data();
    int32_t* newY = s.ints[3].data();
    // Sensors whose piezo axes cross the pixel axes.
    if (s.swapPlanes) {
        // Only the local pointers trade places; the arrays in the step data keep their order, so
        // the caller finds its values where it put them.
        std::swap(piezoX, piezoY);
        std::swap(newX, newY);
    }
    // The stage takes an array of non-const pointers, so it gets a copy of the pointer list; the
    // samples are not copied.
    std::vector<uint16_t*> frames(n);
    for (std::size_t k = 0; k < n; ++k) frames[k] = const_cast<uint16_t*>(s.frames[k]);
    return stage->CalibrationStep(&region, s.columns, s.rows, s.stride, s.endRow, frames.data(), piezoX, piezoY,
                                  s.doubles[0].data(), s.doubles[1].data(), newX, newY, s.doubles[2].data(),
                                  s.doubles[3].data());
}

} // namespace devcore
