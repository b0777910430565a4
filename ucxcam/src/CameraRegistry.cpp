/*
 * Keeps two sets of cameras by 64-bit id: records of identified cameras, and up to four open
 * camera objects in slots. RegisterCamera reads a camera's identity through the control core and
 * stores it; CreateCameraObject takes that record, or registers the camera itself, and has the
 * factory build the object. The other calls find, mark and close objects in the slots. The lock
 * covers the slot pointers alone; openCount_ and lastIndex_ belong to the client's thread, so
 * MarkRemoved, run by the event thread, must not touch them.
 */
#include "CameraRegistry.h"

#include "CameraTypes.h"
#include "ControlCore.h"
#include "TKTimer.h"

#include <cstdio>
#include <cstring>

namespace ucx {
namespace {

// Transfer 85, the camera information block: its first 12 bytes at camera
// address {16, 0} hold the serial number and the production bytes.
constexpr uint32_t kInfoTransfer = 85;
constexpr uint32_t kIdentityBytes = 12;
constexpr uint32_t kInfoTimeoutMs = 3000;

} // namespace

CameraRecord EmptyRecord(uint64_t guid) {
    CameraRecord r{};
    r.guidLo = GuidLo(guid);
    r.guidHi = GuidHi(guid);
    r.type = kTypeUnknown;
    r.code = kCodeOtherCamera;
    return r;
}

CameraRegistry::CameraRegistry(UcxImpl* owner, const ControlCore& core, CameraObjectFactory factory)
    : owner_(owner), core_(core), factory_(factory) {}

CameraRegistry::~CameraRegistry() { CloseAll(); }

// For an id already stored, the caller's record is overwritten with the stored one and the camera
// is not read. An id that is not the brand's leaves type and code as the caller set them, which is
// how CreateCameraObject sees code 25 and gives up.
int32_t CameraRegistry::RegisterCamera(CameraRecord& record, bool connect) {
    record.serialNumber = -1;
    const uint64_t guid = GuidOf(record.guidLo, record.guidHi);
    const int32_t type = IsBrandCamera(record.guidLo, record.guidHi);
    auto it = registered_.find(guid);
    if (it != registered_.end()) {
        record = it->second;
        return 0;
    }
    if (!IsKnownType(type)) return 0;

    // Remembers whether this call opened the channel, so that a channel that was already connected
    // is not closed below.
    bool connectedHere = false;
    if (core_.IsConnected(record.guidLo, record.guidHi) != 0 && connect)
        connectedHere = core_.ConnectLoader(record.guidLo, record.guidHi) == 0;
    record.type = type;
    record.subtype = 0;
    record.code = kCodeBrandCamera;

    uint8_t id[kIdentityBytes] = {};
    uint32_t address[2] = {16, 0};
    if (core_.ReadDataFromCamera(record.guidLo, record.guidHi, kIdentityBytes, id, kInfoTransfer, 0u, address,
                                 kInfoTimeoutMs) == 0) {
        // The serial number is little-endian: bytes 39 30 00 00 give 0x3039, which is 12345.
        record.serialNumber = int32_t(uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 |
                                      uint32_t(id[3]) << 24);
        // Bytes 8 and 9 are big-endian and signed, unlike the serial number. With id[5] to id[7]
        // as 12, 3 and 7, then 04 D2, the text is 1203-07-1234.
        std::snprintf(record.serialText, sizeof record.serialText, "%2.2d%2.2d-%2.2d-%4.4d", id[5], id[6], id[7],
                      int(int16_t(uint16_t(id[8] << 8 | id[9]))));
    }
    VersionRecord version{};
    if (core_.GetCameraVersion(record.guidLo, record.guidHi, 0, &version) == 0) {
        record.versionMajor = version.major;
        record.versionMinor = version.minor;
    }
    if (connectedHere) core_.CloseCamera(record.guidLo, record.guidHi);

    // A record without a serial number is not stored, so the next registration tries the reads
    // again. Its code is 24 all the same, so CreateCameraObject can still go on with it.
    if (record.type != kTypeUnknown && record.code != kCodeOtherCamera && record.serialNumber != -1)
        registered_.emplace(guid, record);
    return 0;
}

bool CameraRegistry::IsRegistered(uint64_t guid) const { return registered_.count(guid) != 0; }

// The pointer stays valid while other cameras are registered, since map nodes do not move;
// CloseAll ends it.
const CameraRecord* CameraRegistry::Registered(uint64_t guid) const {
    auto it = registered_.find(guid);
    return it == registered_.end() ? nullptr : &it->second;
}

bool CameraRegistry::CreateCameraObject(uint64_t guid) {
    if (openCount_ >= kSlots) return false;
    if (FindOpen(guid)) return true;
    CameraRecord record;
    if (const CameraRecord* known = Registered(guid)) {
        record = *known;
    } else {
        record = EmptyRecord(guid);
        RegisterCamera(record, true);
    }
    if (record.code == kCodeOtherCamera) return false;
    const int slot = FindFreeSlot();
    if (slot < 0 || !factory_) return false;
    std::unique_ptr<CameraObject> object = factory_(owner_, guid, record.code);
    if (!object) return false;
    object->SetIdentity(record.type, record.code, record.subtype, record.serialText, record.serialNumber);
    object->SetOwner(owner_);
    {
        // The object gets its identity and owner before it enters the slot, since the event thread
        // may reach it once the lock is released.
        TKCriticalSectionAutoBlock hold(&slotsLock_);
        slots_[slot] = std::move(object);
    }
    ++openCount_;
    lastIndex_ = slot;
    return true;
}

// Tries the last slot first, then all of them. On success lastIndex_ is the object's slot, which
// CloseCamera relies on; on a miss it becomes -1.
CameraObject* CameraRegistry::FindOpen(uint64_t guid) {
    if (lastIndex_ >= 0 && slots_[lastIndex_] && slots_[lastIndex_]->Guid() == guid && slots_[lastIndex_]->IsOpen())
        return slots_[lastIndex_].get();
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i] && slots_[i]->Guid() == guid && slots_[i]->IsOpen()) {
            lastIndex_ = i;
            slots_[i]->SetOwner(owner_);
            return slots_[i].get();
        }
    }
    lastIndex_ = -1;
    return nullptr;
}

