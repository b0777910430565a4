// The custom triplets that measure the running live image or take shading
// references, through the TWAIN test application and TWAINDSM.so over the
// simulated VXC410: white balance and colour calibration on a rectangle,
// the live poll and histogram of running live frames, and the black
// reference kept for the next session.
#include "../apptriplets/AppTripletsSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using apptest::AppRun;
namespace fs = std::filesystem;

class AppMeasure : public apptest::AppTriplets {};

// A white balance line: "White balance "NAME": red R, green G, blue B".
struct Balance {
    std::string name;
    double red = 0, green = 0, blue = 0;
};

bool ParseBalance(const std::string& line, Balance* out) {
    const std::string head = "White balance \"";
    const size_t end = line.find("\": red ");
    if (line.rfind(head, 0) != 0 || end == std::string::npos) return false;
    out->name = line.substr(head.size(), end - head.size());
    return std::sscanf(line.c_str() + end, "\": red %lf, green %lf, blue %lf", &out->red, &out->green, &out->blue) == 3;
}

// A colour matrix line: "Colour matrix PRESET: m00 m01 ... m22".
struct Matrix {
    int preset = -1;
    std::vector<double> elements;
};

bool ParseMatrix(const std::string& line, Matrix* out) {
    std::istringstream in(line);
    std::string colour, matrix, preset;
    if (!(in >> colour >> matrix >> preset) || colour != "Colour" || matrix != "matrix") return false;
    out->preset = std::atoi(preset.c_str());
    out->elements.clear();
    for (double v; in >> v;) out->elements.push_back(v);
    return out->elements.size() == 9;
}

// The width and height of a live poll's bitmap line.
bool BitmapSize(const std::string& line, int* width, int* height) {
    const size_t at = line.find(" bytes, ");
    return at != std::string::npos && std::sscanf(line.c_str() + at, " bytes, %d x %d", width, height) == 2;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The live poll answers in state 4 (a bitmap of the newest frame, or a null
// handle when none came within about a second) and is refused in state 6;
// the histogram block is written whole.
TEST_F(AppMeasure, LivePollAndHistogram) {
    const AppRun run = Acquire("live,histogram");
    ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
    const std::vector<std::string> live = run.With("Custom DAT_LIVEIMAGENATIVEXFER/MSG_GET");
    ASSERT_EQ(live.size(), 3u) << ::testing::PrintToString(run.lines);
    for (int i = 0; i < 2; ++i) {
        const bool bitmap = live[i].find("TWRC_SUCCESS (0): a bitmap of ") != std::string::npos;
        const bool none = live[i] == "Custom DAT_LIVEIMAGENATIVEXFER/MSG_GET: TWRC_SUCCESS (0): no new image (null handle)";
        EXPECT_TRUE(bitmap || none) << live[i];
        if (bitmap) {
            EXPECT_NE(live[i].find(", 24 bits"), std::string::npos) << live[i];
        }
    }
    EXPECT_EQ(live[2], "Custom DAT_LIVEIMAGENATIVEXFER/MSG_GET: TWRC_FAILURE (1), condition TWCC_SEQERROR (11)");
    EXPECT_LT(run.Find("state 4"), run.Find(live[0]));
    EXPECT_LT(run.Find("state 6"), run.Find(live[2]));

    const std::vector<std::string> histogram = run.With("Custom DAT_HISTOGRAM_ARRAY/MSG_GET");
    ASSERT_EQ(histogram.size(), 1u);
    const size_t at = histogram[0].find("totals");
    ASSERT_NE(at, std::string::npos) << histogram[0];
    std::istringstream totals(histogram[0].substr(at + 6));
    uint64_t luminance = 0, red = 0, green = 0, blue = 0;
    ASSERT_TRUE(totals >> luminance >> red >> green >> blue) << histogram[0];
    // The buffer came filled with all ones: every bin was written (a total
    // of untouched bins would be 4096 x 0xFFFFFFFF), and the colour
    // histograms count the same frame.
    for (uint64_t total : {luminance, red, green, blue}) EXPECT_LT(total, uint64_t(1) << 32);
    EXPECT_EQ(red, green);
    EXPECT_EQ(green, blue);
}

// Without the source's window the application switches the live frames on
// itself; the white balance then measures the running live image at once.
// A successful balance leaves green at 1 and the "(Temporary)" entry; one on
// an empty rectangle (no usable pixels) fails with progress information 102
// and gives back the factors in force before it; the reset sets all three
// to 1.
TEST_F(AppMeasure, WhiteBalanceOnARectangleOfTheRunningLiveImage) {
    const AppRun run = Acquire("livethread,whitebalance");
    ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.With("Set CAP_LIVE_THREAD_ACTIVE"),
              std::vector<std::string>{"Set CAP_LIVE_THREAD_ACTIVE to 1: TWRC_SUCCESS (0)"});
    EXPECT_EQ(run.With("Custom DAT_WHITE_BALANCE/"),
              (std::vector<std::string>{
                  "Custom DAT_WHITE_BALANCE/MSG_SET: TWRC_SUCCESS (0)",
                  "Custom DAT_WHITE_BALANCE/MSG_SET: TWRC_FAILURE (1), condition TWCC_BADPROTOCOL (9)",
                  "Custom DAT_WHITE_BALANCE/MSG_RESET: TWRC_SUCCESS (0)"}))
        << ::testing::PrintToString(run.lines);
    const std::vector<std::string> lines = run.With("White balance ");
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(run.lines);
    Balance measured, failed, reset;
    ASSERT_TRUE(ParseBalance(lines[0], &measured)) << lines[0];
    ASSERT_TRUE(ParseBalance(lines[1], &failed)) << lines[1];
    ASSERT_TRUE(ParseBalance(lines[2], &reset)) << lines[2];
    EXPECT_EQ(measured.name, "(Temporary)");
    EXPECT_EQ(measured.green, 1.0);
    for (double factor : {measured.red, measured.blue}) {
        EXPECT_GT(factor, 0.1) << lines[0];
        EXPECT_LT(factor, 10.0) << lines[0];
    }
    EXPECT_EQ(lines[1].substr(lines[1].find(": red")), lines[0].substr(lines[0].find(": red")));
    EXPECT_EQ(reset.red, 1.0);
    EXPECT_EQ(reset.green, 1.0);
    EXPECT_EQ(reset.blue, 1.0);
    const std::vector<std::string> progress = run.With("Progress information ");
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0], "Progress information 0");
    EXPECT_EQ(progress[1], "Progress information 102");
}

