// The sensor-shift scanner calibration through the scripted camera API: the
// parameters of the four steps, the step texts, passes meeting and missing
// the limit, a failed step, a cancel, and the positions file written and
// read back.
#include "ColourFixture.h"
#include "ScannerPositionsFile.h"

#include "base/DataFolders.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

using namespace colourtest;

// The scan hook is a plain function pointer and can carry no state, so these three say whose run
// is cancelled and at which step and pass, both counted from 0. Set them before the hook is
// installed.
CHardware* g_cancelling = nullptr;
int g_cancelStep = -1;
int g_cancelPass = -1;

// The panel's cancel, given at one pass of one step.
void CancelAt(int step, int pass) {
    // Raises the abort flag from within the running step; the calibration then has to notice it by
    // itself. A null g_cancelling turns the hook into a no-op.
    if (g_cancelling && step == g_cancelStep && pass == g_cancelPass) g_cancelling->Records().m_bAbort = true;
}

class ScannerCalibration : public ColourFixture {
protected:
    // The order matters: the base fixture creates hw_, and the live format has to be there before
    // live mode is switched on. Live mode runs from the start so that the tests can see the
    // calibration bring it back.
    void SetUp() override {
        ColourFixture::SetUp();
        data_ = std::make_unique<pfbase::ScopedDataFolder>(pfbase::DataFolder::CommonAppData,
                                                           (folder_.path() / "common").string());
        // Type name and camera id end up in the name of the positions file, and the type name in
        // its folder too.
        std::strcpy(hw_->Records().m_summaries[0].TypeName, "VXC410");
        hw_->Records().m_cameraIds[0] = "00120001";
        hw_->Records().m_nSensorWidth = 1360;
        hw_->Records().m_nSensorHeight = 1024;
        AddLiveFormat(1360, 1024);
        // Since 7 is odd, the 256 bytes are all different (index 36 gives 255, index 37 wraps to
        // 6), so a shifted or partly copied record cannot compare equal.
        for (int i = 0; i < 256; ++i) positions_[i] = uint8_t(i * 7 + 3);
        colour_.SetPositions(positions_);
        hw_->SetLiveMode(true);
        ASSERT_TRUE(hw_->Live().LiveState().m_bLive);
    }
    void TearDown() override {
        // Cleared before the base fixture destroys hw_, so the global never outlives the object it
        // points to.
        g_cancelling = nullptr;
        data_.reset();
        ColourFixture::TearDown();
    }

    // `errors` is a flat list of x, y pairs, one pair per pass: {0.9, 0.8, 0.25, 0.05} scripts two
    // passes, and an empty list none. `result` is the code the step ends with, 0 for success.
    void Step(int step, std::vector<double> errors, int32_t result) {
        colour_.SetScanStep(step, errors.data(), int(errors.size() / 2), result);
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts(4);
        for (int i = 0; i < 4; ++i) hw_->GetScannerCalibrationStep(i, &texts[size_t(i)], nullptr, nullptr);
        return texts;
    }
    std::string File() { return ScannerPositionsPath(hw_->GetCameraFileTag()); }
    // Reads through ReadScannerPositions, so a missing or short file counts as not holding the
    // bytes. `bytes` must point to a whole record of 256 bytes.
    bool FileHolds(const uint8_t* bytes) {
        UcxScannerPositions read{};
        return ReadScannerPositions(File(), &read) && std::memcmp(&read, bytes, sizeof read) == 0;
    }

    std::unique_ptr<pfbase::ScopedDataFolder> data_;
    uint8_t positions_[256];
};

