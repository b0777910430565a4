/*
 * Carries out the admin's calls for cameras on the 1394 bus, mostly by finding the slot that holds
 * the camera's id and passing the call to its Device. Looking for cameras goes through
 * WalkInstances instead, which opens driver instances and needs no slot. ConnectCamera is what
 * gives a camera its slot: it takes the slot through opening, connection and receptions in a fixed
 * order, with one retry. Report bits and the command area setting are kept here as defaults and
 * reach a device at its next connect.
 */
#include "SecndAdmin.h"

#include "FrameReceiver.h"
#include "InterfaceClasses.h"
#include "Quadlets.h"
#include "Trace.h"
#include "base/Delay.h"

#include <cstdio>

namespace buslink {

namespace {

constexpr uint32_t kTypeBusReset = 0x42525354;   // "BRST"
constexpr int kMaxInstances = 63;

// Calls `visit(class index, id)` for every present instance of the camera
// classes whose node id and device information can be read. `visit` returns
// false to end the current class, or sets *stop to end the walk.
template <class Visit>
void WalkInstances(Visit visit) {
    for (int c = 0; c < kInterfaceClassCount; ++c) {
        for (int i = 0; i < kMaxInstances; ++i) {
            fw1394::Device dev;
            // The first index that does not open ends the class, so instances are taken to be
            // numbered without gaps.
            if (dev.OpenByClass(kInterfaceClasses[c], i) != fw1394::status::kSuccess) break;
            uint32_t nodeIn[2] = {0, 0}, nodeOut[2] = {};
            uint8_t info[56];
            if (dev.IoControl(fw1394::ioctl::kNodeId, nodeIn, 8, nodeOut, 8) != fw1394::status::kSuccess ||
                dev.IoControl(fw1394::ioctl::kDeviceInfo, nullptr, 0, info, sizeof info) !=
                    fw1394::status::kSuccess)
                continue;
            // Bytes 12 to 15 hold the upper half of the id and 16 to 19 the lower half, both most
            // significant byte first.
            uint64_t id = (uint64_t(LoadBigEndian(info + 12)) << 32) | LoadBigEndian(info + 16);
            // Closed before the visit, so the walk holds no driver handle while the visitor runs.
            dev.Close();
            bool stop = false;
            bool goOn = visit(c, id, &stop);
            if (stop) return;
            if (!goOn) break;
        }
    }
}

} // namespace

SecndAdmin& The1394Admin() {
    // A function-local static is built by the first call, and threads arriving meanwhile wait
    // until it is complete.
    static SecndAdmin admin;
    return admin;
}

SecndAdmin::SecndAdmin() {
    for (auto& s : slots_) s.reset(new Device(*this));
}

SecndAdmin::~SecndAdmin() {
    // The devices hold a reference to this admin. Resetting them here ends them while all its
    // members still exist, including those declared after slots_, which would otherwise be
    // destroyed first.
    for (auto& s : slots_) s.reset();
}

// Goes by the id alone. A slot can keep the id of a disconnected camera, so a match does not prove
// that there is a connection.
Device* SecndAdmin::slotFor(uint32_t lo, uint32_t hi) {
    for (auto& s : slots_)
        if (s->holds(lo, hi)) return s.get();
    return nullptr;
}

// Returns 1 when the camera is present on the bus, connected or not, and 0 otherwise. guidOut may
// be null; it is written only on a match, with the class under which the camera was found first.
int SecndAdmin::CanHandle(uint32_t lo, uint32_t hi, fw1394::Guid* guidOut) {
    const uint64_t wanted = (uint64_t(hi) << 32) | lo;
    int found = 0;
    WalkInstances([&](int c, uint64_t id, bool* stop) {
        if (id != wanted) return true;
        if (guidOut) *guidOut = kInterfaceClasses[c];
        found = 1;
        *stop = true;
        return false;
    });
    return found;
}

void SecndAdmin::SetReportBits(uint32_t bits) { defaultReportBits_ = bits & kDeviceReportMask; }

void SecndAdmin::SetTransferMode(uint32_t mode) {
    // A mode outside 1 to 4 is ignored and the former one stays.
    if (mode >= 1 && mode <= 4) transferMode_ = mode;
}

int SecndAdmin::GetConnectedCount() {
    int n = 0;
    for (auto& s : slots_)
        if (s->isConnected()) ++n;
    return n;
}

// On entry *pCount is the capacity of list and list[0] the id pattern; on return they hold the
// number found and the first id. Only the bits set in the mask are compared: with maskHi
// 0xFFFFFFFF and maskLo 0, cameras match whose upper half equals that of list[0]. Finding none is
// still BUSL_OK, with a count of 0.
BusLResult SecndAdmin::FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pCount, uint64_t* list) {
    if (!pCount) return BUSL_ERR_FAILED;
    if (*pCount == 0) return BUSL_ERR_BAD_PARAMETER;
    if (!list || *pCount < 0) return BUSL_ERR_BAD_PARAMETER;
    int capacity = *pCount;
    const uint64_t mask = (uint64_t(maskHi) << 32) | maskLo;
    // Read before the walk, because the first camera found overwrites list[0].
    const uint64_t pattern = list[0];
    *pCount = 0;
    int found = 0;
    WalkInstances([&](int, uint64_t id, bool*) {
        if ((id & mask) != (pattern & mask)) return true;
        for (int k = 0; k < found; ++k)
            if (list[k] == id) return false;
        // A full list ends this class. Later classes are still walked but can add nothing more.
        if (capacity == 0) return false;
        list[found++] = id;
        --capacity;
        *pCount = found;
        return true;
    });
    return BUSL_OK;
}

