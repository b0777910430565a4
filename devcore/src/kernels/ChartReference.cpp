#include "kernels/ChartReference.h"

#include <array>

namespace devcore {

namespace {

// The 24-patch chart's published chromaticities (x, y) and luminance Y
// under illuminant C, in chart order row by row (dark skin .. black).
struct XyY {
    double x, y, Y;
};
constexpr XyY kRenditionChart[24] = {
    {0.400, 0.350, 10.1}, {0.377, 0.345, 35.8}, {0.247, 0.251, 19.3}, {0.337, 0.422, 13.3},
    {0.265, 0.240, 24.3}, {0.261, 0.343, 43.1}, {0.506, 0.407, 30.1}, {0.211, 0.175, 12.0},
    {0.453, 0.306, 19.8}, {0.285, 0.202, 6.6},  {0.380, 0.489, 44.3}, {0.473, 0.438, 43.1},
    {0.187, 0.129, 6.1},  {0.305, 0.478, 23.4}, {0.539, 0.313, 12.0}, {0.448, 0.470, 59.1},
    {0.364, 0.233, 19.8}, {0.196, 0.252, 19.8}, {0.310, 0.316, 90.0}, {0.310, 0.316, 59.1},
    {0.310, 0.316, 36.2}, {0.310, 0.316, 19.8}, {0.310, 0.316, 9.0},  {0.310, 0.316, 3.1},
};

// XYZ of the patches listed column by column: patch p lies in row p mod 4,
// column p div 4 of the chart.
std::array<std::array<double, 3>, 24> BuildRenditionChart() {
    std::array<std::array<double, 3>, 24> t{};
    for (int p = 0; p < 24; ++p) {
        const XyY& v = kRenditionChart[(p % 4) * 6 + p / 4];
        t[std::size_t(p)] = {v.x / v.y * v.Y, v.Y, (1 - v.x - v.y) / v.y * v.Y};
    }
    return t;
}

const std::array<std::array<double, 3>, 24> kChart24 = BuildRenditionChart();

const ChartReference kChartType1 = {24, reinterpret_cast<const double (*)[3]>(kChart24.data())};

constexpr double kPrimaries1[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3297};
constexpr double kPrimaries2[8] = {0.64, 0.34, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3297};
constexpr double kPrimariesDefault[8] = {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127, 0.3297};

} // namespace

// The 140- and 240-patch charts' reference tables are measured data sets
// that this build does not carry; answering null keeps a calibration from
// running on made-up patches.
const ChartReference* GetChartReferenceXYZ(int chartType) { return chartType == 1 ? &kChartType1 : nullptr; }

const double* GetChartPrimaries(int set) {
    switch (set) {
    case 1: return kPrimaries1;
    case 2: return kPrimaries2;
    default: return kPrimariesDefault;
    }
}

} // namespace devcore
