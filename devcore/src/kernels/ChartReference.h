#pragma once
// Built-in colour reference data for the colour-matrix computation: XYZ of
// chart patches (white Y about 90) and sets of primary chromaticities.
namespace devcore {

struct ChartReference {
    int patchCount;
    const double (*xyz)[3];   // patchCount rows of X, Y, Z
};

// Chart type 1: the 24-patch colour rendition chart (4 rows by 6 columns,
// listed column by column). Types 2 (140 patches) and 3 (240 patches) have
// no reference table in this build, so they answer null like any unknown
// type (see the .cpp).
const ChartReference* GetChartReferenceXYZ(int chartType);

// x, y of red, green, blue and white: set 1, set 2, or the default set for
// any other value.
const double* GetChartPrimaries(int set);

} // namespace devcore
