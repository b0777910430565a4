#pragma once
// The register window a camera presents at 1394 offset high 0xA000, as its
// firmware keeps it. Pure state: the camera (SimCamera.h) feeds it the bytes
// of each write as they arrive from the bus and acts on the packets it hands
// back. Not thread-safe; the camera guards it.
#include <cstdint>
#include <vector>

namespace fw1394 {

class RegisterModel {
public:
    static constexpr uint32_t kWindowHigh = 0xA000;
    // Handshake markers agreed with the host: the valid one while a host owns
    // the camera, the invalid one after release.
    static constexpr uint32_t kValidMarker = 0x56414C44;    // "VALD"
    static constexpr uint32_t kInvalidMarker = 0x46524545;  // "FREE"

    static constexpr uint32_t kOwner = 0x00;
    static constexpr uint32_t kValid = 0x08;
    static constexpr uint32_t kRangeRegistration = 0x10;
    static constexpr uint32_t kCommandPacket = 0x30;
    static constexpr uint32_t kFrameRequest = 0x60;
    static constexpr uint32_t kDataRequest = 0x90;
    static constexpr uint32_t kCommandArea = 0xB0;
    static constexpr uint32_t kWindowEnd = 0x130;
    static constexpr int kChannels = 5;

    // A packet written to the command, frame or data request register, as
    // host-order quadlets, for the camera to act on.
    struct Packet {
        uint32_t offset = 0;
        std::vector<uint32_t> quadlets;
    };

    RegisterModel();

    uint64_t owner() const { return owner_; }
    void setOwner(uint64_t id) { owner_ = id; }
    uint32_t validWord() const { return valid_; }
    void setValidWord(uint32_t v) { valid_ = v; }
    // The host range a channel (1 to 5) writes into; false when none is set.
    bool channelRange(int channel, uint64_t* start) const;
    const uint8_t* commandArea() const { return area_; }

    // A write of wire bytes (quadlets most significant byte first). false for
    // an address outside the window or a length the register does not take.
    bool write(uint32_t offset, const uint8_t* wire, uint32_t length, Packet* packet);
    bool read(uint32_t offset, uint8_t* wire, uint32_t length) const;

private:
    uint64_t owner_ = 0;
    uint32_t valid_ = kInvalidMarker;
    bool rangeSet_[kChannels + 1] = {};
    uint64_t range_[kChannels + 1] = {};
    uint8_t area_[128] = {};
};

// Quadlet helpers for wire bytes.
inline uint32_t ReadBigEndian(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void WriteBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace fw1394