// Makes up to two attempts, 800 ms apart, each from a fresh open. A step that fails after the open
// disconnects the slot before the next attempt, so nothing half set up is carried over. A failed
// open is not tried again.
BusLResult SecndAdmin::ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser, int loader,
                                     const fw1394::Guid* interfaceGuid) {
    pfbase::CriticalSection::Guard g(connectLock_);
    // The slot that already knows this id is preferred; only without one is the first slot that is
    // not open taken.
    Device* dev = slotFor(lo, hi);
    if (dev && dev->isConnected()) return BUSL_ERR_ALREADY_CONNECTED;
    if (!dev) {
        for (auto& s : slots_) {
            if (!s->isOpen()) {
                dev = s.get();
                break;
            }
        }
    }
    if (!dev) return BUSL_ERR_NO_FREE_SLOT;

    // Must come before reportBits is read, since the defaults are handed to the device here.
    dev->beginConnect(defaultReportBits_, defaultCommandArea_);
    const uint32_t bits = dev->reportBits();
    Trace(bits, kReportGeneral, "\nGuid=0x%16.16llX\n", static_cast<unsigned long long>((uint64_t(hi) << 32) | lo));
    fw1394::Guid cls{};
    // A class given by the caller saves the walk over the bus; otherwise CanHandle finds it, and a
    // camera that is not present fails here.
    if (interfaceGuid) {
        cls = *interfaceGuid;
    } else if (!CanHandle(lo, hi, &cls)) {
        return BUSL_ERR_FAILED;
    }

    // This stays the result when the open fails or both attempts break off at a later step.
    BusLResult result = BUSL_ERR_NOT_HELD;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool last = attempt == 1;
        if (attempt) pfbase::Delay(800);
        if (!dev->open1394(lo, hi, cls)) {
            Trace(bits, kReportGeneral, "Open Device failed\n");
            break;
        }
        if (!dev->initConnection()) {
            Trace(bits, kReportGeneral, "Device:: InitConnection failed\n");
            dev->disconnect();
            continue;
        }
        // The slot counts as connected from here on, before its receptions are ready, so the
        // failures below have to take that back through disconnect.
        dev->markConnected(cls);
        if (!dev->prepareOCReception()) {
            if (last) Trace(bits, kReportGeneral, "PrepareOCReception failed\n");
            dev->disconnect();
            continue;
        }
        // With loader set the connection ends at this point: command answers, messages, frames and
        // frame status are not prepared.
        if (loader) {
            result = BUSL_OK;
            break;
        }
        if (!dev->prepareCmdResponse()) {
            if (last) Trace(bits, kReportGeneral, "m_xRecvCmdResp.PrepareReception() failed\n");
            dev->disconnect();
            continue;
        }
        // Without a message callback this step is skipped and does not count as a failure.
        if (msgCb && !dev->prepareMessages(msgCb, msgUser)) {
            if (last) Trace(bits, kReportGeneral, "m_xReceiveMsg.PrepareReception() failed\n");
            dev->disconnect();
            continue;
        }
        if (!dev->prepareFrames()) {
            if (last) Trace(bits, kReportGeneral, "m_xRecvFrames.PrepareReception() failed\n");
            dev->disconnect();
            continue;
        }
        if (!dev->prepareFrameStatus()) {
            if (last) Trace(bits, kReportGeneral, "m_xRecvFrmStatus.PrepareReception() failed\n");
            dev->disconnect();
            continue;
        }
        result = BUSL_OK;
        break;
    }
    Trace(bits, kReportGeneral, "BusL_ConnectCamera: res=%d\n", result);
    return result;
}

