// What DevCore writes into the simulated VXC410: the FPGA bitstream at
// open, the firmware id request, and firmware and mapping through the
// camera's loader, on a clock that moves only by the pauses taken.
#include "HexFixture.h"
#include "ManagerFixture.h"
#include "firmware/FirmwareLoader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using devcoretest::Progress;
using devcoretest::RecordProgress;

// Runs the DVC_ exports and the FirmwareLoader class against a simulated camera, then reads back
// what reached its memory, flash and loader. Each test sets up the camera's state before the call
// under test, and most go through DVC_Init first. Pauses taken by the code only advance the
// fixture's clock, so waits of 40 seconds cost no real time and can be measured exactly.
class Loader : public devcoretest::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        clockScope_ = std::make_unique<pfbase::ScopedClock>(clock_);
        // The hook captures this fixture and moves clock_, so it must be gone before either is
        // destroyed.
        pauses_ = std::make_unique<pfbase::ScopedDelayHook>([this](uint32_t ms) { clock_.advance(ms); });
    }
    void TearDown() override {
        // The base class goes first, while pauses still move the test clock. The two scopes are
        // then released in the reverse of the order they were made in.
        ManagerFixture::TearDown();
        pauses_.reset();
        clockScope_.reset();
    }
    // Declared before the two scopes, so it is destroyed after them if TearDown did not release
    // them.
    devcoretest::PauseClock clock_;
    std::unique_ptr<pfbase::ScopedClock> clockScope_;
    std::unique_ptr<pfbase::ScopedDelayHook> pauses_;
};

TEST_F(Loader, FpgaImageIsWrittenOnlyWhenItFitsAndIsNeeded) {
    auto cam = attachVxc410();
    cam->setFpgaBytes(100);
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    // Lengths one short and one long of ceil(bits / 8) + 4: nothing sent,
    // and the camera stays open.
    for (int delta : {-1, 1}) {
        const auto image = FpgaImage(100, delta);
        cam->clearAccesses();
        EXPECT_EQ(DVC_OpenCamera(lo_, hi_, image.data(), int32_t(image.size()), nullptr, 0),
                  DVC_FPGA_LENGTH_MISMATCH)
            << delta;
        EXPECT_EQ(DVC_IsConnected(lo_, hi_), DVC_SUCCESS);
        EXPECT_TRUE(cam->memory(2, 0, 100, 0).empty());
        EXPECT_EQ(cam->fpgaStatus(), 0);
    }
    // With the FPGA still unconfigured, having no image at all counts as a wrong length and is not
    // passed over.
    EXPECT_EQ(DVC_OpenCamera(lo_, hi_, nullptr, 0, nullptr, 0), DVC_FPGA_LENGTH_MISMATCH);

    // Configured now; a second open sends nothing, not even a wrong image.
    const auto image = FpgaImage(100);
    ASSERT_EQ(DVC_OpenCamera(lo_, hi_, image.data(), int32_t(image.size()), nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(cam->fpgaStatus(), 2);
    // Wipes the bytes left by the first open, so the empty check below shows whether the second
    // open wrote again.
    cam->setMemory(2, 0, 100, 0, {});
    cam->setFpgaConfigured(true);
    // A length of 3 succeeds only because the configured state is looked at before the length.
    EXPECT_EQ(DVC_OpenCamera(lo_, hi_, image.data(), 3, nullptr, 0), DVC_SUCCESS);
    EXPECT_TRUE(cam->memory(2, 0, 100, 0).empty());

    // A camera that reports it cannot be configured.
    cam->setFpgaFault(true);
    // The image is the one that worked above, and memory stays empty: the fault is noticed before
    // any byte is sent.
    EXPECT_EQ(DVC_OpenCamera(lo_, hi_, image.data(), int32_t(image.size()), nullptr, 0), DVC_FPGA_LOAD_FAILED);
    EXPECT_TRUE(cam->memory(2, 0, 100, 0).empty());
}

TEST_F(Loader, ReadFirmwareIdConnectsAndClosesAgain) {
    auto cam = attachVxc410();
    cam->setFirmwareId(42);
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    int32_t id = -1;
    EXPECT_EQ(DVC_ReadFirmwareID(lo_, hi_, nullptr), DVC_BAD_ARGUMENT);
    ASSERT_EQ(DVC_ReadFirmwareID(lo_, hi_, &id), DVC_SUCCESS);
    EXPECT_EQ(id, 42);
    // The request had to connect by itself, so it must also leave the camera closed.
    EXPECT_EQ(DVC_IsConnected(lo_, hi_), DVC_CAMERA_NOT_OPEN);
    // An open camera is asked as it is and stays open.
    cam->setFirmwareId(43);
    ASSERT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ReadFirmwareID(lo_, hi_, &id), DVC_SUCCESS);
    EXPECT_EQ(id, 43);
    EXPECT_EQ(DVC_IsConnected(lo_, hi_), DVC_SUCCESS);
}

TEST_F(Loader, FirmwareUpdateFillsTheFlashAndRestarts) {
    auto cam = attachVxc410();
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
    const std::string text = devcoretest::GoodHexText(5);
    std::vector<Progress> progress;
    // The progress vector travels as an integer and RecordProgress gets it back on each report, so
    // it must outlive the call.
    ASSERT_EQ(DVC_Update_Firmware(lo_, hi_, text.c_str(), int32_t(text.size()), &RecordProgress,
                                  reinterpret_cast<uintptr_t>(&progress)),
              DVC_SUCCESS);
    const auto flash = cam->flash();
    ASSERT_EQ(flash.size(), 80u);
    // Five records of 16 bytes fill 0x18010 to 0x1805F without a gap.
    for (uint32_t i = 0; i < 80; ++i) EXPECT_EQ(flash.at(0x18010 + i), devcoretest::ImageByte(i)) << i;
    EXPECT_EQ(cam->erases(), 1);
    EXPECT_EQ(cam->restarts(), 1);
    EXPECT_FALSE(cam->inLoader());

    std::vector<int32_t> steps;
    for (const Progress& p : progress) {
        steps.push_back(p.step);
        EXPECT_EQ(p.total, 23);
        EXPECT_EQ(p.failed, 0);
    }
    // Step numbers have gaps: there are 12 reports against a total of 23, so reports cannot be
    // counted to work out the progress.
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 10, 11, 12, 17, 18, 19, 20, 21, 22}));
    // The programming brackets with the codes both sides know.
    std::vector<uint8_t> brackets;
    for (const auto& c : cam->loaderCommands())
        if (c[0] == 243) brackets.push_back(c[2]);
    EXPECT_EQ(brackets, (std::vector<uint8_t>{devcore::kProgramBegin, devcore::kProgramEnd}));
    // DevCore and the simulation each define these codes. Without this comparison the check above
    // would only hold the loader to its own constants.
    EXPECT_EQ(devcore::kProgramBegin, fw1394::SimVxc410::kProgramBegin);
    EXPECT_EQ(devcore::kProgramEnd, fw1394::SimVxc410::kProgramEnd);
}

