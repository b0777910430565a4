/*
 * Hands out host address ranges for the devices' drivers. The lock stays held from picking the
 * start until the entry is listed, so concurrent callers cannot pick the same one, and a refused
 * request leaves the list unchanged.
 */
#include "HostRangeList.h"

#include <algorithm>

namespace buslink {

bool HostRangeList::allocate(fw1394::Device& handle, uint32_t size, uint32_t access, uint32_t flags,
                             uint64_t* start) {
    pfbase::CriticalSection::Guard g(cs_);
    // With one entry of 0x1000 bytes at kFirstStart, the next range starts at 0xA00000001000.
    uint64_t s = entries_.empty() ? kFirstStart : entries_.back().start + entries_.back().size;
    fw1394::RangeRequest r{0, uint32_t(s), uint32_t(s >> 32), size, access, flags, 0, 0};
    if (handle.IoControl(fw1394::ioctl::kAllocRange, &r, sizeof r, nullptr, 0) != fw1394::status::kSuccess)
        return false;
    entries_.push_back(Entry{s, size, s + size - 1});
    *start = s;
    return true;
}

void HostRangeList::remove(uint64_t start, uint32_t size) {
    pfbase::CriticalSection::Guard g(cs_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.start == start && e.size == size; }),
                   entries_.end());
}

std::vector<HostRangeList::Entry> HostRangeList::entries() const {
    pfbase::CriticalSection::Guard g(cs_);
    return entries_;
}

} // namespace buslink
