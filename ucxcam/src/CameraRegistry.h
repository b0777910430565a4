#pragma once
// The cameras the implementation object knows: the found cameras with their
// serial numbers (only the brand's camera is registered) and the open camera
// objects in 4 slots.
//
// Threads: the client makes the calls that change the registry (search,
// open, close, exit) one at a time. A camera's removal is told on the
// control core's event thread: the slots change under a lock, which that
// thread takes to mark the object, and objects are closed and deleted only
// on the client's thread, outside the lock.
#include "CameraObject.h"
#include "tk/TKCriticalSection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ucx {

class ControlCore;

// Camera codes the registry gives.
enum : int32_t {
    kCodeBrandCamera = 24,
    kCodeOtherCamera = 25,
};

// A found camera; also the row of the implementation object's table.
struct CameraRecord {
    uint32_t guidLo;
    uint32_t guidHi;
    int32_t serialNumber;   // -1 while not read
    int32_t type;
    int32_t subtype;
    int32_t code;
    int32_t versionMajor;   // camera firmware version (report kind 0)
    int32_t versionMinor;
    char serialText[32];
};
static_assert(sizeof(CameraRecord) == 64, "CameraRecord is 64 bytes");

inline uint64_t GuidOf(uint32_t lo, uint32_t hi) { return (uint64_t(hi) << 32) | lo; }
inline uint32_t GuidLo(uint64_t guid) { return uint32_t(guid); }
inline uint32_t GuidHi(uint64_t guid) { return uint32_t(guid >> 32); }

// A record as the registry takes it: the id, type 20, code 25, all else 0.
CameraRecord EmptyRecord(uint64_t guid);

class CameraRegistry {
public:
    static constexpr int kSlots = 4;

    CameraRegistry(UcxImpl* owner, const ControlCore& core, CameraObjectFactory factory);
    ~CameraRegistry();
    CameraRegistry(const CameraRegistry&) = delete;
    CameraRegistry& operator=(const CameraRegistry&) = delete;

    // Fills `record` (id set, type 20 and code 25 on entry) and stores it
    // for the brand's camera; `connect` lets it connect the camera's command
    // channel for the reads. Always 0.
    int32_t RegisterCamera(CameraRecord& record, bool connect);
    bool IsRegistered(uint64_t guid) const;
    // The registered record of an id, or null.
    const CameraRecord* Registered(uint64_t guid) const;

    // true when an object for the id is open afterwards.
    bool CreateCameraObject(uint64_t guid);
    // The open camera object of the id, or null; it becomes the last found.
    CameraObject* FindOpen(uint64_t guid);
    // The object of the id whose camera went off the bus, or null.
    CameraObject* FindRemoved(uint64_t guid);
    // The last object found or created; null stands for the placeholder
    // (id 0, code 25).
    CameraObject* LastFound() const { return lastIndex_ >= 0 ? slots_[lastIndex_].get() : nullptr; }
    int32_t GetCameraCode(uint64_t guid);
    // Closes and deletes the id's object; nothing when none is open.
    void CloseCamera(uint64_t guid);
    // The event thread's: the open object of the id (if any) is told that
    // its camera went off the bus.
    void MarkRemoved(uint64_t guid);
    // Closes and deletes every object whose camera went off the bus; true
    // when the id's was among them.
    bool DropRemoved(uint64_t guid);
    // Deletes every object and forgets every registered camera.
    void CloseAll();
    // The first empty slot, or -1.
    int FindFreeSlot() const;
    int OpenCount() const { return openCount_; }

private:
    // Takes the object out of its slot (under the lock), closes it when it
    // is open and deletes it.
    void Release(int slot);

    UcxImpl* owner_;
    const ControlCore& core_;
    CameraObjectFactory factory_;
    mutable TKCriticalSection slotsLock_;   // guards the slot pointers against the event thread
    std::unique_ptr<CameraObject> slots_[kSlots];
    int openCount_ = 0;
    int lastIndex_ = -1;
    std::map<uint64_t, CameraRecord> registered_;
};

} // namespace ucx
