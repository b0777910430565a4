// The one-push white balance on generated live frames of the scripted camera
// API: what each region content gives, the usable-pixel share, the flips
// through the frame's orientation codes, the clipping of regions to the
// frame, and the waits.
#include "ColourFixture.h"

#include <climits>

namespace {

using namespace colourtest;

constexpr int kWidth = 40;
constexpr int kHeight = 24;
constexpr uint32_t kFactors[3] = {ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE};

class WhiteBalance : public ColourFixture {
protected:
    void SetUp() override {
        ColourFixture::SetUp();
        AddColourCaps();
        AddLiveFormat(kWidth, kHeight);
        hw_->Live().LiveState().m_nAutoOrientation = 1;
    }
};

struct Pixel {
    uint8_t b, g, r;
};

// The first `counts[i]` pixels of the region (row by row, in frame rows)
// take `pixels[i]`; the rest of the frame stays black.
Frame RegionFrame(const pfui::RECT& rows, std::vector<std::pair<int, Pixel>> runs) {
    Frame f(kWidth, kHeight);
    size_t run = 0;
    int left = runs.empty() ? 0 : runs[0].first;
    for (int y = rows.top; y < rows.bottom; ++y)
        for (int x = rows.left; x < rows.right; ++x) {
            while (run < runs.size() && left == 0) {
                ++run;
                if (run < runs.size()) left = runs[run].first;
            }
            if (run >= runs.size()) return f;
            const Pixel p = runs[run].second;
            f.Set(x, y, p.b, p.g, p.r);
            --left;
        }
    return f;
}

TEST_F(WhiteBalance, RegionContentsGiveTheirResultFactorsAndProgress) {
    // The display region {4, 4, 12, 12} is frame rows 12 to 19 (the frame's
    // rows run bottom-up), 64 pixels.
    const pfui::RECT display{4, 4, 12, 12};
    const pfui::RECT rows{4, kHeight - 12, 12, kHeight - 4};
    const Pixel grey{80, 100, 120}, black{0, 0, 0}, white{255, 255, 255}, noGreen{60, 0, 90},
        nearlyBlack{1, 0, 1};
    const double before[3] = {1.5, 1.0, 0.75};
    const struct Case {
        const char* what;
        std::vector<std::pair<int, Pixel>> runs;
        int result;
        double progress;
        double factors[3];   // 0: the factors from before
    } cases[] = {
        {"grey 120/100/80", {{64, grey}}, 1, 0, {1.2, 1.0, 0.8}},
        {"all black", {{64, black}}, -37, 102, {0}},
        {"means below one count as dark", {{64, nearlyBlack}}, -37, 102, {0}},
        {"all white", {{64, white}}, -36, 103, {0}},
        {"without green", {{64, noGreen}}, -37, 102, {0}},
        {"a quarter usable", {{16, grey}, {48, black}}, -37, 102, {0}},
        {"one pixel above a quarter", {{17, grey}, {47, black}}, 1, 0, {1.2, 1.0, 0.8}},
        {"more white than black", {{10, grey}, {30, white}, {24, black}}, -36, 103, {0}},
        {"more black than white", {{10, grey}, {24, white}, {30, black}}, -37, 102, {0}},
        {"white and colour", {{40, white}, {24, {50, 100, 200}}}, 1, 0, {2.0, 1.0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i)
            hw_->GetCap(kFactors[i])->SetValue(before[i], CAPITEM_CURRENT, false, nullptr, false);
        hw_->GetCap(ICAP_COLOR_SATURATION)->SetValue(1.25, CAPITEM_CURRENT, false, nullptr, false);
        source_.SetCapValue(CAP_PROGRESS_INFO, 8, CAPITEM_CURRENT, false);
        StartLive(RegionFrame(rows, c.runs), 1);
        source_.Clear();
        NotedDelays delays;
        pfui::RECT region = display;
        EXPECT_EQ(hw_->DoWhiteBalance(&region), c.result);
        hw_->SetLiveMode(false);
        for (int i = 0; i < 3; ++i) {
            const double expected = c.factors[0] == 0 ? before[i] : c.factors[i];
            EXPECT_NEAR(Current(kFactors[i]), expected, 1e-4) << i;
            EXPECT_EQ(hw_->Colour().SavedWhiteBalance()[i], before[i]) << i;
        }
        EXPECT_EQ(Current(CAP_PROGRESS_INFO), c.progress);
        // Only the blue write tells the owner, so the colour processing runs
        // once for all three factors.
        EXPECT_EQ(source_.NotesOf(ICAP_WHITE_BAL_RED), 0);
        EXPECT_EQ(source_.NotesOf(ICAP_WHITE_BAL_GREEN), 0);
        EXPECT_EQ(source_.NotesOf(ICAP_WHITE_BAL_BLUE), 1);
        if (c.result == 1) {
            EXPECT_EQ(CurrentText(ICAP_WHITE_BALANCE), "(Temporary)");
        }
        // Saturation, shadow, highlight and gamma come back.
        EXPECT_NEAR(Current(ICAP_COLOR_SATURATION), 1.25, 1e-4);
        EXPECT_EQ(Current(ICAP_SHADOW), 10);
        EXPECT_EQ(Current(ICAP_HIGHLIGHT), 200);
        EXPECT_EQ(Current(ICAP_GAMMA), 0.5);
        EXPECT_FALSE(hw_->Live().LiveState().m_bAutoProcessing);
        // The measurement waited for two frames of 100 ms pauses; the blue
        // factor's write then ran the colour processing, whose live start
        // pauses 50 ms.
        const std::vector<uint32_t> waits = delays.Delays();
        ASSERT_GE(waits.size(), 2u);
        EXPECT_EQ(waits.back(), 50u);
        for (size_t i = 0; i + 1 < waits.size(); ++i) EXPECT_EQ(waits[i], 100u) << i;
    }
}

TEST_F(WhiteBalance, TheRegionIsFlippedByTheCapabilitiesAndTheFramesOrientation) {
    // Each quadrant of the frame has its own red: 0.5 and 1.5 in the lower
    // frame rows (the upper half of the display), 0.75 and 2.0 in the upper
    // ones; left and right.
    Frame f(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool right = x >= kWidth / 2, low = y < kHeight / 2;
            const uint8_t red = low ? (right ? 150 : 50) : (right ? 200 : 75);
            f.Set(x, y, 100, 100, red);
        }
    const struct Case {
        double flipH, flipV;
        int orientation;
        double red;
    } cases[] = {
        {0, 0, 1, 0.75}, {0, 0, 2, 0.5}, {0, 0, 3, 2.0}, {0, 0, 4, 1.5}, {0, 0, 7, 0.75},
        {1, 0, 1, 2.0},  {0, 1, 1, 0.5}, {1, 1, 1, 1.5}, {1, 1, 4, 0.75}, {1, 0, 3, 0.75},
    };
    StartLive(f, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flipH << " " << c.flipV << " " << c.orientation);
        hw_->GetCap(ICAP_FLIP_HORIZONTAL)->SetValue(c.flipH, CAPITEM_CURRENT, false, nullptr, false);
        hw_->GetCap(ICAP_FLIP_VERTICAL)->SetValue(c.flipV, CAPITEM_CURRENT, false, nullptr, false);
        hw_->Live().LiveState().m_nAutoOrientation = c.orientation;
        NotedDelays delays;
        // The upper left quarter of the display.
        pfui::RECT region{0, 0, kWidth / 2, kHeight / 2};
        ASSERT_EQ(hw_->DoWhiteBalance(&region), 1);
        EXPECT_NEAR(Current(ICAP_WHITE_BAL_RED), c.red, 1e-4);
        EXPECT_EQ(hw_->Live().LiveState().m_nAutoOrientation, c.orientation);
    }
}

TEST_F(WhiteBalance, RegionsAreClippedToTheNewestFrame) {
    Frame f(kWidth, kHeight);
    f.Fill(50, 100, 150);
    const struct Case {
        const char* what;
        bool whole;
        pfui::RECT region;
        int result;
    } cases[] = {
        {"no region: the whole display", true, {}, 1},
        {"partly beyond the frame", false, {30, 20, 500, 400}, 1},
        {"negative corner", false, {-100, -100, 5, 5}, 1},
        {"wholly beyond the frame", false, {100, 100, 200, 200}, -37},
        {"inverted", false, {20, 20, 10, 10}, -37},
        {"empty", false, {5, 5, 5, 9}, -37},
        {"the widest there is", false, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 1},
        {"the widest there is, inverted", false, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, -37},
    };
    StartLive(f, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i)
            hw_->GetCap(kFactors[i])->SetValue(1.0, CAPITEM_CURRENT, false, nullptr, false);
        NotedDelays delays;
        pfui::RECT region = c.region;
        EXPECT_EQ(hw_->DoWhiteBalance(c.whole ? nullptr : &region), c.result);
        EXPECT_NEAR(Current(ICAP_WHITE_BAL_RED), c.result == 1 ? 1.5 : 1.0, 1e-4);
        EXPECT_NEAR(Current(ICAP_WHITE_BAL_BLUE), c.result == 1 ? 0.5 : 1.0, 1e-4);
        EXPECT_EQ(Current(CAP_PROGRESS_INFO), c.result == 1 ? 0 : 102);
    }
}

