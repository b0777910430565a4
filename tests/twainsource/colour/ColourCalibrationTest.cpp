// The colour calibration on a generated chart frame of the scripted camera
// API (patch order, cell rectangles, the small-cell rule, mirrored frames,
// the matrix written back), the colour processing as the camera API sees
// it, the default matrix and the reset of the image parameters.
#include "ColourFixture.h"

#include "common/Dib.h"

#include "base/Alloc.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace colourtest;

constexpr int kWidth = 180;
constexpr int kHeight = 80;

// The matrix capabilities, element r x 3 + c at ICAP_COLOR_MATRIXrc.
constexpr uint32_t kMatrixIds[9] = {ICAP_COLOR_MATRIX00, ICAP_COLOR_MATRIX01, ICAP_COLOR_MATRIX02,
                                    ICAP_COLOR_MATRIX10, ICAP_COLOR_MATRIX11, ICAP_COLOR_MATRIX12,
                                    ICAP_COLOR_MATRIX20, ICAP_COLOR_MATRIX21, ICAP_COLOR_MATRIX22};

// The colour of chart patch n (red, green, blue) and the colour around the
// measuring areas, which no patch mean may contain.
uint8_t PatchRed(int n) { return uint8_t(20 + 9 * n); }
uint8_t PatchGreen(int n) { return uint8_t(240 - 7 * n); }
uint8_t PatchBlue(int n) { return uint8_t(5 + 3 * n); }

struct Span {
    int from, to;   // to excluded
};

// A chart in working-copy coordinates: measuring area (rows[r], columns[c])
// holds patch c x 4 + r, everything else is pure blue. The frame is that
// chart turned back by the flips the calibration will apply.
Frame ChartFrame(const std::vector<Span>& rows, const std::vector<Span>& columns, bool mirrored, bool flipped,
                 int width = kWidth) {
    Frame f(width, kHeight);
    f.Fill(255, 0, 0);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < columns.size(); ++c) {
            const int n = int(c * 4 + r);
            for (int y = rows[r].from; y < rows[r].to; ++y)
                for (int x = columns[c].from; x < columns[c].to; ++x)
                    f.Set(mirrored ? width - 1 - x : x, flipped ? kHeight - 1 - y : y, PatchBlue(n), PatchGreen(n),
                          PatchRed(n));
        }
    return f;
}

class ColourCalibration : public ColourFixture {
protected:
    void SetUp() override {
        ColourFixture::SetUp();
        AddColourCaps();
        AddLiveFormat(kWidth, kHeight);
        MarkColourCamera(true, false);
        for (int i = 0; i < 9; ++i) matrix_[i] = 0.25 * (i + 1) - 1.3;   // none 0
        colour_.SetMatrix(matrix_);
    }

    // The patches the camera API received: red, green, blue of each.
    std::vector<double> Patches() { return colour_.Last(camapi::kRow_ucxCalibrateColors, 72); }

    double matrix_[9];
};

// The measuring areas of a 180 x 60 region from (0, 0): cells 30 x 15,
// rows 3 to 11 of each cell row, columns 6 to 23 of each cell column.
const std::vector<Span> kRows60 = {{3, 12}, {18, 27}, {33, 42}, {48, 57}};
const std::vector<Span> kColumns180 = {{6, 24}, {36, 54}, {66, 84}, {96, 114}, {126, 144}, {156, 174}};

