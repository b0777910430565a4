#pragma once
// The camera slots both sides speak of: the module-wide state every hardware
// operation shares (one camera API, one hardware object per process), the
// cameras of the last search with their firmware texts, and the device
// source's module flags. The firmware texts are as many as the camera list,
// so no camera index writes past them; they keep their contents when the
// hardware object is destroyed and built again.
#include <cstdint>
#include <string>

// Camera slots the camera API's search fills: up to ten cameras.
constexpr int kHardwareCameraSlots = 10;

struct HardwareCameraList {
    uint64_t guids[kHardwareCameraSlots] = {};   // low half, high half
    int count = 0;                               // cameras of the last search
};
HardwareCameraList& CameraList();
// Writes slot `index`'s firmware text; false (nothing written) outside the
// list. Guarded, so camera initialisation on the watch thread and the user
// interface may meet.
bool SetFirmwareText(int index, const std::string& text);
// The text of a slot; a slot beyond the texts gives the last one, a negative
// one the first.
std::string FirmwareText(int index);
// Module flags of the device source: the camera was initialised by the last
// open, and the data source is closing.
void SetHardwareInitialised(bool initialised);
bool HardwareInitialised();
void SetSourceClosing(bool closing);
bool SourceClosing();
