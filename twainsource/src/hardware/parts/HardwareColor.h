#pragma once
// The colour of the camera's images (CHardware owns one): the one-push white
// balance and the colour calibration, both measured on the running live
// image, the colour processing that sends the colour capabilities to the
// camera, and the default colour matrix.
//
// Threads: every operation runs on the thread that asks for it (the
// application's or the dialog's thread), synchronously, while the camera
// API's live callbacks deliver frames on their own threads.
//
// Locks: the live callbacks replace the newest frame under the hardware
// object's image lock (m_live.LiveImageLock()); the measurements read the
// frame and its counters only under that lock and hold it for the whole
// measurement, and every capability write happens outside it (a write
// notifies the capability's owner, whose reactions may come back into the
// hardware object). The two arrays below are used on the asking thread
// only.
#include "hardware/parts/CameraFacts.h"
#include "model/ImageFormat.h"
#include "model/CameraSettings.h"
#include "model/ReferenceState.h"

#include "base/GlobalMemory.h"
#include "ui/Types.h"

#include <cstdint>
#include <functional>
#include <string>

class CHardwareLive;
class CTWAINCap;

class CHardwareColor {
public:
    // What the colour measurements ask of their owner.
    struct Port {
        // The capability, of the hardware layer or the device source; null
        // when missing.
        std::function<CTWAINCap*(uint32_t id)> capability;
        // The live format; the live buffer (an 8-bit grey bitmap of (width x
        // channels) x height, the memory exception when it cannot be had)
        // and the memory exception's report (CAP_ERROR_INFO 301); a view's
        // size (1 the live display).
        std::function<CImageFormat()> liveFormat;
        std::function<uint8_t*(pfbase::GlobalHandle* block)> liveBuffer;
        std::function<void(bool capture)> memoryError;
        std::function<pfui::SIZE(int view)> viewSize;
        // The colour matrix preset, the colour saturation sent to the camera,
        // and the owner's white balance reset.
        std::function<int()> matrixPreset;
        std::function<void(double saturation)> sendSaturation;
        std::function<void()> resetBalance;
    };

    CHardwareColor(Port port, const CCameraFacts& facts, CHardwareLive& live, const CCameraSettings& camera,
                   const CReferenceState& refs)
        : m_port(std::move(port)), m_facts(facts), m_live(live), m_camera(camera), m_refs(refs) {}
    CHardwareColor(const CHardwareColor&) = delete;
    CHardwareColor& operator=(const CHardwareColor&) = delete;

    // One-push white balance over `region` (live display pixels; null for
    // the whole live display): 1 done, -1 no live frame in time, -37 too few
    // usable pixels, -36 more over-exposed than dark pixels. The region is
    // clipped to the newest frame. Live mode must be running with the
    // display taking its images: without, -1 at once and nothing changes.
    int BalanceWhite(const pfui::RECT* region);
    // Colour calibration over the 24 patches of a colour chart in `region`
    // (live format pixels; null for the whole live format): true when a new
    // matrix was set; `message` gets a failure text or the camera API's text
    // of the calculation. Live mode must be running.
    bool CalibrateChart(const pfui::RECT* region, std::string* message);
    // Sends white balance, hue and saturation correction and colour matrix
    // of the capabilities to the camera; live mode stays as it is.
    bool SendColourProcessing();
    // Selects the stored default colour matrix (preset 5000); colour cameras
    // only.
    void SelectDefaultMatrix();
    // Resets every image parameter to its default; missing capabilities
    // are skipped.
    void ResetParameters();

    // The red, green and blue factors before a one-push white balance.
    using Factors = double[3];
    Factors& SavedWhiteBalance() { return m_dSavedWhiteBalance; }
    // The default colour matrix, in the order of ICAP_COLOR_MATRIX00, 01,
    // 02, 10, 11, 12, 20, 21, 22.
    using Matrix = double[9];
    Matrix& ColorMatrix() { return m_colorMatrix; }

private:
    double m_dSavedWhiteBalance[3] = {};
    double m_colorMatrix[9] = {};
    // The colour calibration's steps (HardwareColor.cpp).
    struct Chart;
    void StartMeasuringRun();
    bool MeasureChart(const pfui::RECT& asked, bool flipHorizontal, bool flipVertical, Chart* chart);
    bool SetCalibratedMatrix(Chart& chart, std::string* message);
    void EndMeasuringRun();

    const Port m_port;
    const CCameraFacts& m_facts;
    CHardwareLive& m_live;
    const CCameraSettings& m_camera;
    const CReferenceState& m_refs;
};