TEST_F(ColourCalibration, PatchesAreMeasuredColumnByColumnOverTheMiddleOfEachCell) {
    const struct Case {
        const char* what;
        bool mirrored, flipped;
        int orientation;
        double flipH, flipV;
    } cases[] = {
        {"as delivered", false, false, 1, 0, 0},
        {"a mirrored frame", true, false, 3, 0, 0},
        {"a flipped frame", false, true, 2, 0, 0},
        {"mirrored and flipped", true, true, 4, 0, 0},
        {"mirrored by the capability", true, false, 1, 1, 0},
        {"flipped by the capability", false, true, 1, 0, 1},
        {"mirrored frame mirrored back", false, false, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hw_->GetCap(ICAP_FLIP_HORIZONTAL)->SetValue(c.flipH, CAPITEM_CURRENT, false, nullptr, false);
        hw_->GetCap(ICAP_FLIP_VERTICAL)->SetValue(c.flipV, CAPITEM_CURRENT, false, nullptr, false);
        StartLive(ChartFrame(kRows60, kColumns180, c.mirrored, c.flipped), c.orientation);
        // A delivered frame sets the orientation the calibration reads.
        ASSERT_TRUE(WaitForFrames(1));
        NotedDelays delays;
        const pfui::RECT region{0, 0, kWidth, 60};
        std::string message = "untouched";
        ASSERT_TRUE(hw_->CalibrateColors(&region, &message));
        EXPECT_EQ(message, hw_->GetApiErrorText("ucxCalibrateColors", 0));
        EXPECT_EQ(colour_.LastInt(camapi::kRow_ucxCalibrateColors), 1);
        const std::vector<double> patches = Patches();
        for (int n = 0; n < 24; ++n) {
            EXPECT_DOUBLE_EQ(patches[size_t(n) * 3], PatchRed(n)) << n;
            EXPECT_DOUBLE_EQ(patches[size_t(n) * 3 + 1], PatchGreen(n)) << n;
            EXPECT_DOUBLE_EQ(patches[size_t(n) * 3 + 2], PatchBlue(n)) << n;
        }
        hw_->SetLiveMode(false);
    }
}

TEST_F(ColourCalibration, RowsOfAnOddWidthAreReadAtTheirPaddedStart) {
    // 182 pixels are 546 bytes, padded to 548: each row starts two bytes
    // after the previous one's last pixel.
    hw_->RemoveCap(ICAP_LIVE_FORMAT_ID);
    AddLiveFormat(182, kHeight);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        StartLive(ChartFrame(kRows60, kColumns180, mirrored, false, 182), mirrored ? 3 : 1);
        ASSERT_TRUE(WaitForFrames(1));
        NotedDelays delays;
        const pfui::RECT region{0, 0, 182, 60};
        std::string message;
        ASSERT_TRUE(hw_->CalibrateColors(&region, &message));
        const std::vector<double> patches = Patches();
        for (int n = 0; n < 24; ++n) {
            EXPECT_DOUBLE_EQ(patches[size_t(n) * 3], PatchRed(n)) << n;
            EXPECT_DOUBLE_EQ(patches[size_t(n) * 3 + 1], PatchGreen(n)) << n;
            EXPECT_DOUBLE_EQ(patches[size_t(n) * 3 + 2], PatchBlue(n)) << n;
        }
        hw_->SetLiveMode(false);
    }
}

TEST_F(ColourCalibration, TheComputedMatrixIsWrittenColumnByColumnAndSelected) {
    StartLive(ChartFrame(kRows60, kColumns180, false, false), 1);
    source_.Clear();
    NotedDelays delays;
    std::string message;
    ASSERT_TRUE(hw_->CalibrateColors(nullptr, &message));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(Current(kMatrixIds[i]), matrix_[i], 1e-4) << i;
    EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 1);
    EXPECT_EQ(CurrentText(ICAP_WHITE_BALANCE), "(Temporary)");
    // Each write tells the owner: the matrix column by column, then the
    // selection.
    std::vector<uint32_t> order;
    for (const auto& note : source_.Notes())
        if ((note.id >= ICAP_COLOR_MATRIX00 && note.id <= ICAP_COLOR_MATRIX22) || note.id == ICAP_USE_COLOR_MATRIX)
            order.push_back(note.id);
    const std::vector<uint32_t> expected = {ICAP_COLOR_MATRIX00, ICAP_COLOR_MATRIX10, ICAP_COLOR_MATRIX20,
                                            ICAP_COLOR_MATRIX01, ICAP_COLOR_MATRIX11, ICAP_COLOR_MATRIX21,
                                            ICAP_COLOR_MATRIX02, ICAP_COLOR_MATRIX12, ICAP_COLOR_MATRIX22,
                                            ICAP_USE_COLOR_MATRIX};
    EXPECT_EQ(order, expected);
    // The measurement ran without the camera's white balance and colour
    // matrix; afterwards the live parameters are the source's again and
    // the colour processing sent the calibrated matrix.
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), 3);   // start, measuring restart, processing restart
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.bwhitebalance, 1);
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.correctColors, 4);
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.ciCode, 2);   // the live start's, not the measurement's 0
    EXPECT_FALSE(hw_->Live().LiveState().m_bAutoProcessing);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetColorMatrix), 1);
    const std::vector<double> sent = colour_.Last(camapi::kRow_ucxSetColorMatrix, 9);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(sent[size_t(i)], matrix_[i], 1e-4) << i;
    EXPECT_TRUE(script_.LiveRunning());
    hw_->SetLiveMode(false);
}

