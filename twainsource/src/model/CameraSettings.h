#pragma once
// What the hardware object learnt of the current camera when it opened it
// (the sensor's size, its pixels' size and reference size in hundredths,
// whether it has colour controls and binning modes, the focus rectangle)
// and the settings the capture takes from the
// definitions: the longest exposure (seconds), the QVORA value, the scan's
// sharpening, and the default image parameters (DefaultDefinitions.h names
// them).
#include "ui/Types.h"

#include <cstdint>

struct CCameraSettings {
    uint32_t m_nSensorWidth = 0;
    uint32_t m_nSensorHeight = 0;
    double m_dMaxExposure = 600.0;
    int m_nQvoraValue = 1;
    int m_nScanSharpening = 1;
    double m_defaults[10] = {};
    int m_nPixelRefX = 100;
    int m_nPixelRefY = 100;
    double m_dPixelWidth = 0;
    double m_dPixelHeight = 0;
    bool m_bColorControls = true;
    bool m_bBinningModes = false;
    pfui::RECT m_focusRect{0, 0, 0, 0};
};