TEST_F(WhiteBalance, WithoutFramesItWaitsItsTriesAndKeepsTheResetFactors) {
    const struct Case {
        double exposure;
        size_t tries;
        uint32_t interval;
    } cases[] = {{0.03, 400, 100}, {1.0, 400, 100}, {2.5, 40, 2500}, {1.0015, 40, 1001}};
    // A live run whose frames are late: it runs, the display takes them.
    hw_->Live().LiveState().m_bLive = true;
    hw_->Live().LiveState().m_bLiveThreadActive = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exposure);
        hw_->GetCap(ICAP_EXPOSURETIME)->SetValue(c.exposure, CAPITEM_CURRENT, false, nullptr, false);
        hw_->GetCap(ICAP_WHITE_BAL_RED)->SetValue(1.5, CAPITEM_CURRENT, false, nullptr, false);
        hw_->GetCap(ICAP_COLOR_SATURATION)->SetValue(1.25, CAPITEM_CURRENT, false, nullptr, false);
        source_.SetCapValue(CAP_PROGRESS_INFO, 8, CAPITEM_CURRENT, false);
        std::vector<uint32_t> delays;
        {
            pfbase::ScopedDelayHook hook([&](uint32_t ms) { delays.push_back(ms); });
            EXPECT_EQ(hw_->DoWhiteBalance(nullptr), -1);
        }
        ASSERT_EQ(delays.size(), c.tries);
        for (uint32_t ms : delays) ASSERT_EQ(ms, c.interval);
        // The reset stays; the levels come back; nothing is reported.
        EXPECT_EQ(Current(ICAP_WHITE_BAL_RED), 1.0);
        EXPECT_EQ(CurrentText(ICAP_WHITE_BALANCE), "(Temporary)");
        EXPECT_EQ(Current(ICAP_COLOR_SATURATION), 1.0);
        EXPECT_EQ(Current(ICAP_SHADOW), 10);
        EXPECT_EQ(Current(ICAP_HIGHLIGHT), 200);
        EXPECT_EQ(Current(ICAP_GAMMA), 0.5);
        EXPECT_EQ(Current(CAP_PROGRESS_INFO), 8);
    }
    hw_->Live().LiveState().m_bLive = false;
    hw_->Live().LiveState().m_bLiveThreadActive = false;
}

