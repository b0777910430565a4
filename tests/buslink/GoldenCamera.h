#pragma once
// A simulated camera that answers chosen requests with bytes written by hand
// instead of through the simulator's own encoder, so a misreading shared by
// the transport and the simulator cannot pass, and that can refuse starts.
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace bustest {

class GoldenCamera : public fw1394::SimCamera {
public:
    std::vector<uint8_t> commandAnswer;        // 132 wire bytes for channel 1
    std::vector<uint8_t> openAnswer;           // wire bytes for channel 5
    std::atomic<bool> refuseStarts{false};     // answer code 1 with status 3, start nothing

protected:
    void onPacket(const fw1394::RegisterModel::Packet& p) override {
        const bool single = p.offset == 0x30 && ((p.quadlets[0] >> 8) & 0xFF) == 0;
        const bool open = p.offset == 0x60 && (p.quadlets[0] & 0xFF) == 0;
        const bool start = p.offset == 0x60 && (p.quadlets[0] & 0xFF) == 1;
        if (start && refuseStarts) return write(5, {0x03, 0x00, 0x00, 0x01});
        if (single && !commandAnswer.empty()) return write(1, commandAnswer);
        if (open && !openAnswer.empty()) return write(5, openAnswer);
        SimCamera::onPacket(p);
    }

private:
    void write(int channel, const std::vector<uint8_t>& wire) {
        uint64_t start = 0;
        ASSERT_TRUE(channelRange(channel, &start));
        fw1394::SimBus::Instance().nodeWrite(start, wire.data(), uint32_t(wire.size()));
    }
};

} // namespace bustest
