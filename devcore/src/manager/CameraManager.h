#pragma once
// The camera manager: DevCore's one instance that holds the client's
// settings and the table of open cameras. Built on first use by the
// exports and kept until the process ends, so its settings outlive DVC_Exit.
//
// So far it holds what the identity functions ask of it: the universal
// mapping index and which camera ids are open. The connection operations
// add and remove the ids.
//
// Threads: the client serialises the calls that change the camera table
// (connect, open, close, exit); the table itself is not locked. The mapping
// index is a single word that any thread may read.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devcore {

class CameraManager {
public:
    static CameraManager& Instance();

    // The model a universal board presents itself as; stored unchecked,
    // 0 at start.
    int32_t universalMappingIndex() const { return mappingIndex_.load(std::memory_order_relaxed); }
    void setUniversalMappingIndex(int32_t index) { mappingIndex_.store(index, std::memory_order_relaxed); }

    // Index of the open camera with this id: -1 when no camera is open, -2
    // when cameras are open but none has this id.
    int FindCamera(uint32_t lo, uint32_t hi) const;
    bool IsOpen(uint32_t lo, uint32_t hi) const { return FindCamera(lo, hi) >= 0; }
    void AddCamera(uint32_t lo, uint32_t hi);
    void RemoveCamera(uint32_t lo, uint32_t hi);

private:
    CameraManager() = default;

    struct CameraId {
        uint32_t lo;
        uint32_t hi;
    };
    std::atomic<int32_t> mappingIndex_{0};
    std::vector<CameraId> cameras_;
};

} // namespace devcore
