#pragma once
// The host 1394 address ranges in use by all devices of the admin. New ranges
// always go after the last one listed, so a range removed from the middle
// leaves a gap that is not reused.
#include "base/Sync.h"
#include "fw1394/Vhpd.h"

#include <cstdint>
#include <vector>

namespace buslink {

class HostRangeList {
public:
    static constexpr uint64_t kFirstStart = 0x0000A00000000000ULL;

    struct Entry {
        uint64_t start;
        uint32_t size;
        uint64_t end;
    };

    // Asks the driver, on `handle`, for a range of `size` bytes placed after
    // the last listed range; lists it on success.
    bool allocate(fw1394::Device& handle, uint32_t size, uint32_t access, uint32_t flags, uint64_t* start);
    // Removes every entry with this start and size.
    void remove(uint64_t start, uint32_t size);
    std::vector<Entry> entries() const;

private:
    mutable pfbase::CriticalSection cs_;   // guards entries_
    std::vector<Entry> entries_;
};

} // namespace buslink
