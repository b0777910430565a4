/*
 * Runs GetVersion for the different kinds against a simulated camera and checks the returned code
 * together with the filled VersionRecord. Tests shape the camera's side first, through injected
 * faults, a replaced capability answer or rewritten parameter memory, and then make the call
 * through camera_.link(). Faults stay registered on cam_ until cleared, so tests that inject
 * several call clearFaults between them.
 */
#include "camera/Camera.h"

#include "CameraFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

using namespace devcore;
using fw1394::Fault;
using fw1394::SimVxc410;

class Versions : public devcoretest::CameraObjectFixture {
protected:
    // The fault matches only writes at offset 0x30. A skip of 1 lets the first such write through
    // and hits the second.
    void faultCommand(Fault::Kind kind, uint32_t status = 0, int skip = 0) {
        Fault f;
        f.kind = kind;
        f.write = true;
        f.offset = 0x30;
        f.status = status;
        f.skip = skip;
        cam_->addFault(f);
    }
};

TEST_F(Versions, CommandKinds) {
    struct Case {
        int32_t kind;
        int32_t minor;     // the selector the camera saw
        bool text;
    };
    // Kinds 0 and 2 reach the camera unchanged, the others are translated: kind 6 arrives as
    // selector 4, so the expected day is 10 + 4 = 14.
    const Case cases[] = {{0, 0, true}, {2, 2, true}, {6, 4, false}, {7, 3, false},
                          {8, 5, false}, {9, 6, false}, {13, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        VersionRecord r{};
        // Without this fill the zeroed record would pass the empty-text check even if GetVersion
        // never wrote the text.
        std::memset(r.text, 'x', sizeof r.text);
        ASSERT_EQ(camera_.link().GetVersion(c.kind, r), 0);
        EXPECT_EQ(r.major, 3);
        EXPECT_EQ(r.minor, c.minor);
        EXPECT_EQ(r.day, 10 + c.minor);
        EXPECT_EQ(r.month, 6);
        EXPECT_EQ(r.year, 2026);
        if (c.text)
            EXPECT_STREQ(r.text, ("VXC410 part " + std::to_string(c.minor)).c_str());
        else
            EXPECT_STREQ(r.text, "");
    }
}

TEST_F(Versions, UnknownKindsAndDriver) {
    VersionRecord r{};
    EXPECT_EQ(camera_.link().GetVersion(5, r), 2);
    EXPECT_EQ(camera_.link().GetVersion(14, r), 2);
    EXPECT_EQ(camera_.link().GetVersion(-1, r), 2);
    EXPECT_EQ(camera_.link().GetVersion(4, r), 0);
}

TEST_F(Versions, FirmwareCapabilityMissing) {
    struct Case {
        std::vector<uint8_t> answer;   // from answer byte 2 on
        int32_t kind1;
        int32_t kind3;
    };
    // The third element is answer byte 4, whose capability bits start at bit 3: 0x08 >> 3 = 1 and
    // 0x10 >> 3 = 2. Kind 1 needs bit 0 and gives 34 without it, kind 3 needs bit 1 and gives 35.
    // With the bit present the call gets as far as the status check and gives 33.
    const Case cases[] = {
        {{5, 0, 0x08}, 33, 35},   // bit 0 only; the version status lacks bit 7
        {{5, 0, 0x10}, 34, 33},   // bit 1 only
        {{5, 0, 0x00}, 34, 35},
        {{3, 0, 0x00}, 33, 35},   // too short: the default capability 1
    };
    for (const Case& c : cases) {
        cam_->setCapabilityAnswer(c.answer);
        VersionRecord r{};
        EXPECT_EQ(camera_.link().GetVersion(1, r), c.kind1);
        EXPECT_EQ(camera_.link().GetVersion(3, r), c.kind3);
    }
}

TEST_F(Versions, FirmwareVersionStatus) {
    struct Case {
        uint32_t status;
        int32_t result;
    };
    const Case cases[] = {{0x82, 0}, {1, 24}, {0x02, 33}, {0x83, 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        cam_->clearFaults();
        faultCommand(Fault::kErrorStatus, c.status, 1);   // the version command, after the capability
        VersionRecord r{};
        EXPECT_EQ(camera_.link().GetVersion(1, r), c.result);
    }
}

TEST_F(Versions, ParameterBlock) {
    VersionRecord r{};
    ASSERT_EQ(camera_.link().GetVersion(12, r), 0);
    EXPECT_EQ(r.major, 1);
    EXPECT_EQ(r.minor, 2);
    // The expected date goes through localtime_r because the block's time is reported in local
    // time, so the day depends on the machine's zone.
    const std::time_t t = SimVxc410::kParameterTime;
    std::tm tm{};
    localtime_r(&t, &tm);
    EXPECT_EQ(r.year, tm.tm_year + 1900);
    EXPECT_EQ(r.day, tm.tm_mday);
    // A wrong magic, no version: malformed.
    std::vector<uint8_t> bad(SimVxc410::kParameterBlockBytes, 0);
    bad[0] = 0x45;
    bad[1] = 0x23;
    cam_->setMemory(SimVxc410::kParameterTransfer, 0, 0, 0, bad);
    EXPECT_EQ(camera_.link().GetVersion(12, r), 1);
    // Byte 8 is now set but byte 0 no longer matches, the reverse of the first block.
    bad[8] = 1;
    bad[0] = 0;
    cam_->setMemory(SimVxc410::kParameterTransfer, 0, 0, 0, bad);
    EXPECT_EQ(camera_.link().GetVersion(12, r), 1);
    // No length, and a length the buffer cannot hold.
    cam_->setParameterBlockLength(0);
    EXPECT_EQ(camera_.link().GetVersion(12, r), 7);
    cam_->setParameterBlockLength(32761);
    EXPECT_EQ(camera_.link().GetVersion(12, r), 1);
    // As a signed 32-bit number this is -1, which would slip under a signed upper limit.
    cam_->setParameterBlockLength(0xFFFFFFFF);
    EXPECT_EQ(camera_.link().GetVersion(12, r), 1);
}

TEST_F(Versions, FaultyAnswersDoNotHang) {
    VersionRecord r{};
    // A marker value: the failing calls below share this record and must leave it untouched.
    r.major = 99;
    faultCommand(Fault::kBadEcho);
    EXPECT_EQ(camera_.link().GetVersion(0, r), 1);
    cam_->clearFaults();
    faultCommand(Fault::kErrorStatus, 4);
    EXPECT_EQ(camera_.link().GetVersion(6, r), 1);
    cam_->clearFaults();
    faultCommand(Fault::kBadEcho);
    EXPECT_EQ(camera_.link().GetVersion(12, r), 7);
    EXPECT_EQ(r.major, 99);
    cam_->clearFaults();
    cam_->setSilent(true);
    EXPECT_NE(camera_.link().GetVersion(0, r), 0);
    EXPECT_NE(camera_.link().GetVersion(2, r), 0);
    EXPECT_EQ(camera_.link().GetVersion(12, r), 7);
    EXPECT_EQ(r.major, 99);
    cam_->setSilent(false);
}

} // namespace
