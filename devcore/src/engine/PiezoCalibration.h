#pragma once
// The engine's sensor-shift measurement: the displacement between two
// shifted raw frames, through the piezo-scan calibration interface made on
// the engine's processing facade for the call.
#include <devcore/DvcCalibration.h>

class PavetInterpolationsInterface;

namespace devcore {

// Red-phase word of the image-processing library for a Bayer phase 1..4
// (1, 0, 2, 3); other phases give 1.
int RedPhaseCode(int bayerPhase);

// Fills the record's two shift values. 0; 1 when the measurement fails or
// the interface cannot be had; 2 for missing images or a region outside
// them (nothing measured).
int SetupPiezoCalibration(PavetInterpolationsInterface* facade, DvcPiezoCalibrationRecord& record);

} // namespace devcore