TEST_F(ColourCalibration, CellsOfAHundredPixelsOrFewerFailTheMeasurement) {
    Frame f(kWidth, kHeight);
    f.Fill(40, 90, 160);
    const struct Case {
        const char* what;
        pfui::RECT region;
        bool measured;
    } cases[] = {
        {"30 x 20 cells", {0, 0, 180, 80}, true},
        {"10 x 10 pixels measured", {0, 0, 102, 68}, false},
        {"11 x 10 pixels measured", {0, 0, 108, 68}, true},
        {"10 x 10 cells", {0, 0, 60, 40}, false},
        {"empty", {20, 20, 20, 20}, false},
        {"beyond the frame: clipped to it", {0, 0, 4000, 3000}, true},
        {"wholly beyond the frame", {500, 500, 900, 900}, false},
    };
    StartLive(f, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 9; ++i)
            hw_->GetCap(kMatrixIds[i])->SetValue(0.5, CAPITEM_CURRENT, false, nullptr, false);
        hw_->GetCap(ICAP_USE_COLOR_MATRIX)->SetValue(5000, CAPITEM_CURRENT, false, nullptr, false);
        const int before = script_.Calls(camapi::kRow_ucxCalibrateColors);
        NotedDelays delays;
        std::string message;
        pfui::RECT region = c.region;
        EXPECT_EQ(hw_->CalibrateColors(&region, &message), c.measured);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxCalibrateColors) - before, c.measured ? 1 : 0);
        if (c.measured) {
            const std::vector<double> patches = Patches();
            for (int n = 0; n < 24; ++n) EXPECT_DOUBLE_EQ(patches[size_t(n) * 3], 160.0) << n;
            continue;
        }
        EXPECT_EQ(message, "The selected area is too small to get a good color calibration.\n"
                           "Try to set up a bigger view of the macbeth color checker!");
        for (int i = 0; i < 9; ++i) EXPECT_EQ(Current(kMatrixIds[i]), 0.5) << i;
        EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 5000);
    }
    hw_->SetLiveMode(false);
}

// Without live mode (the application's calibration before it enables the
// source) no frame would ever come: a rectangle no frame can be measured
// over is refused at once, and the camera is not touched.
TEST_F(ColourCalibration, ARectangleNoFrameCanServeIsRefusedBeforeAnyWait) {
    ASSERT_FALSE(hw_->Live().LiveState().m_bLive);
    const pfui::RECT regions[] = {{20, 20, 20, 20}, {0, 0, 0, 0}, {0, 0, 60, 40}, {500, 500, 900, 900}};
    for (const pfui::RECT& r : regions) {
        SCOPED_TRACE(r.left * 1000 + r.right);
        script_.Reset();
        std::vector<uint32_t> delays;
        pfbase::ScopedDelayHook hook([&](uint32_t ms) { delays.push_back(ms); });
        std::string message;
        pfui::RECT region = r;
        EXPECT_FALSE(hw_->CalibrateColors(&region, &message));
        EXPECT_EQ(message, "The selected area is too small to get a good color calibration.\n"
                           "Try to set up a bigger view of the macbeth color checker!");
        EXPECT_TRUE(delays.empty());
        for (int row : {camapi::kRow_ucxGrab, camapi::kRow_ucxSetWhiteBalance, camapi::kRow_ucxCalibrateColors})
            EXPECT_EQ(script_.Calls(row), 0) << row;
        EXPECT_EQ(hw_->Live().LiveState().m_liveParams.bwhitebalance, 0);
        EXPECT_FALSE(hw_->Live().LiveState().m_bLive);
    }
}

