#pragma once
// The piezo-scan interface: the one entry of the sensor-shift scan. It
// measures the displacement between two shifted raw frames, turns a grid of
// shifted frames into corrected piezo commands, and places the raw frames of
// an n x n scan into colour planes, balances and merges them.
//
// Made by CreatePavetPiezoScanKalibrierungsInterface on a processing facade
// (whose green interpolation every measurement starts with) or on none, then
// with a facade of its own; released through the virtual destructor. A
// caller's facade stays the caller's.
//
// Parameter blocks (SetParameter / GetParameter):
//   1002  run control: callback int(int count, int max), then the count
//         interval (below 1 taken as 1)
//   1003  count interval (ints[0], below 1 taken as 1)
//   1005  context handed to the callback with context
//   1999  maximum grey value; only a value above 0 reaches the measurers.
//         Before the first write it reports the value the measurers use.
//   11001 measurement block: 7 ints (edge tolerance, edge pixel count,
//         minimum samples, reserved, position method, smoothing half-width,
//         fit method) and 4 doubles (piezo x min, x max, y min, y max);
//         every write reaches all three measurers
//   15001 two ints: shift of the gated colour interpolation (A) and of the
//         selective smoothing filter (B)
// GetParameterLen answers 2 ints, 0 doubles for 1999 and 7 ints, 4 doubles
// for every other id. Unknown ids change nothing.
//
// Run control is pointer-wide: SetAblaufParameter and GetAblaufParameter
// take a uintptr_t word for 1002 (plain callback), 1004 (callback with
// context, int(int count, int max, uintptr_t context)) and 1005 (context);
// the arrays SetParameter and GetParameter take for 1002 (callback, then
// interval) and 1005 (context) are uintptr_t words passed as int*.
//
// Algorithm ids: 11002 and 11003 the axis-shift measurers, 11004 the
// gradient-direction measurer; CalibrationStep takes any other id as 11004,
// MeasureImageDistance as 11002. Assembly ids are 15002 and up (see the
// operations).
//
// Every measurement and assembly operation runs in a monitored frame: the
// facade's plain count callback is taken off the facade while it runs and
// given back afterwards (a callback with context is not restored), the
// interface's own monitor counts, and its callback may stop the run. Results:
// 0 done, 2 out of memory, 5 the count callback asked to stop, 9 the
// measurement found too few usable edge pixels, its fit was degenerate or
// its images were missing; -1 from an assembly kernel that refused its
// arguments (sizes, phase, phase count). No exception leaves an operation;
// GetLastError always answers 0.
//
// One thread at a time per object; objects share nothing.
#include <cstdint>

class CBereich;
class CBereich_Offset;
class CI2Matrix;
class CTimeTable;
class PavetInterpolationsInterface;
class PiezoPxlPos;

// Where a raw frame's cells land in the planes: the first cell at column x0,
// row y0; each 2 x 2 raw cell advances sx columns and sy rows.
class RGBScanPosition {
public:
    RGBScanPosition() = default;
    RGBScanPosition(int x, int y, int stepX, int stepY) : x0(x), y0(y), sx(stepX), sy(stepY) {}
    int x0 = 0, y0 = 0, sx = 2, sy = 2;
};

// The same record for the rotated placements.
class RGBRotPosition {
public:
    RGBRotPosition() = default;
    RGBRotPosition(int x, int y, int stepX, int stepY) : x0(x), y0(y), sx(stepX), sy(stepY) {}
    int x0 = 0, y0 = 0, sx = 2, sy = 2;
};

class PavetPiezoScanKalibrierungsInterface {
public:
    PavetPiezoScanKalibrierungsInterface();
    virtual ~PavetPiezoScanKalibrierungsInterface();
    PavetPiezoScanKalibrierungsInterface(const PavetPiezoScanKalibrierungsInterface&) = delete;
    PavetPiezoScanKalibrierungsInterface& operator=(const PavetPiezoScanKalibrierungsInterface&) = delete;

    virtual int GetVersion(int& major, int& minor, int& build) = 0;  // 1, 16, 9
    virtual int GetLastError() = 0;
    virtual int SetAblaufParameter(int id, uintptr_t* value) = 0;
    virtual int SetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetAblaufParameter(int id, uintptr_t* value) = 0;
    virtual int GetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameterLen(int id, int& ints, int& doubles) = 0;

