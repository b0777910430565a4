#pragma once
// Assembly of a sensor-shift scan: the raw Bayer frames of an n x n scan are
// placed into colour planes (one call per frame, at the frame's position),
// the plane borders no frame reached are mirrored in, brightness differences
// between the scan phases are equalised, and the planes are combined into
// red, green and blue, red and blue interpolated along edges guided by green.
//
// Placement: raw cell (i, j) (raw rows 2i, 2i + 1, columns 2j, 2j + 1) lands
// at plane position (y0 + i sy, x0 + j sx); with hx = sx / 2, hy = sy / 2 a
// pixel at (a, b) of the cell goes to q + (a hy, b hx). Only as many raw
// columns (rows) are used as keep (C + 1) hx <= plane width, in whole cells;
// cells any of whose targets fall outside the planes are skipped. Red and
// blue are assigned, greens added.
//
// Results: 0, or -1 (nothing written) for missing planes, a phase outside
// 0..3 in a placement, a count plane not of the raw frame's size, more than
// 40 scan phases, steps below 1 where phases are counted, planes or outputs
// of sizes that do not fit, or a region too small for the kernel. Work
// memory that cannot be had throws the int 2 (the interface catches it);
// temporaries are released on every path. Products and weighted means are
// computed in 64 bits.
#include "pixcore/Matrizen.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"

namespace pixcore::scan {

constexpr int kScanPhasenMax = 40;

int AssembleScanCell3(int phase, const RGBScanPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                      CI2Matrix* green, CI2Matrix* blue);
int AssembleScanCell4(int phase, const RGBScanPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                      CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue);
int AssembleScanCell4Sat(int phase, const RGBScanPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                         CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue, int saturation,
                         CI2Matrix* counts);
// As AssembleScanCell3, a bottom pixel offset by hx rows (cells still
// advance by sy).
int AssembleRotCell(int phase, const RGBRotPosition* pos, const CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue);
// Offsets relative to red at q: row green at q + (0, +-hx), blue at
// q + (+-hx, +-hx); the column green is not used (all assigned).
int AssembleRotCellRowGreen(int phase, const RGBRotPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                            CI2Matrix* green, CI2Matrix* blue);
// Column green at q + (+-hx, 0); the row green is not used.
int AssembleRotCellColumnGreen(int phase, const RGBRotPosition* pos, const CI2Matrix* raw, CI2Matrix* red,
                               CI2Matrix* green, CI2Matrix* blue);

// Each plane mirrored outside the part a scan with steps sx, sy reached
// (phases other than 0..3 take phase 0's regions).
int MirrorPlaneBorders(int phase, const RGBScanPosition* pos, CI2Matrix* red, CI2Matrix* rowGreen,
                       CI2Matrix* columnGreen, CI2Matrix* blue);

// Phase of plane pixel (r, c): c mod sx + (r mod sy) sx. m1..m4 get sx x sy
// entries. `count` (at most 40) is the caller's phase count.
int ScanPhaseMeans(const RGBScanPosition* pos, const CBereich* region, const CI2Matrix* p1, const CI2Matrix* p2,
                   const CI2Matrix* p3, const CI2Matrix* p4, int low, int high, int count, double* m1, double* m2,
                   double* m3, double* m4);
// gain = (largest mean - offset) / (mean - offset) per plane and phase; a
// phase whose mean is 0 or not above the offset keeps gain 1.
int ScanPhaseGains(int count, int offset, const double* const means[4], double* const gains[4]);
// v = ((v - offset) trunc(gain 8192) >> 13) + offset, held in 0..maxGrey.
int ApplyScanPhaseGains(const RGBScanPosition* pos, int offset, int maxGrey, int count,
                        const double* const gains[4], CI2Matrix* const planes[4]);
// The whole balance: means with bounds 2 low .. maxGrey - 1, gains, applied.
int ScanBalanceKernel(const RGBScanPosition* pos, int low, int maxGrey, CI2Matrix* p1, CI2Matrix* p2,
                      CI2Matrix* p3, CI2Matrix* p4);

// merged = greens weighted by each other's deviation from its binomial
// smoothing; mean = their truncated mean. Outputs region-sized.
int MergeGreenSmoothWeighted(const CBereich* region, const CI2Matrix* g1, const CI2Matrix* g2, CI2Matrix* merged,
                             CI2Matrix* mean);
// In place on a: weighted by the other plane's five-point Laplacian.
int MergeGreenLaplaceWeighted(const CBereich* region, CI2Matrix* a, const CI2Matrix* b);

// p a full plane read at the region, g and out region-sized.
int InterpolateColourGreenLaplace(const CBereich* region, int maxGrey, const CI2Matrix* p, const CI2Matrix* g,
                                  CI2Matrix* out);
int InterpolateColourLaplaceDifference(const CBereich* region, int maxGrey, const CI2Matrix* p,
                                       const CI2Matrix* g, CI2Matrix* out);
int InterpolateColourGated(const CBereich* region, int maxGrey, int shift, const CI2Matrix* p, const CI2Matrix* g,
                           CI2Matrix* out);
// p and g full planes; the region must span the planes' width.
int InterpolateColourGatedInPlace(const CBereich* region, int maxGrey, int shift, CI2Matrix* p,
                                  const CI2Matrix* g);

// ---- output combinations (p1 red, p2 row green, p3 column green, p4 blue) ----
int ScanOutputCopy(const CBereich* region, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4,
                   CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3);
int ScanOutputSmoothed(const CBereich* region, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4,
                       CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3);
// Unsmoothed merge and interpolation into the outputs: kind 15003, 15004 or
// 15005 (gated with `shift`).
int ScanOutputMerged(int kind, const CBereich* region, int maxGrey, int shift, CI2Matrix* p1, CI2Matrix* p2,
                     CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3);
int FilteredOutputGreenLaplace(const CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                               CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3);
int FilteredOutputLaplaceDifference(const CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2,
                                    CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3);
int FilteredOutputGated(const CBereich* region, int maxGrey, int shift, CI2Matrix* p1, CI2Matrix* p2,
                        CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3);
int FilteredOutputGatedSelective(const CBereich* region, int maxGrey, int shift, int filterShift, CI2Matrix* p1,
                                 CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2,
                                 CI2Matrix* o3);
// In place (slot 15005 form): greens merged into p2, p1 and p4 interpolated.
int ScanOutputInPlace(const CBereich* region, int maxGrey, int shift, CI2Matrix* p1, CI2Matrix* p2,
                      CI2Matrix* p3, CI2Matrix* p4);
// In place with smoothing: red p1, green p2, blue p4; p3 scratch.
int FilteredOutputInPlace(const CBereich* region, int maxGrey, int shift, int filterShift, CI2Matrix* p1,
                          CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4);

}  // namespace pixcore::scan
