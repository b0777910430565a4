// The data source as a TWAIN application on Linux meets it: the test
// application (twainapp, a TWAIN 2 application) loads the TWAIN Working
// Group's source manager (--dsm), which finds VemorVXC410.ds in a vendor's
// folder of its search folder, and acquires from the simulated VXC410:
// listing, opening, negotiating, enabling without and with the user
// interface (headless), native and memory transfers, the supported
// capabilities and the resolution, closing. The same
// runs go through the project's own TWAINDSM.so, which must behave alike.
#include "TestSzene.h"

#include "modules/ProgramFolder.h"

#include "base/Path.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Manager { Peer, Own };

struct AppRun {
    int exitCode = -1;
    std::string output;
};

struct Picture {
    int width = 0;
    int height = 0;
    int32_t pelsPerMeter[2] = {0, 0};   // the header's, across and down
    std::vector<uint8_t> rows;   // 24-bit, bottom-up, padded to 4 bytes
};

std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 24-bit bitmap file's rows, as twainapp writes them.
bool ReadPicture(const fs::path& path, Picture* picture) {
    const std::string bytes = ReadAll(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    uint32_t offset = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::memcpy(&offset, bytes.data() + 10, 4);
    std::memcpy(&width, bytes.data() + 18, 4);
    std::memcpy(&height, bytes.data() + 22, 4);
    std::memcpy(&bits, bytes.data() + 28, 2);
    std::memcpy(picture->pelsPerMeter, bytes.data() + 38, 8);
    if (bits != 24 || width <= 0 || height <= 0) return false;
    const std::size_t size = std::size_t((width * 3 + 3) / 4 * 4) * std::size_t(height);
    if (offset + size > bytes.size()) return false;
    picture->width = width;
    picture->height = height;
    picture->rows.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    return true;
}

class RealManager : public ::testing::TestWithParam<Manager> {
protected:
    void SetUp() override {
        if (GetParam() == Manager::Peer && std::string(TWAIN_DSM_PEER).empty())
            GTEST_SKIP() << "the TWAIN Working Group's source manager is not built: configure with "
                            "-DVXC_TWAIN_DSM_SOURCE=<its source tree> (such as ../shared/peers/twain-dsm)";
        char name[] = "/tmp/vxc-realdsm-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty() && !HasFailure()) fs::remove_all(folder_, ignored);
    }

    // twainapp over the simulated VXC410, bounded in real time.
    AppRun Acquire(const std::string& name, const std::vector<std::string>& args) {
        const fs::path log = folder_ / (name + ".log");
        std::string command = "cd " + Quote(folder_.string()) + " && VXC_HEADLESS=1 TWAINDSM_LOG=" +
                              Quote((folder_ / (name + ".dsm.log")).string()) + " timeout 240 " +
                              Quote(pfbase::JoinPath(testmodules::ProgramFolder(), "twainapp"));
        // Both managers look for the source where it is installed, in its
        // vendor's folder below the search folder.
        if (GetParam() == Manager::Peer)
            command += " --dsm " + Quote(TWAIN_DSM_PEER);
        else
            command += " --sources " + Quote(TWAIN_DSM_SEARCH_FOLDER);
        command += " --simulate --timeout 60000";
        for (const std::string& arg : args) command += " " + Quote(arg);
        command += " > " + Quote(log.string()) + " 2>&1";
        AppRun run;
        const int status = std::system(command.c_str());
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = ReadAll(log);
        return run;
    }

    fs::path folder_;
};

// What every run of a conforming pair shows: the manager's entry points and
// the callback taken, the source by its identity, the negotiation kept,
// one image, and everything closed again.
void ExpectConformingRun(const AppRun& run, const char* mechanism) {
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"Took the source manager's entry points", "Opened \"Vemor VXC410\", source Id",
                             "Registered the callback for the source's notifications",
                             "Set ICAP_PIXELTYPE to 2, the source keeps 2", "Set ICAP_BITDEPTH to 8, the source keeps 8",
                             "The source sent MSG_XFERREADY", "Ended the transfer, 0 more pending",
                             "Closed the source manager", "1 image(s) received"})
        EXPECT_NE(run.output.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << run.output;
    EXPECT_NE(run.output.find(std::string("Set ICAP_XFERMECH to ") + mechanism), std::string::npos) << run.output;
    // The image information tells the resolution negotiated: this source
    // keeps the capture width there.
    EXPECT_NE(run.output.find("Image 1360 x 1024, 24 bits per pixel, pixel type 2, 1360 dpi"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
}

TEST_P(RealManager, ListsOpensNegotiatesAndTransfersByNativeAndMemoryWithAndWithoutTheWindow) {
    const std::vector<std::string> common = {"--source", "Vemor VXC410", "--pixel", "rgb", "--depth", "8"};
    auto with = [&common](std::vector<std::string> args) {
        args.insert(args.end(), common.begin(), common.end());
        return args;
    };
    // A listing lists and ends.
    const AppRun list = Acquire("list", {"--list"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("source \"Vemor VXC410\" by Bexora Doradodezurodezu AG"), std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("Listed 1 source(s)"), std::string::npos) << list.output;
    EXPECT_EQ(list.output.find("Opened \""), std::string::npos) << list.output;

    const AppRun native = Acquire("native", with({"--xfer", "native", "--out", "native.bmp", "--custom",
                                                  "supportedcaps,resolution"}));
    ExpectConformingRun(native, "0");
    EXPECT_NE(native.output.find("CAP_SUPPORTEDCAPS lists "), std::string::npos) << native.output;
    EXPECT_NE(native.output.find("with ICAP_XFERMECH, with ICAP_PIXELTYPE, with ICAP_BITDEPTH, with ICAP_XRESOLUTION"),
              std::string::npos)
        << native.output;
    const std::size_t resolution = native.output.find("ICAP_XRESOLUTION offers ");
    ASSERT_NE(resolution, std::string::npos) << native.output;
    const std::string line = native.output.substr(resolution, native.output.find('\n', resolution) - resolution);
    EXPECT_NE(line.find(": TWRC_SUCCESS (0), the source keeps"), std::string::npos) << line;
    // What was set is what the source keeps.
    const std::string current = line.substr(line.find("current ") + 8, line.find(';') - line.find("current ") - 8);
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), current) << line;

    const AppRun memory = Acquire("memory", with({"--xfer", "memory", "--out", "memory.bmp"}));
    ExpectConformingRun(memory, "2");
    EXPECT_NE(memory.output.find("Memory transfer:"), std::string::npos) << memory.output;

    const AppRun window = Acquire("window", with({"--ui", "--xfer", "native", "--out", "window.bmp"}));
    ExpectConformingRun(window, "0");
    EXPECT_NE(window.output.find("shows a live frame"), std::string::npos) << window.output;
    EXPECT_NE(window.output.find("The source sent MSG_CLOSEDSREQ"), std::string::npos) << window.output;

    // Both transfers give the same picture of the simulated camera's scene.
    Picture fromNative, fromMemory, fromWindow;
    ASSERT_TRUE(ReadPicture(folder_ / "native.bmp", &fromNative));
    ASSERT_TRUE(ReadPicture(folder_ / "memory.bmp", &fromMemory));
    ASSERT_TRUE(ReadPicture(folder_ / "window.bmp", &fromWindow));
    EXPECT_EQ(fromNative.width, 1360);
    EXPECT_EQ(fromNative.height, 1024);
    // The bitmaps handed over carry the same resolution: 1360 dots per
    // inch in pixels per metre.
    for (const Picture* picture : {&fromNative, &fromWindow}) {
        EXPECT_EQ(picture->pelsPerMeter[0], 53543);
        EXPECT_EQ(picture->pelsPerMeter[1], 53543);
    }
    EXPECT_EQ(fromMemory.width, fromNative.width);
    EXPECT_EQ(fromMemory.height, fromNative.height);
    EXPECT_TRUE(fromMemory.rows == fromNative.rows) << "the memory transfer's picture differs from the native one's";
    EXPECT_TRUE(fromWindow.rows == fromNative.rows) << "the window's acquisition differs from the one without it";
    const TestSzene scene(fromNative.height, fromNative.width);
    for (const Picture* picture : {&fromNative, &fromMemory, &fromWindow}) {
        const double psnr = Psnr(scene, picture->rows.data(), picture->width, picture->height, 0, scene.rampEnd);
        // The bars and the ramp through the source's default development
        // (a picture of another scene, or a flat one, stays far below).
        EXPECT_GT(psnr, 15.0) << "the picture is not the scene's";
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, RealManager, ::testing::Values(Manager::Peer, Manager::Own),
                         [](const ::testing::TestParamInfo<Manager>& info) {
                             return info.param == Manager::Peer ? std::string("TwainWorkingGroup")
                                                                : std::string("TWAINDSM");
                         });

} // namespace