// The colour calibration on the whole running live image sets a calibrated
// matrix (preset 1); one on a rectangle too small for the chart's patches
// fails and changes nothing; the reset brings back the default matrix.
TEST_F(AppMeasure, ColourCalibrationOnARectangleOfTheRunningLiveImage) {
    const AppRun run = Acquire("livethread,colorcal");
    ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.With("Custom DAT_COLOR_CALIBRATION/"),
              (std::vector<std::string>{
                  "Custom DAT_COLOR_CALIBRATION/MSG_SET: TWRC_SUCCESS (0)",
                  "Custom DAT_COLOR_CALIBRATION/MSG_SET: TWRC_FAILURE (1), condition TWCC_BADPROTOCOL (9)",
                  "Custom DAT_COLOR_CALIBRATION/MSG_RESET: TWRC_SUCCESS (0)"}))
        << ::testing::PrintToString(run.lines);
    const std::vector<std::string> lines = run.With("Colour matrix ");
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(run.lines);
    Matrix before, calibrated, refused, reset;
    ASSERT_TRUE(ParseMatrix(lines[0], &before)) << lines[0];
    ASSERT_TRUE(ParseMatrix(lines[1], &calibrated)) << lines[1];
    ASSERT_TRUE(ParseMatrix(lines[2], &refused)) << lines[2];
    ASSERT_TRUE(ParseMatrix(lines[3], &reset)) << lines[3];
    EXPECT_EQ(before.preset, 5000);
    EXPECT_EQ(calibrated.preset, 1);
    EXPECT_NE(calibrated.elements, before.elements);
    EXPECT_EQ(lines[2], lines[1]);
    EXPECT_EQ(reset.preset, 5000);
    EXPECT_EQ(reset.elements, before.elements);
}

