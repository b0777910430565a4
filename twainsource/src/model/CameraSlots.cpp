// The module-wide state of the hardware layer: the camera list of the last
// search, the firmware texts of its cameras and the device source's flags.
// They outlive every hardware object, so a hardware object built again
// finds the firmware texts of the cameras it had.
#include "model/CameraSlots.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::mutex g_firmwareLock;   // camera initialisation writes, the user interface reads
std::string g_firmwareTexts[kHardwareCameraSlots];
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_closing{false};

} // namespace

HardwareCameraList& CameraList() {
    static HardwareCameraList list;
    return list;
}

bool SetFirmwareText(int index, const std::string& text) {
    if (index < 0 || index >= kHardwareCameraSlots) return false;
    std::lock_guard<std::mutex> guard(g_firmwareLock);
    g_firmwareTexts[index] = text;
    return true;
}

std::string FirmwareText(int index) {
    const int slot = std::clamp(index, 0, kHardwareCameraSlots - 1);
    std::lock_guard<std::mutex> guard(g_firmwareLock);
    return g_firmwareTexts[slot];
}

void SetHardwareInitialised(bool initialised) { g_initialised = initialised; }
bool HardwareInitialised() { return g_initialised; }
void SetSourceClosing(bool closing) { g_closing = closing; }
bool SourceClosing() { return g_closing; }
