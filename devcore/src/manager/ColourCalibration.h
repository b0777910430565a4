#pragma once
// The colour correction matrix of a camera from a measured colour chart,
// through the image-processing library's colour-management interface.
#include <cstdint>

namespace devcore {

// Chart type 1, 2, 3 use their built-in reference (24, 140, 240 patches;
// the count must match); other types take the caller's reference and white
// index. 0 with the nine matrix values (row by row) and the statistics
// (smallest, largest, mean Lab distance over all patches); 2 for a wrong
// count, a missing reference or a calibration the interface refuses, with
// both outputs untouched.
int32_t ComputeColorMatrix9(int32_t chartType, const double* referenceXyz, const double* measuredRgb,
                            int32_t count, int32_t whiteIndex, int32_t primariesSet, double* matrix,
                            double* statistics);

} // namespace devcore