BusLResult SecndAdmin::DisconnectCamera(uint32_t lo, uint32_t hi) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    dev->disconnect();
    // Success is judged by the state afterwards, so disconnecting a slot that only keeps the id
    // also gives BUSL_OK.
    return dev->isConnected() ? BUSL_ERR_FAILED : BUSL_OK;
}

BusLResult SecndAdmin::GetCameraVersion(uint32_t lo, uint32_t hi, VersionRecord* out) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->getCameraVersion(out);
}

BusLResult SecndAdmin::Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* out) {
    if (!out) return BUSL_ERR_BAD_PARAMETER;
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_FAILED;
    return dev->driverVersion(out);
}

BusLResult SecndAdmin::OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* cmd) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->operateCommand(cmd);
}

BusLResult SecndAdmin::SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list, CmdCB cb,
                                    uintptr_t user) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->sendCommands(count, list, cb, user);
}

BusLResult SecndAdmin::WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                         uint32_t subkind, uint32_t* address, uint32_t timeoutMs) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    // Writing and reading share transferData; the first argument gives the direction. address
    // points to two words, which are passed to the camera.
    return dev->transferData(true, length, data, kind, subkind, address, timeoutMs);
}

BusLResult SecndAdmin::ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                          uint32_t subkind, uint32_t* address, uint32_t timeoutMs) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->transferData(false, length, data, kind, subkind, address, timeoutMs);
}

BusLResult SecndAdmin::ConfigureFrameInterim(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->frames().configure(list, 1);
}

BusLResult SecndAdmin::ConfigureFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->frames().configure(list, 0);
}

// ConfigureFrame stands for variant 0 and ConfigureFrameInterim for variant 1; here the caller
// chooses, from 0 to 2.
BusLResult SecndAdmin::ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list, int32_t variant) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    if (!list || variant < 0 || variant > 2) return BUSL_ERR_BAD_PARAMETER;
    return dev->frames().configure(list, variant);
}

BusLResult SecndAdmin::QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->frames().query(list);
}

BusLResult SecndAdmin::OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* seq) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->frames().openFrameTransfer(seq);
}

BusLResult SecndAdmin::CloseFrameTransfer(uint32_t lo, uint32_t hi) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->frames().closeFrameTransfer();
}

BusLResult SecndAdmin::GetFrameTransferMode(uint32_t lo, uint32_t hi) {
    Device* dev = slotFor(lo, hi);
    // The normal return value is a transfer mode, so a camera without a slot is reported by a code
    // of its own.
    if (!dev) return BUSL_TRANSFER_NOT_HELD;
    return dev->frames().frameTransferMode();
}

BusLResult SecndAdmin::StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->frames().startAcquisition(acq);
}

BusLResult SecndAdmin::AbortAcquisition(uint32_t lo, uint32_t hi) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->frames().abortAcquisition();
}

