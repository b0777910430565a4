/*
 * Runs whole acquisitions through twainapp::Acquire against the built test sources and checks
 * three things: the outcome, the collected report text and the bitmap written to disk. The fixture
 * fills in options that work for "Test Source A", and a test changes just the fields it is about
 * before calling the local Acquire. Refusals are covered as well as successes, and after every
 * test TearDown checks that nothing of the session is left behind.
 */
#include "TwainTestSupport.h"

#include "../TestFolder.h"

#include "twainapp/Acquisition.h"

#include "base/GlobalMemory.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using twainapp::Mechanism;

struct Acquired {
    twainapp::Outcome outcome;
    std::string report;
};

// The callback appends to `run.report` while the session is still running, so the text also covers
// a session that fails. Each line gets its own newline, and the tests search the result for
// fragments or print it when a check fails.
Acquired Acquire(const twainapp::Options& options) {
    Acquired run;
    run.outcome = twainapp::Acquire(options, [&run](const std::string& line) { run.report += line + "\n"; });
    return run;
}

class TwainAppTest : public ::testing::Test {
protected:
    TwainAppTest() : folder("twainapp") {
        options.sourceFolder = twaintest::SourcesFolder();
        options.productName = twaintest::kSourceA;
        options.outputFile = (folder / "image.bmp").string();
        options.timeoutMs = 10000;
    }
    void TearDown() override {
        // Every session ends with the source closed and unloaded, and every
        // block handed over freed.
        EXPECT_FALSE(twaintest::SourceLoaded(twaintest::kSourceAFile));
        // Compared with the count taken when this fixture was built, not with zero, so blocks that
        // were already live beforehand do not fail the test.
        EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks);
    }

    pftest::TestFolder folder;
    twainapp::Options options;
    // Initialised before the constructor body and the test body run, which makes it the baseline
    // for TearDown. Taking it after an acquisition would hide a leak.
    std::size_t liveBlocks = pfbase::GlobalLiveBlocks();
};

struct Case {
    const char* name;
    Mechanism mechanism;
    int pixelType;   // -1: the source's own (colour)
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from TwainAppTest.
class TwainAppTransfer : public TwainAppTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TwainAppTransfer, DeliversTheGeneratedPicture) {
    options.mechanism = GetParam().mechanism;
    options.pixelType = GetParam().pixelType;
    Acquired run = Acquire(options);
    ASSERT_EQ(run.outcome.images, 1) << run.report;
    // Must be an ASSERT, because the next line indexes `files[0]`.
    ASSERT_EQ(run.outcome.files.size(), 1u);
    EXPECT_EQ(run.outcome.files[0], options.outputFile);
    twaintest::ExpectPictureFile(options.outputFile, GetParam().pixelType == TWPT_GRAY);
    // Each step is reported; the session ends on the source's close request.
    EXPECT_NE(run.report.find("The source sent MSG_XFERREADY"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("The source sent MSG_CLOSEDSREQ"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("Closed the source manager"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find(" ms)"), std::string::npos) << run.report;
}

// The name becomes the test's suffix, as in DeliversTheGeneratedPicture/NativeGrey, so it has to
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Mechanisms, TwainAppTransfer,
                         ::testing::Values(Case{"Native", Mechanism::Native, -1},
                                           Case{"Memory", Mechanism::Memory, -1},
                                           Case{"File", Mechanism::File, -1},
                                           Case{"NativeGrey", Mechanism::Native, TWPT_GRAY},
                                           Case{"MemoryGrey", Mechanism::Memory, TWPT_GRAY},
                                           Case{"FileGrey", Mechanism::File, TWPT_GRAY}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// A buffer for one row (the source's minimum) brings the picture in one
// strip per row, each at its place.
TEST_F(TwainAppTest, MemoryTransferFetchesStripsThroughASmallBuffer) {
    options.mechanism = Mechanism::Memory;
    // A row takes 37 * 3 = 111 bytes, padded to 112, so the buffer is 122 bytes: enough for one
    // row but not for two (224). That gives the 23 strips expected below.
    options.bufferBytes = twaintest::RowBytes(twaintest::kPictureWidth, 24) + 10;
    Acquired run = Acquire(options);
    ASSERT_EQ(run.outcome.images, 1) << run.report;
    EXPECT_EQ(run.outcome.strips, twaintest::kPictureHeight);
    twaintest::ExpectPictureFile(options.outputFile, false);
}

TEST_F(TwainAppTest, BufferBelowTheSourcesMinimumIsReported) {
    options.mechanism = Mechanism::Memory;
    // Exactly one padded row, 112 bytes, without the 10 extra bytes of the test above, is already
    // refused.
    options.bufferBytes = twaintest::RowBytes(twaintest::kPictureWidth, 24);
    Acquired run = Acquire(options);
    EXPECT_EQ(run.outcome.images, 0);
    EXPECT_EQ(run.outcome.lastCondition, TWCC_BADVALUE);
    EXPECT_NE(run.report.find("TWCC_BADVALUE (10)"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("Closed the source manager"), std::string::npos) << run.report;
}

TEST_F(TwainAppTest, MechanismTheSourceDoesNotOfferIsReported) {
    options.productName = twaintest::kSourceB;
    options.mechanism = Mechanism::File;
    Acquired run = Acquire(options);
    EXPECT_EQ(run.outcome.images, 0);
    EXPECT_TRUE(run.outcome.mechanismRefused);
    EXPECT_NE(run.report.find("does not offer the file transfer: it keeps native"), std::string::npos)
        << run.report;
    // TearDown looks only for source A's file, so the unloading of source B is checked here.
    EXPECT_FALSE(twaintest::SourceLoaded("TestSourceB.ds"));
}

TEST_F(TwainAppTest, UnknownSourceIsReported) {
    options.productName = "Nobody";
    Acquired run = Acquire(options);
    EXPECT_EQ(run.outcome.images, 0);
    EXPECT_EQ(run.outcome.lastCondition, TWCC_NODS);
    EXPECT_NE(run.report.find("TWCC_NODS (3)"), std::string::npos) << run.report;
}

// A listing lists and opens nothing; without one, the default source is
// opened.
TEST_F(TwainAppTest, ListsTheSourcesOnly) {
    // The fixture preset source A; an empty name leaves the listing without a source to open.
    options.productName.clear();
    options.listSources = true;
    Acquired run = Acquire(options);
    EXPECT_EQ(run.outcome.sources, (std::vector<std::string>{twaintest::kSourceA, twaintest::kSourceB}));
    EXPECT_EQ(run.outcome.images, 0) << run.report;
    EXPECT_EQ(run.report.find("Opened \""), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("Closed the source manager"), std::string::npos) << run.report;
    EXPECT_FALSE(std::filesystem::exists(options.outputFile));
}

TEST_F(TwainAppTest, TakesTheDefaultSource) {
    options.productName.clear();
    Acquired run = Acquire(options);
    ASSERT_EQ(run.outcome.images, 1) << run.report;
    EXPECT_NE(run.report.find("Opened \"Test Source A\""), std::string::npos) << run.report;
    twaintest::ExpectPictureFile(options.outputFile, false);
}

} // namespace