TEST_F(ColourCalibration, AFailedCalculationOrNoFrameChangesNoCapability) {
    StartLive(ChartFrame(kRows60, kColumns180, false, false), 1);
    script_.SetAnswer(camapi::kRow_ucxCalibrateColors, 8);
    {
        NotedDelays delays;
        std::string message;
        EXPECT_FALSE(hw_->CalibrateColors(nullptr, &message));
        EXPECT_EQ(message, hw_->GetApiErrorText("ucxCalibrateColors", 8));
        EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 5000);
        for (uint32_t id : kMatrixIds) EXPECT_EQ(Current(id), 0);
    }
    hw_->SetLiveMode(false);
    // No live frame (the measuring restart of a single-shot run delivers
    // none): the message is not touched; the live parameters and the
    // colour processing still end the call.
    hw_->Live().LiveState().m_liveParams.runas = 0;
    hw_->Live().LiveState().m_liveOptions[0] = 3;
    hw_->Live().LiveState().m_liveOptions[1] = 2;
    const int processed = script_.Calls(camapi::kRow_ucxSetImageWhiteBalance);
    std::vector<uint32_t> delays;
    pfbase::ScopedDelayHook hook([&](uint32_t ms) { delays.push_back(ms); });
    std::string message = "untouched";
    EXPECT_FALSE(hw_->CalibrateColors(nullptr, &message));
    EXPECT_EQ(message, "untouched");
    // 400 tries of 100 ms, then the 50 ms pause of the colour processing's
    // live start.
    ASSERT_EQ(delays.size(), 401u);
    EXPECT_EQ(std::count(delays.begin(), delays.begin() + 400, 100u), 400);
    EXPECT_EQ(delays.back(), 50u);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetImageWhiteBalance), processed + 1);
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.ciCode, 2);
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.bwhitebalance, 1);
    // The camera's white balance went to the defaults for the measurement.
    const std::vector<double> defaults = colour_.Last(camapi::kRow_ucxSetWhiteBalance, 3);
    EXPECT_EQ(defaults, (std::vector<double>{1.7, 1.0, 1.3}));
}

TEST_F(ColourCalibration, NoMemoryForTheWorkingCopyIsReportedAndEndsAsUsual) {
    StartLive(ChartFrame(kRows60, kColumns180, false, false), 1);
    ASSERT_TRUE(WaitForFrames(1));
    hw_->Live().LiveState().m_liveOptions[1] = 2;
    const int processed = script_.Calls(camapi::kRow_ucxSetImageWhiteBalance);
    NotedDelays delays;
    std::string message = "untouched";
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_FALSE(hw_->CalibrateColors(nullptr, &message));
    }
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(source_.GetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT), 301);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxCalibrateColors), 0);
    EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 5000);
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.ciCode, 2);
    EXPECT_FALSE(hw_->Live().LiveState().m_bAutoProcessing);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetImageWhiteBalance), processed + 1);
    EXPECT_TRUE(script_.LiveRunning());
    hw_->SetLiveMode(false);
}

// ---------------------------------------------------------------------------
// Colour processing.

class ColourProcessing : public ColourFixture {
protected:
    void SetUp() override {
        ColourFixture::SetUp();
        AddColourCaps();
        AddLiveFormat(kWidth, kHeight);
        MarkColourCamera(true, true);
    }
    void Set(uint32_t id, double value) { hw_->GetCap(id)->SetValue(value, CAPITEM_CURRENT, false, nullptr, false); }
};

