// The custom triplets through the TWAIN test application and TWAINDSM.so
// over the simulated VXC410: the script's steps in state 4 (open) and 6
// (an image ready), each with the answer an application gets.
#include "AppTripletsSupport.h"

#include "base/Delay.h"
#include "base/Thread.h"

#include <thread>

namespace {

using apptest::AppRun;
using apptest::AppTriplets;
namespace fs = std::filesystem;

TEST(AppTripletsScript, UnknownStepsAndUnfitPathsAreRefused) {
    const struct {
        const char* steps;
        bool ok;
    } cases[] = {
        {"live,histogram", true},
        {"livethread,livewait,whitebalance,colorcal,black,reset", true},
        {"shading=/tmp/ref.srf", true},
        {"captureabort", true},
        {"", false},
        {"live,nonsense", false},
        {"shading", false},
        {"shading=", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        twainapp::CustomTriplets custom;
        EXPECT_EQ(custom.Parse(c.steps), c.ok);
        EXPECT_EQ(custom.error().empty(), c.ok);
    }
    twainapp::CustomTriplets custom;
    EXPECT_FALSE(custom.Parse("shading=" + std::string(260, 'x')));
    EXPECT_TRUE(custom.Parse("shading=" + std::string(259, 'x')));
}

TEST_F(AppTriplets, FlagParametersAndTypesWithoutMessages) {
    const AppRun run = Acquire("overwrite,reset,imagenumber,calibration");
    ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
    const std::vector<std::string> overwrite = run.With("Custom DAT_FILE_OVERWRITE/");
    ASSERT_EQ(overwrite.size(), 4u) << ::testing::PrintToString(run.lines);
    // A data byte 0 still sets the flag.
    EXPECT_EQ(overwrite[0], "Custom DAT_FILE_OVERWRITE/MSG_SET: TWRC_SUCCESS (0)");
    EXPECT_EQ(overwrite[1], "Custom DAT_FILE_OVERWRITE/MSG_GET: TWRC_SUCCESS (0): flag 1");
    EXPECT_EQ(overwrite[2], "Custom DAT_FILE_OVERWRITE/MSG_RESET: TWRC_SUCCESS (0)");
    EXPECT_EQ(overwrite[3], "Custom DAT_FILE_OVERWRITE/MSG_GET: TWRC_SUCCESS (0): flag 0");
    EXPECT_EQ(run.With("Custom DAT_CONFIGURATION/MSG_RESET"),
              std::vector<std::string>{"Custom DAT_CONFIGURATION/MSG_RESET: TWRC_SUCCESS (0)"});
    // The reset brings back the defaults of what the application changed.
    EXPECT_EQ(run.With("Parameters:"),
              (std::vector<std::string>{
                  "Parameters: ICAP_FLIP_HORIZONTAL 1 ICAP_AUTOBRIGHT 1 ICAP_SHADOW 0 ICAP_HIGHLIGHT 255",
                  "Parameters: ICAP_FLIP_HORIZONTAL 0 ICAP_AUTOBRIGHT 0 ICAP_SHADOW 0 ICAP_HIGHLIGHT 255"}))
        << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.With("Custom DAT_IMAGE_NUMBER/MSG_GET"),
              std::vector<std::string>{
                  "Custom DAT_IMAGE_NUMBER/MSG_GET: TWRC_FAILURE (1), condition TWCC_BADPROTOCOL (9)"});
    // The simulated VXC410 is a colour camera.
    EXPECT_EQ(run.With("Custom DAT_COLOR_CALIBRATION/MSG_RESET"),
              std::vector<std::string>{"Custom DAT_COLOR_CALIBRATION/MSG_RESET: TWRC_SUCCESS (0)"});
}

// The application hears that the capture starts (1) and, after its
// transfer ends, that the acquisition is over (0).
TEST_F(AppTriplets, ProgressCallbacksHearTheAcquisition) {
    const AppRun run = Acquire("progress,abort");
    ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.With("Custom DAT_PROGRESS_"),
              (std::vector<std::string>{"Custom DAT_PROGRESS_INFO_CALLBACK/MSG_SET: TWRC_SUCCESS (0)",
                                        "Custom DAT_PROGRESS_STEPS_CALLBACK/MSG_SET: TWRC_SUCCESS (0)"}));
    EXPECT_EQ(run.With("The progress information callback heard"),
              (std::vector<std::string>{"The progress information callback heard 1",
                                        "The progress information callback heard 0"}))
        << ::testing::PrintToString(run.lines);
    // Without the user interface no progress loop runs.
    EXPECT_TRUE(run.With("The progress steps callback heard").empty());
    const int enabled = run.Find("Enabled the source");
    const int start = run.Find("callback heard 1");
    const int transferred = run.Find("Native transfer:");
    const int ended = run.Find("Ended the transfer");
    const int end = run.Find("callback heard 0");
    EXPECT_LT(start, enabled);   // during MSG_ENABLEDS, which acquires at once
    EXPECT_LT(transferred, end);
    EXPECT_LT(end, ended);
    EXPECT_EQ(run.With("Custom DAT_ABORT_ACQUISITION/MSG_SET"),
              std::vector<std::string>{"Custom DAT_ABORT_ACQUISITION/MSG_SET: TWRC_SUCCESS (0)"});
}

