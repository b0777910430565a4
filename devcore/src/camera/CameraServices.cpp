// The camera object's service operations that are not acquisitions: the
// transfer mode, image-processing parameters, DIB tables, the feature list,
// sensor register reads, the version blocks stored in the camera and the
// image information of a scan.
#include "camera/Camera.h"

#include "camera/SyntheticCamera.h"
#include "image/DibLuts.h"
#include "services/DefectLists.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace devcore {

namespace {

constexpr uint32_t kInternConfigTransferMode = 5;

// These two ids go from SetBVParameter straight to the engine's list. Other ids are kept in the
// list of one configuration.
constexpr int32_t kBVRunControl = 1002;
constexpr int32_t kBVRunControlNext = 1003;

} // namespace

// The mode is two choices in one number: modes 1 and 3 send the value 2, modes 0 and 2 send 1, and
// modes 2 and 3 also set twoField_. Mode 2, for example, gives two fields with the value 1.
int32_t CCamera::SetTransferMode(int32_t mode) {
    if (mode < 0 || mode > 3) return DVC_BAD_ARGUMENT;
    // A transfer that is still open is closed first, but not under an online run, which is refused
    // instead. The single state and the transfer record are reset with it, or they would still
    // describe an open transfer.
    if (transport::BusL_GetFrameTransferMode(idLo_, idHi_) != BUSL_TRANSFER_CLOSED) {
        if (online_) return DVC_ONLINE_RUNNING;
        if (transport::BusL_CloseFrameTransfer(idLo_, idHi_) != BUSL_OK) return DVC_FRAME_TRANSFER_NOT_CLOSED;
        singleState_ = 0;
        transfer_.MarkClosed();
    }
    twoField_ = mode == 2 || mode == 3;
    // The value travels as the pointer argument itself.
    const uintptr_t value = mode == 1 || mode == 3 ? 2 : 1;
    return TransportStatus(
        transport::BusL_InternConfig(idLo_, idHi_, reinterpret_cast<int32_t*>(value), kInternConfigTransferMode));
}

int32_t CCamera::GetBVParameter(int32_t id, int32_t* ints, int32_t& intCount, double* doubles,
                                int32_t& doubleCount) {
    // The first call passes null arrays and so only asks for the sizes. The counts returned to the
    // caller are the full sizes, not the number copied: with room for 3 of 5 integers, 3 are
    // copied and intCount comes back as 5.
    CEngineDefectList store(engine_.DefectServices());
    int32_t ni = 0, nd = 0;
    if (store.GetBVParameter(id, nullptr, ni, nullptr, nd) != DVC_SUCCESS || ni < 0 || nd < 0)
        return DVC_BAD_ARGUMENT;
    if (ints || doubles) {
        // The facade fills whole blocks; the caller's arrays get what fits.
        try {
            // The spare element keeps data() from being null when a count is zero, since null
            // arrays are how the sizes are asked for.
            std::vector<int32_t> allInts(size_t(ni) + 1);
            std::vector<double> allDoubles(size_t(nd) + 1);
            int32_t gi = ni, gd = nd;
            if (store.GetBVParameter(id, allInts.data(), gi, allDoubles.data(), gd) != DVC_SUCCESS)
                return DVC_BAD_ARGUMENT;
            // A negative caller count copies nothing, and one above ni is cut to ni.
            if (ints) std::copy_n(allInts.begin(), std::clamp(intCount, 0, ni), ints);
            if (doubles) std::copy_n(allDoubles.begin(), std::clamp(doubleCount, 0, nd), doubles);
        } catch (const std::bad_alloc&) {
            return DVC_BAD_ARGUMENT;
        }
    }
    intCount = ni;
    doubleCount = nd;
    return DVC_SUCCESS;
}