TEST_F(ColourProcessing, TheTintTakesTheOppositeHueWithSquareRootFactors) {
    const struct Case {
        double hue, sat;
        double r, g, b;
    } cases[] = {
        {90, 0, 1.25, 1.0, 0.75},    // no tint: the factors as they are
        {0, 100, 1.25, 1.0, 0.75},
        {200, 40, 1.5, 0.5, 2.0},
        {-90, 70, 1.0, 1.0, 1.0},
        {30, 100, 0.001, 1.0, 0.002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.sat);
        Set(ICAP_COLOR_CORR_HUE, c.hue);
        Set(ICAP_COLOR_CORR_SAT, c.sat);
        Set(ICAP_WHITE_BAL_RED, c.r);
        Set(ICAP_WHITE_BAL_GREEN, c.g);
        Set(ICAP_WHITE_BAL_BLUE, c.b);
        EXPECT_TRUE(hw_->ApplyColorProcessing());
        const uint32_t opposite = uint32_t((int(c.hue) % 360 + 360 + 180) % 360);
        const pfui::COLORREF tint = HueToColor(opposite, uint32_t(c.sat));
        if (c.sat == 0) {
            EXPECT_EQ(tint & 0xFFFFFF, 0u);
        }
        const double kr = std::sqrt(1 + (tint & 0xFF) / 64.0);
        const double kg = std::sqrt(1 + ((tint >> 8) & 0xFF) / 64.0);
        const double kb = std::sqrt(1 + ((tint >> 16) & 0xFF) / 64.0);
        const double r = Current(ICAP_WHITE_BAL_RED), g = Current(ICAP_WHITE_BAL_GREEN),
                     b = Current(ICAP_WHITE_BAL_BLUE);
        const std::vector<double> sent = colour_.Last(camapi::kRow_ucxSetImageWhiteBalance, 3);
        EXPECT_DOUBLE_EQ(sent[0], std::max(0.01, r * kr / kg));
        EXPECT_DOUBLE_EQ(sent[1], std::max(0.01, g));
        EXPECT_DOUBLE_EQ(sent[2], std::max(0.01, b * kb / kg));
        if (c.sat == 0) {
            EXPECT_EQ(sent, (std::vector<double>{r, g, b}));
        }
        EXPECT_GE(sent[0], 0.01);
        EXPECT_GE(sent[2], 0.01);
        EXPECT_EQ(colour_.Last(camapi::kRow_ucxSetWhiteBalance, 3), (std::vector<double>{1.7, 1.0, 1.3}));
    }
    // Hue 0 at full strength is taken out by its opposite, cyan: red goes
    // down, green stays.
    Set(ICAP_COLOR_CORR_HUE, 0);
    Set(ICAP_COLOR_CORR_SAT, 100);
    Set(ICAP_WHITE_BAL_RED, 1);
    Set(ICAP_WHITE_BAL_GREEN, 1);
    Set(ICAP_WHITE_BAL_BLUE, 1);
    ASSERT_TRUE(hw_->ApplyColorProcessing());
    const std::vector<double> sent = colour_.Last(camapi::kRow_ucxSetImageWhiteBalance, 3);
    EXPECT_LT(sent[0], 1.0);
    EXPECT_EQ(sent[1], 1.0);
}

