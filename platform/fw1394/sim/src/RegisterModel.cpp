/*
 * Keeps the register state of a node and translates between it and big-endian quadlets on the
 * wire. A write is sorted by its offset: owner, valid word and range registrations change state
 * here, three packets of fixed length are just decoded for the caller to act on, and other offsets
 * may land as raw bytes in the command area. Reads return owner, valid word or command area, and
 * false means the access was refused.
 */
#include "fw1394/RegisterModel.h"

#include <cstring>

namespace fw1394 {

RegisterModel::RegisterModel() = default;

bool RegisterModel::channelRange(int channel, uint64_t* start) const {
    if (channel < 1 || channel > kChannels || !rangeSet_[channel]) return false;
    if (start) *start = range_[channel];
    return true;
}

bool RegisterModel::write(uint32_t offset, const uint8_t* wire, uint32_t length, Packet* packet) {
    if (length == 0 || length % 4 != 0) return false;
    // Checks the exact length even when `packet` is null, so a caller without interest in the
    // contents still learns whether the write is accepted.
    auto quadlets = [&](uint32_t expected) {
        if (length != expected) return false;
        if (packet) {
            packet->offset = offset;
            packet->quadlets.clear();
            for (uint32_t i = 0; i < length; i += 4) packet->quadlets.push_back(ReadBigEndian(wire + i));
        }
        return true;
    };
    switch (offset) {
    case kOwner:
        if (length != 8) return false;
        owner_ = (uint64_t(ReadBigEndian(wire)) << 32) | ReadBigEndian(wire + 4);
        return true;
    case kValid:
        if (length != 4) return false;
        valid_ = ReadBigEndian(wire);
        return true;
    case kRangeRegistration: {
        if (length != 8) return false;
        uint32_t q0 = ReadBigEndian(wire), q1 = ReadBigEndian(wire + 4);
        // Bits 16 to 30 hold the channel, bit 31 clears it and the low 16 bits top a 48-bit
        // address: q1 = 0x00010001 with q0 = 0x1000 sets channel 1 to 0x100001000.
        int channel = int((q1 >> 16) & 0x7FFF);
        if (channel < 1 || channel > kChannels) return false;
        if (q1 & 0x80000000u) {
            rangeSet_[channel] = false;
        } else {
            rangeSet_[channel] = true;
            range_[channel] = (uint64_t(q1 & 0xFFFF) << 32) | q0;
        }
        return true;
    }
    case kCommandPacket:
        return quadlets(36);
    case kFrameRequest:
        return quadlets(48);
    case kDataRequest:
        return quadlets(32);
    default:
        break;
    }
    if (offset >= kCommandArea && offset + length <= kCommandArea + sizeof area_) {
        std::memcpy(area_ + (offset - kCommandArea), wire, length);
        return true;
    }
    return false;
}

bool RegisterModel::read(uint32_t offset, uint8_t* wire, uint32_t length) const {
    if (offset == kOwner && (length == 8 || length == 4)) {
        WriteBigEndian(wire, uint32_t(owner_ >> 32));
        if (length == 8) WriteBigEndian(wire + 4, uint32_t(owner_));
        return true;
    }
    if (offset == kValid && length == 4) {
        WriteBigEndian(wire, valid_);
        return true;
    }
    if (offset >= kCommandArea && length > 0 && offset + length <= kCommandArea + sizeof area_) {
        std::memcpy(wire, area_ + (offset - kCommandArea), length);
        return true;
    }
    return false;
}

} // namespace fw1394
