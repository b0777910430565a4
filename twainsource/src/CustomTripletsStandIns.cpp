// Stand-ins for what the custom triplets and the shading references call
// before the data source's other areas bring them: the lifecycle (the
// hardware object the source owns, pending camera arrival or removal), the
// configuration files (the common data folder, the refill of the shading
// list), the live image, the capture's abort and the colour operations.
// Each keeps the name and the contract of the real operation and does no
// more than the triplets need; the file goes when the real ones arrive.
#include "Hardware.h"
#include "KovixTwain.h"
#include "ShadingFiles.h"

#include "twain/Constants.h"

#include "base/Bitmap.h"
#include "base/DataFolders.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

// ---------------------------------------------------------------------------
// Lifecycle and configuration files.

// No lifecycle follows the camera's arrival and removal yet.
bool CKovixTwain::CameraChangePending() { return false; }

std::string CommonDataFolder() {
    std::string root;
    if (!pfbase::GetDataFolder(pfbase::DataFolder::CommonAppData, true, &root)) return std::string();
    const std::string folder = root + "/Vemor VXC410";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error) ? folder + "/" : std::string();
}

void CKovixTwain::UpdateShadingList() {
    CHardware* hardware = GetHardware();
    CTWAINCap* list = hardware ? hardware->GetCap(ICAP_SHADING_REFERENCE) : nullptr;
    if (!list) return;
    std::string previous;
    list->GetString(&previous, CAPITEM_CURRENT, nullptr);
    list->RemoveAllItems();
    list->SetNotify(false);
    const std::string suffix = "." + hardware->GetCameraFileTag() + " Srf";
    bool found = false;
    std::error_code error;
    const std::string folder = CommonDataFolder();
    if (!folder.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string file = entry.path().filename().string();
            if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string name = file.substr(0, file.size() - suffix.size());
            list->SetString(name, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
            if (name == previous) {
                list->SetString(name, CAPITEM_CURRENT, false, nullptr, false);
                found = true;
            }
        }
    }
    list->SetString(ShadingTemporaryText(), CAPITEM_VALUE | CAPITEM_REMOVE, false, nullptr, false);
    list->SetString(ShadingNoneText(), CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
    if (!found) list->SetString(ShadingNoneText(), CAPITEM_CURRENT, false, nullptr, false);
    list->SetNotify(true);
}

// ---------------------------------------------------------------------------
// Live image: the newest live frame as a 24-bit packed bitmap.

pfbase::GlobalHandle CHardware::GetLiveImage(TW_IMAGEINFO*) {
    if (!m_bLive) return nullptr;
    std::vector<uint8_t> rows;
    int width = 0, height = 0, rowBytes = 0;
    if (!CopyLiveFrame(&rows, &width, &height, &rowBytes)) return nullptr;
    pfbase::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = uint32_t(rows.size());
    pfbase::GlobalHandle block = pfbase::GlobalAlloc(pfbase::kGmemMoveable, sizeof header + rows.size());
    if (!block) return nullptr;
    auto* bytes = static_cast<uint8_t*>(pfbase::GlobalLock(block));
    if (!bytes) {
        pfbase::GlobalFree(block);
        return nullptr;
    }
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, rows.data(), rows.size());
    pfbase::GlobalUnlock(block);
    return block;
}

// Normalised coordinates (view 3) to the live format's pixels; other views
// as they are.
pfui::RECT CHardware::TransformRect(pfui::RECT from, int fromView, int, bool, bool) {
    if (fromView != 3) return from;
    const ImageFormat format = GetLiveFormat();
    auto x = [&](int32_t v) { return int32_t(int64_t(v) * format.size.cx / 10000); };
    auto y = [&](int32_t v) { return int32_t(int64_t(v) * format.size.cy / 10000); };
    return pfui::RECT{x(from.left), y(from.top), x(from.right), y(from.bottom)};
}

// ---------------------------------------------------------------------------
// Capture.

void CHardware::AbortAcquisition(bool wakeWaiter) {
    camapi::ucxAbortAcquisition(GuidLo(), GuidHi());
    if (!wakeWaiter) return;
    m_bCaptureAborted = true;
    if (m_hImageReady) m_hImageReady->set();
}

// ---------------------------------------------------------------------------
// Colour: nothing is measured here, so nothing is reported as done.

int CHardware::DoWhiteBalance(pfui::RECT*) { return 0; }

bool CHardware::CalibrateColors(pfui::RECT*, std::string* message) {
    if (message) message->clear();
    return false;
}

void CHardware::ApplyDefaultColorMatrix() {}

void CHardware::SetDefaultParameters() {}