// The camera applies the colour settings to a running live acquisition:
// live mode stays as it was, on (the live parameters sent to the running
// acquisition) or off (nothing starts).
TEST_F(ColourProcessing, CallsTheCameraApiSeesAndWhatItAnswers) {
    hw_->Live().LiveState().m_liveParams.runas = 1;
    const struct Case {
        const char* what;
        bool colour;
        double useMatrix;
        int32_t whiteAnswer, matrixAnswer, modifyAnswer;
        int matrixCalls;
        uint8_t preset;
        bool result, liveResult;
    } cases[] = {
        {"calibrated matrix", true, 1, 0, 0, 0, 1, 4, true, true},
        {"calibrated matrix refused", true, 1, 0, 8, 0, 1, 4, false, true},
        {"a failed white balance before a good matrix", true, 1, 8, 0, 0, 1, 4, true, true},
        {"preset matrix", true, 3200, 0, 8, 0, 0, 1, true, true},
        {"preset matrix, white balance refused", true, 3200, 8, 0, 0, 0, 1, false, true},
        {"preset matrix, live parameters refused", true, 3200, 0, 0, 8, 0, 1, true, false},
        // The processing leaves the live option of a grey camera alone.
        {"monochrome", false, 1, 0, 8, 0, 0, 3, true, true},
    };
    for (const Case& c : cases) {
        for (const bool live : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (live ? ", live" : ", not live"));
            MarkColourCamera(c.colour, true);
            Set(ICAP_USE_COLOR_MATRIX, c.useMatrix);
            for (int i = 0; i < 9; ++i) Set(kMatrixIds[i], 0.1 * i);
            script_.SetAnswer(camapi::kRow_ucxSetImageWhiteBalance, c.whiteAnswer);
            script_.SetAnswer(camapi::kRow_ucxSetColorMatrix, c.matrixAnswer);
            script_.SetAnswer(camapi::kRow_ucxModifyLiveAcquisParams, c.modifyAnswer);
            hw_->SetLiveMode(live);
            ASSERT_EQ(hw_->Live().LiveState().m_bLive, live);
            hw_->Live().LiveState().m_liveOptions[0] = 3;
            const int aborts = script_.Calls(camapi::kRow_ucxAbortAcquisition);
            const int grabs = script_.Calls(camapi::kRow_ucxGrab);
            const int matrices = script_.Calls(camapi::kRow_ucxSetColorMatrix);
            const int modifies = script_.Calls(camapi::kRow_ucxModifyLiveAcquisParams);
            const int saturations = script_.Calls(camapi::kRow_ucxActivateSaturationControl);
            EXPECT_EQ(hw_->ApplyColorProcessing(), live && c.colour ? c.liveResult : c.result);
            // Neither stopped nor started.
            EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), aborts);
            EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), grabs);
            EXPECT_EQ(hw_->Live().LiveState().m_bLive, live);
            EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetColorMatrix) - matrices, c.matrixCalls);
            // The camera's saturation control goes to neutral (off).
            EXPECT_EQ(script_.Calls(camapi::kRow_ucxActivateSaturationControl), saturations + 1);
            // A running colour acquisition takes the matrix preset.
            EXPECT_EQ(script_.Calls(camapi::kRow_ucxModifyLiveAcquisParams) - modifies, live && c.colour ? 1 : 0);
            if (c.matrixCalls) {
                const std::vector<double> sent = colour_.Last(camapi::kRow_ucxSetColorMatrix, 9);
                for (int i = 0; i < 9; ++i) EXPECT_NEAR(sent[size_t(i)], 0.1 * i, 1e-4) << i;
            }
            EXPECT_EQ(hw_->Live().LiveState().m_liveOptions[0], c.preset);
            if (c.colour) {
                EXPECT_EQ(hw_->Live().LiveState().m_liveParams.correctColors, c.preset);
            }
            hw_->SetLiveMode(false);
        }
    }
    script_.SetAnswer(camapi::kRow_ucxModifyLiveAcquisParams, 0);
}

TEST_F(ColourProcessing, AMissingCapabilitySendsNothing) {
    const uint32_t ids[] = {ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE, ICAP_COLOR_CORR_SAT,
                            ICAP_COLOR_CORR_HUE, ICAP_COLOR_SATURATION};
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        TearDown();
        SetUp();
        hw_->RemoveCap(id);
        EXPECT_FALSE(hw_->ApplyColorProcessing());
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetImageWhiteBalance), 0);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetWhiteBalance), 0);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), 0);
    }
    // Without saturation control the colour saturation is not needed.
    TearDown();
    SetUp();
    MarkColourCamera(true, false);
    hw_->RemoveCap(ICAP_COLOR_SATURATION);
    EXPECT_TRUE(hw_->ApplyColorProcessing());
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxActivateSaturationControl), 0);
    hw_->SetLiveMode(false);
}

// ---------------------------------------------------------------------------
// Defaults.

TEST_F(ColourProcessing, TheDefaultMatrixIsTheStoredOneOnColourCamerasOnly) {
    hw_->SetDefaultColorMatrix();
    hw_->Colour().ColorMatrix()[5] = -0.625;   // as a "USER_CC" file would replace it
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour);
        MarkColourCamera(colour, true);
        Set(ICAP_USE_COLOR_MATRIX, 1);
        for (uint32_t id : kMatrixIds) Set(id, 0);
        source_.Clear();
        hw_->ApplyDefaultColorMatrix();
        EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), colour ? 5000 : 1);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(Current(kMatrixIds[i]), colour ? hw_->Colour().ColorMatrix()[i] : 0, 1e-4) << i;
        // The camera hears of it through the change reactions.
        EXPECT_EQ(source_.Notes().size(), colour ? 10u : 0u);
    }
}