// Tries three ways in turn: the camera's own device, then the bus devices by name, then the
// instances of the camera classes. The second and third ways ask every device they can open, and
// one that accepts is enough for BUSL_OK. The id need not belong to a held camera, because the
// first way is simply left out then.
BusLResult SecndAdmin::busReset(uint32_t lo, uint32_t hi) {
    fw1394::Status first = fw1394::status::kSuccess;
    if (Device* dev = slotFor(lo, hi)) {
        first = dev->busReset();
        if (first == fw1394::status::kSuccess) return BUSL_OK;
    }
    bool any = false;
    for (int i = 0; i < 1024; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "\\\\.\\VHPD1394BusDevice%d", i);
        fw1394::Device dev;
        // Numbers that do not open are skipped, so all 1024 names are tried even when there are
        // gaps.
        if (dev.OpenByName(name) != fw1394::status::kSuccess) continue;
        uint32_t zero = 0;
        if (dev.IoControl(fw1394::ioctl::kBusReset, &zero, 4, nullptr, 0) == fw1394::status::kSuccess) any = true;
    }
    if (any) return BUSL_OK;
    for (int c = 0; c < kInterfaceClassCount; ++c) {
        for (int i = 0; i < kMaxInstances; ++i) {
            fw1394::Device dev;
            if (dev.OpenByClass(kInterfaceClasses[c], i) != fw1394::status::kSuccess) continue;
            uint32_t zero = 0;
            if (dev.IoControl(fw1394::ioctl::kBusReset, &zero, 4, nullptr, 0) == fw1394::status::kSuccess)
                any = true;
        }
    }
    if (any) return BUSL_OK;
    // The failing status of the camera's own device is handed on as it is.
    return first != fw1394::status::kSuccess ? BusLResult(first) : BUSL_ERR_FAILED;
}

// The id 0/0 addresses the defaults, and types unknown there still return BUSL_OK. With a camera's
// id, type 3 sets the same default without needing a slot, while type 7 goes on to the device.
BusLResult SecndAdmin::InternConfig(uint32_t lo, uint32_t hi, uintptr_t value, uint32_t type) {
    if (lo == 0 && hi == 0) {
        // Only the top eight bits are kept: 0xC0000001 becomes 0xC0000000, which switches on the
        // isochronous and general traces.
        if (type == 3) defaultReportBits_ = uint32_t(value) & 0xFF000000u;
        else if (type == 7) defaultCommandArea_ = value != 0;
        return BUSL_OK;
    }
    if (type == 3) {
        defaultReportBits_ = uint32_t(value) & 0xFF000000u;
        return BUSL_CONFIG_DONE;
    }
    // Handled before the slot lookup, so a reset also works for a camera that is not held.
    if (type == kTypeBusReset) return busReset(lo, hi);
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    return dev->internConfig(value, type);
}

BusLResult SecndAdmin::GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* out) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    if (!out) return BUSL_ERR_BAD_PARAMETER;
    // The status is fetched anew for each query; if that fails, *out is left as it was.
    if (!dev->createCamStatus()) return BUSL_ERR_FAILED;
    *out = dev->camStatusByte(24);
    return BUSL_OK;
}

BusLResult SecndAdmin::GetFPGALoadInfo(uint32_t lo, uint32_t hi, int32_t* out) {
    Device* dev = slotFor(lo, hi);
    if (!dev) return BUSL_ERR_NOT_HELD;
    if (!out) return BUSL_ERR_BAD_PARAMETER;
    pfbase::Delay(200);
    if (!dev->createCamStatus()) return BUSL_ERR_FAILED;
    // Byte 25 counts only while byte 27 reads 0xFF; otherwise the caller gets
    // BUSL_ERR_NOT_AVAILABLE and *out is not written.
    if (dev->camStatusByte(27) != 0xFF) return BUSL_ERR_NOT_AVAILABLE;
    *out = dev->camStatusByte(25);
    return BUSL_OK;
}

DevAdmin* SecndAdmin::FindDevice(uint32_t lo, uint32_t hi) { return slotFor(lo, hi) ? this : nullptr; }

// Without a named node every connected slot is told; with one, only the slot holding that id,
// whose lower half is the first argument of holds.
void SecndAdmin::NodesChanged(bool named, uint64_t id) {
    // The slots live as long as the admin; a slot that disconnects
    // meanwhile has no run to tell.
    for (auto& s : slots_)
        if (s->isConnected() && (!named || s->holds(uint32_t(id), uint32_t(id >> 32)))) s->frames().nodesChanged();
}

void SecndAdmin::Shutdown() {
    // Goes by isOpen and not isConnected, to reach a slot that was opened but not yet marked
    // connected.
    for (auto& s : slots_)
        if (s->isOpen()) s->disconnect();
}

void SecndAdmin::SetCallback(GenCB cb, uintptr_t user) {
    // Callback and user value change under one lock so that they stay a pair.
    pfbase::CriticalSection::Guard g(lock_);
    callback_ = cb;
    callbackUser_ = user;
}

} // namespace buslink
