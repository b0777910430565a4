#pragma once
// Camera packets are quadlets sent most significant byte first; in host
// memory they are native 32-bit values. These convert a buffer in place.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace buslink {

inline uint32_t LoadBigEndian(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void StoreBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Host order to bus order, `bytes` rounded down to whole quadlets.
inline void HostToBus(void* buf, size_t bytes) {
    auto* p = static_cast<uint8_t*>(buf);
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t v;
        std::memcpy(&v, p + i, 4);
        StoreBigEndian(p + i, v);
    }
}

inline void BusToHost(void* buf, size_t bytes) {
    auto* p = static_cast<uint8_t*>(buf);
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t v = LoadBigEndian(p + i);
        std::memcpy(p + i, &v, 4);
    }
}

} // namespace buslink