TEST_F(ColourProcessing, DefaultParametersSkipMissingCapabilities) {
    MarkColourCamera(true, true);
    hw_->Records().m_defaults[0] = 40;    // exposure, ms
    hw_->Records().m_defaults[4] = 0.8;   // gamma
    hw_->Records().m_defaults[6] = 1;     // binning
    hw_->Records().m_defaults[7] = 2.0;   // gain
    hw_->Records().m_defaults[8] = 0.5;   // brightness
    hw_->Records().m_defaults[9] = 1;     // automatic exposure
    hw_->SetDefaultColorMatrix();
    AddCap(ICAP_AUTO_SHADOW, TWTY_BOOL, 1);
    AddCap(ICAP_AUTO_GAMMA, TWTY_BOOL, 1);
    AddCap(ICAP_HISTOGRAM_MODE, TWTY_UINT16, 0);
    AddCap(ICAP_SENSITIVITY_BINNING, TWTY_UINT16, 0);
    AddCap(ICAP_AUTOBRIGHT, TWTY_BOOL, 1);
    AddCap(ICAP_GAIN, TWTY_FIX32, 1.0);
    AddCap(ICAP_BRIGHTNESS, TWTY_FIX32, 0);
    AddCap(ICAP_USE_ROI, TWTY_BOOL, 1);
    AddCap(CAP_COOLING, TWTY_BOOL, 0);
    AddCap(ICAP_NEGATIVE_PATTERN, TWTY_BOOL, 1);
    Set(ICAP_FLIP_HORIZONTAL, 1);
    Set(ICAP_FLIP_VERTICAL, 1);
    Set(ICAP_WHITE_BAL_RED, 1.5);
    // A pixel type other than its default, a bit depth other than 8.
    source_.SetCapValue(ICAP_BITDEPTH, 16, CAPITEM_CURRENT, false);
    ASSERT_EQ(hw_->GetCap(ICAP_SHADING_REFERENCE), nullptr);
    source_.Clear();
    hw_->SetDefaultParameters();
    const struct {
        uint32_t id;
        double value;
    } expected[] = {
        {ICAP_AUTO_SHADOW, 0},       {ICAP_AUTO_GAMMA, 0},       {ICAP_SHADOW, 0},
        {ICAP_HIGHLIGHT, 255},       {ICAP_HISTOGRAM_MODE, 1},   {ICAP_GAMMA, 0.8},
        {ICAP_SENSITIVITY_BINNING, 1}, {ICAP_FLIP_HORIZONTAL, 0}, {ICAP_FLIP_VERTICAL, 0},
        {ICAP_EXPOSURETIME, 0.04},   {ICAP_GAIN, 2.0},           {ICAP_BRIGHTNESS, 0.5},
        {ICAP_AUTOBRIGHT, 1},        {ICAP_USE_ROI, 0},          {CAP_COOLING, 1},
        {ICAP_NEGATIVE_PATTERN, 0},  {ICAP_WHITE_BAL_RED, 1.0},  {ICAP_USE_COLOR_MATRIX, 5000},
        {ICAP_COLOR_MATRIX00, 1.59}, {ICAP_BITDEPTH, 8},         {ICAP_PIXELTYPE, TWPT_GRAY},
        {CAP_SHOW_GAMMA_CURVE, 1},
    };
    for (const auto& e : expected) EXPECT_NEAR(Current(e.id), e.value, 1e-4) << std::hex << e.id;
    // Automatic exposure went off before the exposure time and back to its
    // default after it.
    std::vector<uint32_t> order;
    for (const auto& note : source_.Notes())
        if (note.id == ICAP_AUTOBRIGHT || note.id == ICAP_EXPOSURETIME) order.push_back(note.id);
    EXPECT_EQ(order, (std::vector<uint32_t>{ICAP_AUTOBRIGHT, ICAP_EXPOSURETIME, ICAP_AUTOBRIGHT}));
}

} // namespace