TEST_F(ScannerCalibration, FourStepsOverTheCentralHalfOfTheSensor) {
    for (int s = 0; s < 4; ++s) Step(s, {0.2, 0.1}, 0);
    std::string message;
    ASSERT_TRUE(hw_->CalibrateScanner(&message));
    // A successful run fills the message as well, with the text for code 0.
    EXPECT_EQ(message, hw_->GetApiErrorText("ucxCalibrateScanner", 0));
    ASSERT_EQ(script_.Calls(camapi::kRow_ucxCalibrateScanner), 4);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        UcxAcquisParams p{};
        UcxScannerCalibSet set{};
        ASSERT_TRUE(colour_.ScanCall(s, &p, &set));
        EXPECT_EQ(p.Version, UCX_TAG_300V);
        EXPECT_EQ(p.Bytes, sizeof p);
        EXPECT_EQ(p.runas, 0);
        // Steps 0 to 3 run as modes 7 to 10.
        EXPECT_EQ(p.mode, 7 + s);
        // Left, top, right and bottom of the central half: 1360 / 4 = 340, 1024 / 4 = 256, 1360 *
        // 3 / 4 = 1020 and 1024 * 3 / 4 = 768.
        EXPECT_EQ(p.rcsensorBounds[0], 340);
        EXPECT_EQ(p.rcsensorBounds[1], 256);
        EXPECT_EQ(p.rcsensorBounds[2], 1020);
        EXPECT_EQ(p.rcsensorBounds[3], 768);
        EXPECT_EQ(p.bwhitebalance, 0);
        EXPECT_EQ(p.complProc, nullptr);
        // The settings record, byte by byte as the camera API reads it.
        const auto* b = reinterpret_cast<const uint8_t*>(&set);
        // Fixed offsets pin the binary layout: two 32-bit integers, four doubles from byte 8, and
        // an integer at byte 40. A reordered or repacked struct would still compile but fail here.
        int32_t word;
        double value;
        std::memcpy(&word, b + 0, 4);
        EXPECT_EQ(word, 15);
        std::memcpy(&word, b + 4, 4);
        EXPECT_EQ(word, 1);
        std::memcpy(&value, b + 8, 8);
        EXPECT_EQ(value, 0.05);
        std::memcpy(&value, b + 16, 8);
        EXPECT_EQ(value, 0.05);
        std::memcpy(&value, b + 24, 8);
        EXPECT_EQ(value, 0.0);
        std::memcpy(&value, b + 32, 8);
        EXPECT_EQ(value, 0.0);
        std::memcpy(&word, b + 40, 4);
        EXPECT_EQ(word, 2);
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>(4, "0.20 / 0.10")));
    bool current = false;
    int status = 0;
    // The last step stays the current one after the run. The status counts its passes, here the
    // single scripted one.
    hw_->GetScannerCalibrationStep(3, nullptr, &current, &status);
    EXPECT_TRUE(current);
    EXPECT_EQ(status, 1);
    // Live mode was off for the run and runs again.
    EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
    EXPECT_TRUE(script_.LiveRunning());
    // Live mode is stopped once for the whole run, not once per step.
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), 1);
}

// Step 1 is scripted to fail without a pass, so whatever file appears comes from step 0. Both axes
// must be at most 0.30. Any good pass stores the positions, while the step's text follows the last
// pass: {0.05, 0.05, 0.9, 0.8} leaves a file and still reads "Failed!".
TEST_F(ScannerCalibration, PassesWithinTheLimitStoreThePositionsAtOnce) {
    const struct Case {
        const char* what;
        std::vector<double> errors;
        const char* text;
        bool stored;
    } cases[] = {
        {"both at the limit", {0.30, 0.30}, "0.30 / 0.30", true},
        {"x above it", {0.31, 0.10}, "Failed!", false},
        {"y above it", {0.10, 0.3001}, "Failed!", false},
        {"a good pass, then a bad last one", {0.05, 0.05, 0.9, 0.8}, "Failed!", true},
        {"a bad pass, then a good last one", {0.9, 0.8, 0.25, 0.05}, "0.25 / 0.05", true},
        {"a bad pass that is not the last", {0.9, 0.8, 0.7, 0.6, 0.35, 0.2}, "Failed!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file left by the case before would make the exists check pass for the wrong reason.
        std::filesystem::remove(File());
        // The script's call counts run on across the cases, so each case compares with the count
        // at its own start.
        const int gets = script_.Calls(camapi::kRow_ucxGetScannerPositions);
        Step(0, c.errors, 0);
        Step(1, {}, 8);
        std::string message;
        EXPECT_FALSE(hw_->CalibrateScanner(&message));
        EXPECT_EQ(message, hw_->GetApiErrorText("ucxCalibrateScanner", 8));
        const std::vector<std::string> texts = Texts();
        EXPECT_EQ(texts[0], c.text);
        // The failed step has no pass of its own; the later ones never ran.
        EXPECT_EQ(texts[1], "Not calibrated");
        EXPECT_EQ(texts[2], "Not calibrated");
        EXPECT_EQ(texts[3], "Not calibrated");
        EXPECT_EQ(std::filesystem::exists(File()), c.stored);
        if (c.stored) {
            EXPECT_TRUE(FileHolds(positions_));
        }
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGetScannerPositions) > gets, c.stored);
        // Each case adds two calls, step 0 and the failing step 1, so the running total stays
        // even. Stopping one step early or going one step too far would make it odd.
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxCalibrateScanner) % 2, 0);
        EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
    }
}