int32_t CCamera::SetBVParameter(int32_t id, int32_t index, int32_t* ints, double* doubles) {
    if (index < 0 || index >= kConfigurations) return DVC_BAD_ARGUMENT;
    CEngineDefectList store(engine_.DefectServices());
    int32_t ni = 0, nd = 0;
    // This query proves that the id is known and gives the lengths the configuration's list is set
    // with.
    if (store.GetBVParameter(id, nullptr, ni, nullptr, nd) != DVC_SUCCESS) return DVC_BAD_ARGUMENT;
    if (id == kBVRunControl || id == kBVRunControlNext)
        return store.SetBVParameterArray(id, ints, doubles) == DVC_SUCCESS ? DVC_SUCCESS : DVC_BAD_ARGUMENT;
    return settings_.bvLists[size_t(index)].Set(id, ints, ni, doubles, nd) == kBVOk ? DVC_SUCCESS
                                                                                    : DVC_BAD_ARGUMENT;
}

int32_t CCamera::SetDibTables(const uint8_t* grey, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                              int32_t length) {
    return engine_.DibTables().Set(grey, red, green, blue, length) == kDibOk ? DVC_SUCCESS : DVC_BAD_ARGUMENT;
}

int32_t CCamera::GetFeatureList(DvcFeatureEntry* entries, int32_t capacity, int32_t& count) const {
    // A null array is accepted with a capacity of zero or less, so a caller can ask for the count
    // alone.
    if (!entries && capacity > 0) return DVC_BAD_ARGUMENT;
    const int32_t r = features_.GetFeatureList(entries, std::max(capacity, 0), count);
    return synthetic_ ? synthetic_->FeatureList(count) : r;
}

int32_t CCamera::GetAcqControl(int32_t index, LineSettingList& list) {
    FrameConfigRecord r{};
    const int32_t s = features_.DecodeConfig(index, r);
    if (synthetic_) return synthetic_->AcqControl(list);
    if (s != DVC_SUCCESS) return s;
    // An empty list may come without entries; a list that announces entries must bring the array.
    if (list.count > 0 && !list.entries) return DVC_BAD_ARGUMENT;
    r.GetLines(list);
    return DVC_SUCCESS;
}

void CCamera::ReadSensorType20() {
    int32_t value = 0, second = 0;
    // The result is kept until the end because the two calibration commands run whether or not
    // this read succeeds. A failed read leaves the configurations' values as they were.
    const bool registerRead = link_.ReadSensorRegister(value, second, 2, 0) == 0;
    for (int i = 0; i < 2; ++i) {
        uint8_t answer[128] = {};
        // Bytes 4 to 6 form a little-endian number cut to 23 bits: 0x34, 0x12, 0x80 gives
        // 0x801234, stored as 0x001234. If a command fails, its entry keeps the earlier value.
        if (link_.Command(83, 12, 0, uint8_t(13 + i), answer) == BUSL_OK)
            settings_.sensorCalibration[i] =
                int32_t((answer[4] | (answer[5] << 8) | (answer[6] << 16)) & 0x7FFFFF);
    }
    if (!registerRead) return;
    // Every configuration gets the same pair, which dispatch codes 21 and 26 hand back to the
    // client.
    for (FrameConfigSettings& c : settings_.config) {
        c.value16 = uint16_t(second & 0x3FF);
        c.second16 = uint16_t(value);
    }
}

int32_t CCamera::LoadFeatures() {
    // The synthetic camera has no feature registers to read.
    if (synthetic_) return synthetic_->attached() ? DVC_SUCCESS : DVC_CAMERA_NOT_OPEN;
    return TransportStatus(features_.Load(idLo_, idHi_));
}

int32_t CCamera::GetCameraImageInfo(const DvcAcquisParams& acq, const DvcProcessParams& process,
                                    DvcImageInfo& info) const {
    if (synthetic_) return synthetic_->ImageInfo(acq, process, info);
    return GetImageInfo(sensor_, acq, process, info);
}

int32_t CCamera::GetCameraImageInfoScan(const DvcScanParams& scan, const DvcProcessParams& process,
                                        DvcImageInfo& info) {
    return scanRun_.ImageInfo(sensor_, scan, process, info);
}

} // namespace devcore