TEST_F(Loader, LoaderThatNeverAnswersFailsStep2After40Seconds) {
    auto cam = attachVxc410();
    cam->setLoaderStarts(false);
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
    const std::string text = devcoretest::GoodHexText(1);
    std::vector<Progress> progress;
    // The bus is shared by the whole process, so only the difference in its reset count belongs to
    // this update.
    const int resetsBefore = fw1394::SimBus::Instance().busResetCount();
    const int64_t start = clock_.now();
    // The length argument is 1 although the text is longer. The text still gets past the check,
    // since a refused text would report step 19 and not step 2.
    EXPECT_EQ(DVC_Update_Firmware(lo_, hi_, text.c_str(), 1, &RecordProgress, reinterpret_cast<uintptr_t>(&progress)),
              DVC_FAILURE);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().step, 2);
    EXPECT_EQ(progress.back().failed, 2);
    EXPECT_GE(clock_.now() - start, 2000 + 40000);
    // A reset 3 s after the reboot wait, then every 4 s.
    const int resets = fw1394::SimBus::Instance().busResetCount() - resetsBefore;
    // Resets at 3, 7, 11 and so on up to 39 seconds make 10 within the 40 seconds; the bounds
    // leave some room for where the wait begins and ends.
    EXPECT_GE(resets, 8);
    EXPECT_LE(resets, 11);
    EXPECT_TRUE(cam->flash().empty());
}

TEST_F(Loader, BadHexTextsReachNoCamera) {
    auto cam = attachVxc410();
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
    using devcoretest::HexBase;
    using devcoretest::HexEnd;
    using devcoretest::HexRecordText;
    std::string checksum = HexRecordText(0, 0x10, {1, 2, 3});
    checksum.back() = checksum.back() == '0' ? '1' : '0';
    const std::string cut = HexRecordText(0, 0x10, {1, 2, 3, 4});
    const std::pair<const char*, std::string> cases[] = {
        {"checksum", HexBase(0) + "\n" + checksum + "\n" + HexEnd() + "\n"},
        {"data before a base", HexRecordText(0, 0x10, {1}) + "\n" + HexBase(0) + "\n" + HexEnd() + "\n"},
        {"17-byte record", HexBase(0) + "\n" + HexRecordText(0, 0x10, std::vector<uint8_t>(17, 1)) + "\n" + HexEnd()},
        {"line break inside a record", HexBase(0) + "\n" + cut.substr(0, 7) + "\n" + cut.substr(7) + "\n" + HexEnd()},
        {"no end record", HexBase(0) + "\n" + HexRecordText(0, 0x10, {1, 2}) + "\n"},
        {"300-character record", HexBase(0) + "\n" + cut.substr(0, 9) + std::string(290, ' ') + cut.substr(9) +
                                     "\n" + HexEnd()},
        {"garbage", "garbage\r\n:ZZ\r\n"},
    };
    for (const auto& c : cases) {
        // Forgets the traffic of connecting and of earlier cases, so any request seen below
        // belongs to this update.
        cam->clearAccesses();
        std::vector<Progress> progress;
        EXPECT_EQ(DVC_Update_Firmware(lo_, hi_, c.second.c_str(), 1, &RecordProgress,
                                      reinterpret_cast<uintptr_t>(&progress)),
                  DVC_FAILURE)
            << c.first;
        // One report only, with step 19 as both the step and the failure: the text is checked
        // before step 1, so a bad one does not even put the camera into its loader.
        ASSERT_EQ(progress.size(), 1u) << c.first;
        EXPECT_EQ(progress[0].step, 19);
        EXPECT_EQ(progress[0].failed, 19);
        EXPECT_FALSE(anyRequest(*cam)) << c.first;
        EXPECT_TRUE(cam->loaderCommands().empty()) << c.first;
    }
    // A null text fails in the same way, here with no callback to report to.
    EXPECT_EQ(DVC_Update_Firmware(lo_, hi_, nullptr, 1, nullptr, 0), DVC_FAILURE);
    EXPECT_FALSE(cam->inLoader());
}