// Over the running live acquisition the poll gives the newest frame as a
// 24-bit bitmap (a slow machine may see a second go by without a frame
// first: those polls answer a null handle); the histogram block counts that
// frame sampled every hundredth column and row, the same number of samples
// in each of its four histograms.
TEST_F(AppMeasure, LivePollAndHistogramOverTheRunningLiveImage) {
    const AppRun run = Acquire("livethread,livewait,histogram");
    ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
    const std::vector<std::string> live = run.With("Custom DAT_LIVEIMAGENATIVEXFER/MSG_GET");
    ASSERT_GE(live.size(), 2u) << ::testing::PrintToString(run.lines);
    const std::string none = "Custom DAT_LIVEIMAGENATIVEXFER/MSG_GET: TWRC_SUCCESS (0): no new image (null handle)";
    for (size_t i = 0; i + 2 < live.size(); ++i) EXPECT_EQ(live[i], none);
    const std::string& bitmap = live[live.size() - 2];
    int width = 0, height = 0;
    ASSERT_TRUE(BitmapSize(bitmap, &width, &height)) << bitmap;
    EXPECT_NE(bitmap.find(", 24 bits"), std::string::npos) << bitmap;
    EXPECT_EQ(live.back(), "Custom DAT_LIVEIMAGENATIVEXFER/MSG_GET: TWRC_FAILURE (1), condition TWCC_SEQERROR (11)");

    const std::vector<std::string> histogram = run.With("Custom DAT_HISTOGRAM_ARRAY/MSG_GET");
    ASSERT_EQ(histogram.size(), 1u);
    const size_t at = histogram[0].find("totals");
    ASSERT_NE(at, std::string::npos) << histogram[0];
    std::istringstream totals(histogram[0].substr(at + 6));
    uint64_t counts[4] = {};
    ASSERT_TRUE(totals >> counts[0] >> counts[1] >> counts[2] >> counts[3]) << histogram[0];
    const int columnStep = std::max(1, width / 100), rowStep = std::max(1, height / 100);
    const uint64_t samples = uint64_t(((width & ~3) + columnStep - 1) / columnStep) *
                             uint64_t((height + rowStep - 1) / rowStep);
    for (uint64_t count : counts) EXPECT_EQ(count, samples) << histogram[0];
}

// The references through the application over the simulated camera, one
// session after another: a white take needs the camera's black reference;
// the black one, taken with the camera covered, is kept in the common data
// folder and loaded back into the camera when the next session initialises
// it (without the file the white take fails again). The camera API's
// failures come back: a white take of a covered camera is too dark (its
// result in the progress information), a black take of an uncovered one too
// bright (its result in the data), and a failed take leaves the kept black
// reference as it was.
TEST_F(AppMeasure, TheBlackReferenceIsKeptAndLoadedAtTheNextInitialisation) {
    const fs::path folder = simulation_.folder();
    auto take = [&](const std::string& steps) {
        const AppRun run = Acquire(steps);
        EXPECT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
        std::vector<std::string> lines = run.With("Custom DAT_BLACK_SHADING_REFERENCE/");
        for (const std::string& line : run.With("Custom DAT_SHADING_REFERENCE/MSG_GET:")) lines.push_back(line);
        for (const std::string& line : run.With("Progress information ")) lines.push_back(line);
        return lines;
    };
    auto blackFiles = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().filename().string().rfind("Black.", 0) == 0) found.push_back(entry.path());
        return found;
    };
    const std::string tookBlack = "Custom DAT_BLACK_SHADING_REFERENCE/MSG_GET: TWRC_SUCCESS (0): the camera API's result ";
    const std::string whiteFailed =
        "Custom DAT_SHADING_REFERENCE/MSG_GET: TWRC_FAILURE (1), condition TWCC_BADPROTOCOL (9)";
    const std::string whiteTaken = "Custom DAT_SHADING_REFERENCE/MSG_GET: TWRC_SUCCESS (0)";

    // No black reference yet.
    EXPECT_EQ(take("shading=" + (folder / "first.srf").string()),
              (std::vector<std::string>{whiteFailed, "Progress information 8"}));
    EXPECT_FALSE(fs::exists(folder / "first.srf"));

    simulation_.Cover(true);
    EXPECT_EQ(take("black"), std::vector<std::string>{tookBlack + "0"});
    const std::vector<fs::path> kept = blackFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].parent_path(), folder / "common" / "Vemor VXC410");
    const std::vector<uint8_t> black = FileBytes(kept[0]);
    EXPECT_FALSE(black.empty());
    EXPECT_EQ(take("shading=" + (folder / "dark.srf").string()),
              (std::vector<std::string>{whiteFailed, "Progress information 14"}));
    EXPECT_FALSE(fs::exists(folder / "dark.srf"));
    simulation_.Cover(false);

    // Without the file the next session's camera has no black reference.
    fs::rename(kept[0], folder / "black.away");
    EXPECT_EQ(take("shading=" + (folder / "without.srf").string()),
              (std::vector<std::string>{whiteFailed, "Progress information 8"}));
    fs::rename(folder / "black.away", kept[0]);

    EXPECT_EQ(take("shading=" + (folder / "white.srf").string()),
              (std::vector<std::string>{whiteTaken, "Progress information 0"}));
    EXPECT_FALSE(FileBytes(folder / "white.srf").empty());

    EXPECT_EQ(take("black"), std::vector<std::string>{tookBlack + "12"});
    EXPECT_EQ(FileBytes(kept[0]), black);
}

} // namespace