// Step 0 misses the limit in all three passes, yet the run goes on to step 1: a missed limit is
// not an error that ends the calibration. The cancel comes in the second pass of step 1.
TEST_F(ScannerCalibration, ACancelDuringStepOneLeavesTheLaterStepsUntouched) {
    for (int s = 0; s < 4; ++s) Step(s, {0.9, 0.9, 0.8, 0.8, 0.7, 0.7}, 0);
    g_cancelling = hw_.get();
    g_cancelStep = 1;
    g_cancelPass = 1;
    colour_.SetScanHook(&CancelAt);
    std::string message;
    EXPECT_FALSE(hw_->CalibrateScanner(&message));
    // A cancelled run reports code 4, although the steps themselves were scripted to end with 0.
    EXPECT_EQ(message, hw_->GetApiErrorText("ucxCalibrateScanner", 4));
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxCalibrateScanner), 2);
    // Step 0 ended with a failed last pass; step 1 shows the pass that was
    // cancelled, not "Failed!".
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Failed!", "0.80 / 0.80", "Not calibrated", "Not calibrated"}));
    int status = 0;
    bool current = false;
    hw_->GetScannerCalibrationStep(1, nullptr, &current, &status);
    EXPECT_TRUE(current);
    // Passes 0 and 1 both count, the cancelled one included.
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
    EXPECT_TRUE(script_.LiveRunning());
    EXPECT_FALSE(std::filesystem::exists(File()));
    colour_.SetScanHook(nullptr);
}

TEST_F(ScannerCalibration, ACancelInTheFirstPassStopsAtOnceAndTheNextRunStartsClean) {
    Step(0, {0.9, 0.9, 0.8, 0.8}, 0);
    g_cancelling = hw_.get();
    g_cancelStep = 0;
    g_cancelPass = 0;
    colour_.SetScanHook(&CancelAt);
    std::string message;
    EXPECT_FALSE(hw_->CalibrateScanner(&message));
    EXPECT_EQ(message, hw_->GetApiErrorText("ucxCalibrateScanner", 4));
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxCalibrateScanner), 1);
    // The globals still name step 0, pass 0, so a hook left in place would cancel the second run
    // too. The abort flag is deliberately not reset here: CalibrateScanner has to start without
    // it.
    colour_.SetScanHook(nullptr);
    // The next run starts without the old cancel.
    Step(0, {0.1, 0.1}, 0);
    for (int s = 1; s < 4; ++s) Step(s, {0.1, 0.1}, 0);
    EXPECT_TRUE(hw_->CalibrateScanner(&message));
}