TEST_F(Loader, MappingWordOrderFollowsTheLoaderVersion) {
    struct Case {
        uint8_t major, minor;
        int32_t result;
        bool highFirst;
    };
    // Version 4.1 and later take the high word first, 4.0 the low word first, and 3.9 is refused.
    // The 5.0 row catches a test of the minor number alone, which would treat it like 4.0.
    const Case cases[] = {{4, 1, 0, true}, {4, 0, 0, false}, {5, 0, 0, true}, {3, 9, 1, false}};
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    uint64_t id = fw1394::SimCamera::kVxc410Id;
    // The lengths 5 and 29 leave out the terminating zero. The two id words differ, so a swap
    // shows.
    const devcore::MappingData mapping{"Vemor", 5, "VXC410 with a long model name", 29, 0x00020007, 0x72B4D300};
    for (const Case& c : cases) {
        auto cam = attachVxc410(id++);
        cam->setLoaderVersion(c.major, c.minor);
        devcore::FirmwareLoader loader(lo_, hi_, nullptr, 0, nullptr, 0, &mapping);
        // Entering the loader works for 3.9 too; it is WriteMapping that turns the version down.
        ASSERT_EQ(loader.EnterLoader(), 0);
        EXPECT_EQ(loader.WriteMapping(devcore::kFwMappingLoader), c.result) << int(c.major) << "." << int(c.minor);
        if (c.result == 0) {
            EXPECT_EQ(cam->mappingBlock(1), "Vemor");
            EXPECT_EQ(cam->mappingBlock(2), "VXC410 with a long model name");
            const auto words = cam->mappingWords();
            EXPECT_EQ(words.first, c.highFirst ? mapping.newIdHi : mapping.newIdLo);
            EXPECT_EQ(words.second, c.highFirst ? mapping.newIdLo : mapping.newIdHi);
        } else {
            // A refused version must leave the first block unwritten, not stop halfway through the
            // mapping.
            EXPECT_TRUE(cam->mappingBlock(1).empty());
        }
    }
}

TEST_F(Loader, DispatchCode2ReadsTheLoaderVersion) {
    auto cam = attachVxc410();
    cam->setLoaderVersion(4, 2);
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
    VersionRecord v{};
    ASSERT_EQ(DVC_Dispatch(lo_, hi_, 2, &v), DVC_SUCCESS);
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(std::strncmp(v.text, "1394", 4), 0);
    // Reading the loader version is not a passive query: the camera goes through one restart for
    // it.
    EXPECT_EQ(cam->restarts(), 1);
    EXPECT_EQ(DVC_Dispatch(lo_, hi_, 2, nullptr), DVC_BAD_ARGUMENT);
}

} // namespace

namespace {

// A camera that takes the bytes of a bitstream but not the configuration
// (it expects another length) is not reported as configured.
TEST_F(Loader, BitstreamTheCameraDoesNotTakeFailsTheOpen) {
    auto cam = attachVxc410();
    cam->setFpgaBytes(101);
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    const auto image = FpgaImage(100);
    // The code is not DVC_FPGA_LENGTH_MISMATCH, so the image passed the length check. The open
    // fails because the camera's status is still 0 after all 100 bytes have arrived.
    EXPECT_EQ(DVC_OpenCamera(lo_, hi_, image.data(), int32_t(image.size()), nullptr, 0), DVC_FPGA_LOAD_FAILED);
    EXPECT_EQ(cam->fpgaStatus(), 0);
    EXPECT_EQ(cam->memory(2, 0, 100, 0).size(), 100u);
    // The same camera expecting this length is configured by the next open.
    cam->setFpgaBytes(100);
    // The failed attempt leaves nothing behind that blocks a retry: with status 0 the same image
    // is accepted and the status goes to 2.
    EXPECT_EQ(DVC_OpenCamera(lo_, hi_, image.data(), int32_t(image.size()), nullptr, 0), DVC_SUCCESS);
    EXPECT_EQ(cam->fpgaStatus(), 2);
}

} // namespace
