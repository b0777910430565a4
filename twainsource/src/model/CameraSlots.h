#pragma once
// The camera slots both sides speak of: the module-wide state every hardware
// operation shares (one camera API, one hardware object per process), the
// cameras of the last search with their firmware texts, and the device
// source's module flags. The firmware texts are as many as the camera list,
// so no camera index writes past them; they keep their contents when the
// hardware object is destroyed and built again.
#include "common/KbException.h"
#include "ucxcam/UcxRecords.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The hardware object's cameras: the one in use (a slot of the list), the
// camera API's information, each slot's type with its summary and id text,
// the camera the device source remembered (-1 none), whether one is open,
// the common data folder the scanner positions are read from (empty: the
// platform's), and the error records of the last initialisation.
struct CCameraSlotState {
    int m_nCamera = 0;
    ucxInfo m_info{};
    int m_types[kHardwareCameraSlots] = {};
    std::vector<UcxCameraTypeSummary> m_summaries;
    std::string m_cameraIds[kHardwareCameraSlots];
    int m_nRememberedCamera = -1;
    bool m_bCameraOpen = false;
    std::string m_commonDataFolder;
    std::vector<KbErrorInfo> m_initErrors;
};