// Stretches 15 passes to at least 15 ms a step, long enough for a poll every 200 microseconds or
// so to catch step 2 while it is current.
void SlowPass(int, int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

TEST_F(ScannerCalibration, ThePanelReadsTheStepsWhileTheWorkerRunsAndCancelsIt) {
    std::vector<double> errors;
    for (int pass = 0; pass < 15; ++pass) {
        // The x errors run from 0.50 to 0.64 and y stays at 0.40, so every pass misses the limit.
        errors.push_back(0.5 + 0.01 * pass);
        errors.push_back(0.4);
    }
    for (int s = 0; s < 4; ++s) Step(s, errors, 0);
    colour_.SetScanHook(&SlowPass);
    std::string message;
    // Only `done` is shared while the worker runs. `result` and `message` are plain variables and
    // may be read only after the join.
    std::atomic<bool> done{false};
    bool result = true;
    // The panel's worker thread runs the calibration; the panel polls it.
    std::thread worker([&] {
        result = hw_->CalibrateScanner(&message);
        done = true;
    });
    std::vector<std::string> seen;
    bool cancelled = false;
    // Bounds the polling only; the join below still waits for the worker to finish.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 4; ++i) {
            std::string text;
            bool current = false;
            int status = -1;
            hw_->GetScannerCalibrationStep(i, &text, &current, &status);
            seen.push_back(text);
            EXPECT_GE(status, 0);
            EXPECT_LE(status, 15);
            // Cancels once, as soon as step 2 is seen to be current, so step 3 must stay
            // uncalibrated.
            if (current && i == 2 && !cancelled) {
                hw_->Records().m_bAbort = true;
                cancelled = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.join();
    colour_.SetScanHook(nullptr);
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(result);
    EXPECT_EQ(message, hw_->GetApiErrorText("ucxCalibrateScanner", 4));
    EXPECT_EQ(Texts()[3], "Not calibrated");
    // Every text read was whole: empty before the run, else one of the
    // texts the calibration writes.
    for (const std::string& text : seen) {
        // A pair such as "0.64 / 0.40" has 4 + 3 + 4 = 11 characters with the separator at index
        // 4, so a half-written text would not match.
        const bool pair = text.size() == 11 && text.compare(4, 3, " / ") == 0;
        EXPECT_TRUE(text.empty() || text == "Not calibrated" || text == "Failed!" || pair) << text;
    }
}

TEST_F(ScannerCalibration, ThePositionsFileIsReplacedWholeOrNotAtAll) {
    const std::string path = File();
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "Pads.VXC410 00120001 Pzc");
    // The product's own folder below the all-users data folder.
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), (folder_.path() / "common" / "Vemor VXC410").string());
    // The first good pass writes the camera API's record; a second
    // calibration's record replaces it.
    for (int s = 0; s < 4; ++s) Step(s, {0.1, 0.1}, 0);
    std::string message;
    ASSERT_TRUE(hw_->CalibrateScanner(&message));
    ASSERT_TRUE(FileHolds(positions_));
    EXPECT_EQ(std::filesystem::file_size(path), 256u);
    uint8_t second[256];
    for (int i = 0; i < 256; ++i) second[i] = uint8_t(255 - i);
    colour_.SetPositions(second);
    ASSERT_TRUE(hw_->CalibrateScanner(&message));
    EXPECT_TRUE(FileHolds(second));
    EXPECT_EQ(std::filesystem::file_size(path), 256u);
    // Positions the camera API does not give are not written over the
    // last good ones.
    script_.SetAnswer(camapi::kRow_ucxGetScannerPositions, 8);
    // The script now holds bytes that differ from the file, so a write despite the failed call
    // would show. The calibration itself still succeeds.
    colour_.SetPositions(positions_);
    ASSERT_TRUE(hw_->CalibrateScanner(&message));
    EXPECT_TRUE(FileHolds(second));
    script_.SetAnswer(camapi::kRow_ucxGetScannerPositions, 0);
    // A write that fails keeps the old file: here the temporary file cannot
    // be made.
    std::filesystem::create_directories(path + ".~new/held");
    UcxScannerPositions other{};
    std::memcpy(&other, positions_, sizeof other);
    EXPECT_FALSE(WriteScannerPositions(path, other));
    EXPECT_TRUE(FileHolds(second));
    ASSERT_TRUE(hw_->CalibrateScanner(&message));   // goes on without reporting it
    EXPECT_TRUE(FileHolds(second));
    std::filesystem::remove_all(path + ".~new");
}

TEST_F(ScannerCalibration, ReadingBackNeedsTheWholeRecord) {
    const std::string path = File();
    UcxScannerPositions read{};
    // A recognisable fill shows whether a failed read has touched the caller's record.
    std::memset(&read, 0xAB, sizeof read);
    const UcxScannerPositions untouched = read;
    EXPECT_FALSE(ReadScannerPositions(path, &read));   // no file
    EXPECT_FALSE(ReadScannerPositions("", &read));
    EXPECT_FALSE(ReadScannerPositions(path, nullptr));
    // No calibration has run in this test, so the product's folder has to be made by hand.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Sizes on both sides of the 256-byte record: one byte short is refused, while a longer file
    // is accepted and its extra bytes are ignored.
    const struct {
        size_t bytes;
        bool whole;
    } cases[] = {{0, false}, {255, false}, {256, true}, {300, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        {
            // The inner block closes the stream, so all bytes are in the file before it is read
            // back.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (size_t i = 0; i < c.bytes; ++i) out.put(char(i & 0xFF));
        }
        read = untouched;
        EXPECT_EQ(ReadScannerPositions(path, &read), c.whole);
        if (!c.whole) {
            EXPECT_EQ(std::memcmp(&read, &untouched, sizeof read), 0);
            continue;
        }
        const auto* b = reinterpret_cast<const uint8_t*>(&read);
        for (size_t i = 0; i < 256; ++i) ASSERT_EQ(b[i], uint8_t(i)) << i;
    }
    EXPECT_FALSE(WriteScannerPositions("", read));
}

} // namespace