// A white reference taken to the application's path: whether the simulated
// camera's scene allows the take or not, the name in use afterwards is the
// application's, and a file is there exactly when the take succeeded.
TEST_F(AppTriplets, ShadingReferenceToAnApplicationPath) {
    const fs::path folder = fs::path(simulation_.folder()) / "refs";
    fs::create_directories(folder);
    const std::string path = (folder / "Ref1.srf").string();
    const AppRun run = Acquire("shading=" + path);
    ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
    const std::vector<std::string> take = run.With("Custom DAT_SHADING_REFERENCE/MSG_GET:");
    ASSERT_EQ(take.size(), 1u) << ::testing::PrintToString(run.lines);
    const bool taken = take[0] == "Custom DAT_SHADING_REFERENCE/MSG_GET: TWRC_SUCCESS (0)";
    if (!taken) {
        EXPECT_EQ(take[0],
                  "Custom DAT_SHADING_REFERENCE/MSG_GET: TWRC_FAILURE (1), condition TWCC_BADPROTOCOL (9)");
    }
    EXPECT_EQ(fs::exists(path), taken);
    EXPECT_EQ(run.With("Custom DAT_SHADING_REFERENCE/MSG_GETCURRENT"),
              std::vector<std::string>{"Custom DAT_SHADING_REFERENCE/MSG_GETCURRENT: TWRC_SUCCESS (0): in use \"" +
                                       path + "\""});
}

// Without live frames taken the poll answers a null handle after 50 looks
// 20 ms apart, here on a test clock of the application's thread.
TEST_F(AppTriplets, LivePollWithoutLiveFramesAnswersNullOnTheTestClock) {
    const std::thread::id application = std::this_thread::get_id();
    std::vector<uint32_t> pauses;
    const AppRun run = Acquire("live", [&](int state, const twainapp::SourceCall&, const std::function<void()>& steps) {
        if (state != 4) return steps();
        // Pauses of other threads (the camera's) still take their time.
        pfbase::ScopedDelayHook clock([&](uint32_t ms) {
            if (std::this_thread::get_id() == application) pauses.push_back(ms);
            else pfbase::Sleep(ms);
        });
        steps();
    });
    ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
    const std::string none = "Custom DAT_LIVEIMAGENATIVEXFER/MSG_GET: TWRC_SUCCESS (0): no new image (null handle)";
    const std::vector<std::string> live = run.With("Custom DAT_LIVEIMAGENATIVEXFER/MSG_GET");
    ASSERT_EQ(live.size(), 3u) << ::testing::PrintToString(run.lines);
    EXPECT_EQ(live[0], none);
    EXPECT_EQ(live[1], none);
    EXPECT_EQ(pauses, std::vector<uint32_t>(100, 20));
}

} // namespace
