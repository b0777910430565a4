// The sensor-shift scanner calibration: four steps of the camera API's
// measurement of a focused grid, each step's passes reported to the
// progress procedure, and the positions file the calibrated positions are
// kept in.
//
// Threads and locks: HardwareCalibration.h.
#include "model/ModuleState.h"
#include "hardware/parts/HardwareCalibration.h"
#include "hardware/parts/HardwareLive.h"
#include "model/ScannerPositionsFile.h"
#include "hardware/parts/ShadingFiles.h"

#include "classlib/App.h"

#include "base/DataFolders.h"
#include "base/Path.h"
#include "base/Text.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

constexpr int kScanSteps = 4;
constexpr int32_t kFirstScanMode = 7;     // modes 7 to 10 for the steps 0 to 3
constexpr int32_t kPassesPerStep = 15;
constexpr int32_t kStartPositions = 1;
constexpr double kAccuracyLimit = 0.05;
constexpr uint8_t kFurtherSetting = 2;
// A pass whose errors (micrometres) are both within this is stored.
constexpr double kErrorLimit = 0.3;
// The camera API's result of an aborted job.
constexpr int32_t kAborted = UCX_ERR_ABORTED;

static_assert(sizeof(UcxScannerPositions) == 256, "the file holds the 256-byte record");

std::string LoadText(uint32_t id, const char* fallback) {
    std::string text;
    if (!AfxLoadString(id, &text)) text = fallback;
    return text;
}

std::string Fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// The positions file.

std::string ScannerPositionsPath(const std::string& cameraFileTag) {
    const std::string folder = CommonDataFolder();
    if (folder.empty()) return std::string();
    return folder + "Pads." + cameraFileTag + " Pzc";
}

bool WriteScannerPositions(const std::string& path, const UcxScannerPositions& positions) {
    if (path.empty()) return false;
    const std::string target = pfbase::ResolvePath(path);
    const std::string temporary = target + ".~new";
    bool written = false;
    try {
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(&positions), sizeof positions);
            out.close();
            written = !out.fail();
        }
        written = written && std::rename(temporary.c_str(), target.c_str()) == 0;
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) std::remove(temporary.c_str());
    return written;
}

bool ReadScannerPositions(const std::string& path, UcxScannerPositions* positions) {
    if (path.empty() || !positions) return false;
    try {
        std::ifstream in(pfbase::ResolvePath(path), std::ios::binary);
        if (!in) return false;
        UcxScannerPositions read{};
        in.read(reinterpret_cast<char*>(&read), sizeof read);
        if (in.gcount() != std::streamsize(sizeof read)) return false;
        *positions = read;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The calibration.

bool CHardwareCalibration::RunScannerSteps(std::string* message) {
    // A cancel given from here on (while live mode stops, too) is kept.
    m_cancel.BeginCancellable();
    m_live.Switch(false);
    {
        std::lock_guard<std::mutex> guard(m_scanLock);
        const std::string notCalibrated = LoadText(145, "Not calibrated");
        for (std::string& text : m_scanSteps) text = notCalibrated;
    }

    UcxAcquisParams params;
    std::memset(&params, 0, sizeof params);
    params.Version = UCX_TAG_300V;
    params.Bytes = sizeof params;
    params.runas = UCX_RUNAS_SINGLE;
    // The central half of the sensor.
    params.rcsensorBounds[0] = int32_t(m_camera.m_nSensorWidth / 4);
    params.rcsensorBounds[1] = int32_t(m_camera.m_nSensorHeight / 4);
    params.rcsensorBounds[2] = int32_t((3u * m_camera.m_nSensorWidth) >> 2);
    params.rcsensorBounds[3] = int32_t((3u * m_camera.m_nSensorHeight) >> 2);

    UcxScannerCalibSet settings;
    std::memset(&settings, 0, sizeof settings);
    settings.steps = kPassesPerStep;
    settings.startPositions = kStartPositions;
    settings.firstLimit = kAccuracyLimit;
    settings.secondLimit = kAccuracyLimit;
    settings.positionsValid = kFurtherSetting;

    int32_t result = UCX_OK;
    for (int step = 0; step < kScanSteps; ++step) {
        {
            std::lock_guard<std::mutex> guard(m_scanLock);
            m_nScanStep = step;
            m_nScanStatus = 0;
        }
        if (m_cancel.m_bAbort) break;
        params.mode = kFirstScanMode + step;
        result = camapi::ucxCalibrateScanner(m_facts.GuidLow(), m_facts.GuidHigh(), &params, &settings,
                                             m_port.scannerProc(), m_port.procUser());
        if (result != UCX_OK || m_cancel.m_bAbort) break;
    }
    if (m_cancel.m_bAbort) result = kAborted;
    const std::string text = ApiErrorText("ucxCalibrateScanner", result);
    if (message) *message = text;
    m_live.Switch(true);
    return result == UCX_OK;
}

int32_t CHardwareCalibration::OnScannerProgress(int32_t count, int32_t total, double errorX, double errorY) {
    try {
        const std::string measured =
            pfbase::FormatMessageText(LoadText(143, "%1 / %2"), {Fixed2(errorX), Fixed2(errorY)});
        int step;
        {
            std::lock_guard<std::mutex> guard(m_scanLock);
            m_nScanStatus = count;
            step = m_nScanStep;
            if (step >= 0 && step < kScanSteps) m_scanSteps[step] = measured;
        }
        if (errorX <= kErrorLimit && errorY <= kErrorLimit) {
            // Stored at once, also in the middle of a step; a later pass
            // overwrites it. Positions the camera API did not give are
            // never written over the last good ones.
            UcxScannerPositions positions{};
            const int32_t answer = camapi::ucxGetScannerPositions(m_facts.GuidLow(), m_facts.GuidHigh(), &positions);
            (void)ApiErrorText("ucxGetScannerPositions", answer);
            if (answer == UCX_OK) WriteScannerPositions(ScannerPositionsPath(m_facts.FileTag()), positions);
        } else if (!m_cancel.m_bAbort && count == total) {
            std::lock_guard<std::mutex> guard(m_scanLock);
            if (step >= 0 && step < kScanSteps) m_scanSteps[step] = LoadText(144, "Failed!");
        }
    } catch (...) {
        // Nothing thrown crosses into the camera API.
    }
    return m_cancel.m_bAbort ? 1 : 0;
}

void CHardwareCalibration::ScannerStep(int index, std::string* name, bool* isCurrent, int* status) {
    if (index < 0 || index >= kScanSteps) return;
    std::lock_guard<std::mutex> guard(m_scanLock);
    if (name) *name = m_scanSteps[index];
    if (isCurrent) *isCurrent = m_nScanStep == index;
    if (status) *status = m_nScanStatus;
}

// ---------------------------------------------------------------------------
// The hardware object's entry points.