int32_t CameraRegistry::GetCameraCode(uint64_t guid) {
    if (CameraObject* object = FindOpen(guid)) return object->CameraCode();
    return IsBrandCamera(GuidLo(guid), GuidHi(guid)) == kTypeVXC410 ? kCodeBrandCamera : kCodeOtherCamera;
}

void CameraRegistry::Release(int slot) {
    // Declared outside the locked block, so closing and deleting happen after the lock is released
    // and do not hold up the event thread in MarkRemoved. An empty slot gives a null object, which
    // CloseAll relies on.
    std::unique_ptr<CameraObject> object;
    {
        TKCriticalSectionAutoBlock hold(&slotsLock_);
        object = std::move(slots_[slot]);
    }
    // Closed through its own class while it is whole: its image worker may
    // still be in a virtual call when the destructors begin. A removed
    // camera's object is still open underneath.
    if (object && (object->IsOpen() || object->Removed())) object->Close();
}

void CameraRegistry::CloseCamera(uint64_t guid) {
    if (!FindOpen(guid)) return;
    const int slot = lastIndex_;
    Release(slot);
    lastIndex_ = -1;
    --openCount_;
}

void CameraRegistry::MarkRemoved(uint64_t guid) {
    TKCriticalSectionAutoBlock hold(&slotsLock_);
    for (const std::unique_ptr<CameraObject>& slot : slots_)
        if (slot && slot->Guid() == guid && slot->IsOpen()) slot->MarkRemoved();
}

CameraObject* CameraRegistry::FindRemoved(uint64_t guid) {
    TKCriticalSectionAutoBlock hold(&slotsLock_);
    for (const std::unique_ptr<CameraObject>& slot : slots_)
        if (slot && slot->Guid() == guid && slot->Removed()) return slot.get();
    return nullptr;
}

bool CameraRegistry::DropRemoved(uint64_t guid) {
    bool dropped = false;
    for (int i = 0; i < kSlots; ++i) {
        // The flag is copied out and the lock let go before Release, which takes the lock itself.
        bool removed = false;
        {
            TKCriticalSectionAutoBlock hold(&slotsLock_);
            removed = slots_[i] && slots_[i]->Removed();
            if (removed && slots_[i]->Guid() == guid) dropped = true;
        }
        if (!removed) continue;
        Release(i);
        if (lastIndex_ == i) lastIndex_ = -1;
        --openCount_;
    }
    return dropped;
}

void CameraRegistry::CloseAll() {
    for (int i = 0; i < kSlots; ++i) Release(i);
    openCount_ = 0;
    lastIndex_ = -1;
    registered_.clear();
}

int CameraRegistry::FindFreeSlot() const {
    for (int i = 0; i < kSlots; ++i)
        if (!slots_[i]) return i;
    return -1;
}

} // namespace ucx