    // ---- measurement ----
    // One calibration step on a grid of perLine x lines frames (frame k in
    // line k / perLine): measures the frames' positions into `measured` and
    // writes corrected piezo commands into `targets`; `means` receives the
    // frames' green means.
    virtual int CalibrationStep(int id, CBereich_Offset* region, int perLine, int lines, CI2Matrix* images,
                                PiezoPxlPos* targets, PiezoPxlPos* measured, double* means) = 0;
    // The displacement of the second raw frame against the first.
    virtual int MeasureImageDistance(int id, CBereich_Offset* region, CI2Matrix* first, CI2Matrix* second,
                                     double& dx, double& dy) = 0;

    // ---- assembly: one call per raw frame; Bayer phase 0..3 is the red
    // pixel's place in the 2 x 2 cell (top left, top right, bottom left,
    // bottom right). Planes: red, row green, column green, blue (four) or
    // red, green sum, blue (three); the caller clears them first. ----
    // Also counts, per raw pixel, the frames in which it reached the
    // saturation level (the count plane has the raw frame's size).
    virtual int AssembleStep3(int id, int phase, RGBScanPosition* position, CI2Matrix* raw, CI2Matrix* red,
                              CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue, int saturation,
                              CI2Matrix* counts) = 0;
    virtual int AssembleStep2(int id, int phase, RGBScanPosition* position, CI2Matrix* raw, CI2Matrix* red,
                              CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue) = 0;
    virtual int AssembleStep(int id, int phase, RGBScanPosition* position, CI2Matrix* raw, CI2Matrix* red,
                             CI2Matrix* green, CI2Matrix* blue) = 0;
    // 15003 red and row green only, 15004 red and column green only, other
    // ids the rotated three-plane placement.
    virtual int AssembleStep(int id, int phase, RGBRotPosition* position, CI2Matrix* raw, CI2Matrix* red,
                             CI2Matrix* green, CI2Matrix* blue) = 0;
    // 15002 mirrors each plane outside the part the frames reached; other
    // ids do nothing.
    virtual int MirrorScanBorders(int id, int phase, RGBScanPosition* position, CI2Matrix* red,
                                  CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue) = 0;
    // Per scan phase (sx x sy phases, at most 40) the means of the four
    // planes over the region's pixels whose four values lie in low ..
    // maxGrey - 1; a phase without such pixels gets 0.
    virtual int EvaluateScanStatistik(int id, RGBScanPosition* position, CBereich_Offset* region, CI2Matrix* p1,
                                      CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4, int low, int maxGrey,
                                      int phases, double* m1, double* m2, double* m3, double* m4) = 0;
    // Equalises the scan phases' brightness in each plane to its brightest
    // phase, around the offset `low`.
    virtual int ScanBalance(int id, RGBScanPosition* position, int low, int maxGrey, CI2Matrix* red,
                            CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue) = 0;

    // ---- output: from the four balanced planes ----
    // In place, any id: red, green and blue end in p1, p2 and p4 (p3 is
    // scratch), smoothed.
    virtual int ScanOutputWithFilter(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2,
                                     CI2Matrix* p3, CI2Matrix* p4) = 0;
    // Into region-sized outputs, smoothed: 15003, 15004, 15005, 15006 the
    // green merge and guided colour interpolations; other ids the averaged
    // greens only.
    virtual int ScanOutputWithFilter(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2,
                                     CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2,
                                     CI2Matrix* o3) = 0;
    // In place: 15005 merges the greens into p2 and interpolates p1 and p4
    // (the region must span the planes' width); other ids only average the
    // greens into p2.
    virtual int ScanOutput(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                           CI2Matrix* p4) = 0;
    // Into region-sized outputs: 15003, 15004, 15005 merged and
    // interpolated; other ids copied with averaged greens.
    virtual int ScanOutput(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                           CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) = 0;

    // The step table of the measurer of the id (11002, 11003, 11004), else
    // the interface's own, which stays empty. Owned by the object.
    virtual CTimeTable* GetZeitTabelle(int id) = 0;
};

// A new interface on `facade` (null: on a facade of its own, maximum grey
// 0x3fff), or null when it cannot be allocated.
PavetPiezoScanKalibrierungsInterface* CreatePavetPiezoScanKalibrierungsInterface(
    PavetInterpolationsInterface* facade);
