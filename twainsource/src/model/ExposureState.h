#pragma once
// The exposure as the hardware object keeps it: the camera's exposure and
// the one asked for (microseconds; the exposure reports write both on the
// camera API's thread too), the reports' hold rule (under the hardware
// object's image lock), the steps of the camera's exposure list and the
// spot exposure held while the automatic exposure is off.
#include "model/ExposureReports.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct CExposureState {
    std::atomic<uint32_t> m_nCameraExposure{0};
    std::atomic<uint32_t> m_nExposureUs{30000};
    CExposureReports m_exposureReports;
    std::vector<uint32_t> m_exposuresMs;
    int m_nExposureStep = -1;
    int m_nExposureStepMax = -1;
    double m_dExposureRange = 0.03;
    // The spot exposure that switching the automatic exposure off cleared:
    // switched on again, it measures the spot again. Any choice of the spot
    // exposure itself forgets it. Capability reactions only (one thread).
    bool m_bSpotExposureHeld = false;
};