// Without a live run whose frames the display takes no frame can come: the
// answer is at once, and nothing was changed; a run that stops while the
// white balance waits ends the wait at the next try.
TEST_F(WhiteBalance, WithoutALiveRunItAnswersAtOnceAndChangesNothing) {
    const struct Case {
        const char* what;
        bool live, display;
        size_t stopAfter;   // tries before the run stops; 0: never runs
        size_t tries;
    } cases[] = {
        {"no live run", false, false, 0, 0},
        {"live run, display paused", true, false, 0, 0},
        {"display on, no live run", false, true, 0, 0},
        {"the run stops during the wait", true, true, 3, 3},
    };
    auto& live = hw_->Live().LiveState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hw_->GetCap(ICAP_WHITE_BAL_RED)->SetValue(1.5, CAPITEM_CURRENT, false, nullptr, false);
        hw_->GetCap(ICAP_WHITE_BALANCE)->SetString("Daylight", CAPITEM_CURRENT, false, nullptr, false);
        live.m_bLive = c.live;
        live.m_bLiveThreadActive = c.display;
        std::vector<uint32_t> delays;
        {
            pfbase::ScopedDelayHook hook([&](uint32_t ms) {
                delays.push_back(ms);
                if (delays.size() == c.stopAfter) live.m_bLive = false;
            });
            EXPECT_EQ(hw_->DoWhiteBalance(nullptr), -1);
        }
        EXPECT_EQ(delays.size(), c.tries);
        if (c.tries == 0) {
            EXPECT_EQ(Current(ICAP_WHITE_BAL_RED), 1.5);
            EXPECT_EQ(CurrentText(ICAP_WHITE_BALANCE), "Daylight");
            EXPECT_EQ(Current(ICAP_SHADOW), 10);
        }
        live.m_bLive = false;
        live.m_bLiveThreadActive = false;
    }
}

} // namespace
