// The road's images held against the capture: every image the TWAIN test
// application receives from the simulated VXC410, by native and by memory
// transfer, is the capture conversion of the very planes the camera API
// delivered for it, which a tap in place of the camera API keeps. And the
// camera unplugged while an acquisition runs: the acquisition ends without
// an image, nothing hangs, and the camera plugged in again serves again.
#include "RoadSupport.h"

#include "BitmapRead.h"
#include "CaptureReference.h"

#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"

#include "base/Delay.h"
#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"

#include <dlfcn.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using roadtest::CurrentDevice;
using roadtest::BitmapFile;
using roadtest::Has;
using roadtest::ReadBitmap;

// The tap of bin/road-tap, loaded by the test from where the source will
// bind it, before the source does, so what it kept stays when the source
// unloads it.
class Tap {
public:
    explicit Tap(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW)) {
        auto get = [this](auto& f, const char* name) {
            f = handle_ ? reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(handle_, name)) : nullptr;
        };
        get(loaded, "TapLoaded");
        get(clear, "TapClear");
        get(count, "TapCaptureCount");
        get(capture, "TapCapture");
        get(depths, "TapDepths");
        get(cameraGain, "TapCameraGain");
        get(setGrabHooks, "TapSetGrabHooks");
    }
    ~Tap() {
        if (setGrabHooks) setGrabHooks(nullptr, nullptr, false);
        if (handle_) ::dlclose(handle_);
    }
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;
    bool ok() const {
        return loaded && loaded() && clear && count && capture && depths && cameraGain && setGrabHooks;
    }

    bool (*loaded)() = nullptr;
    void (*clear)() = nullptr;
    int (*count)() = nullptr;
    bool (*capture)(int, int32_t*, uint32_t*, uint32_t*, int32_t*, uint32_t*,
                    std::vector<std::vector<uint16_t>>*) = nullptr;
    void (*depths)(std::vector<uint32_t>*) = nullptr;
    bool (*cameraGain)() = nullptr;
    void (*setGrabHooks)(void (*)(), void (*)(), bool) = nullptr;

private:
    void* handle_;
};

// The current value of a numeric capability (one value, enumeration or
// range); false when the source has none.
bool CurrentNumber(dstest::App& app, TW_UINT16 id, double* value) {
    TW_CAPABILITY cap{id, 0xFFFF, nullptr};
    if (app.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap) != TWRC_SUCCESS || !cap.hContainer)
        return false;
    const std::size_t size = twainsupport::BlockBytes(cap.hContainer);
    const auto* p = static_cast<const uint8_t*>(twainmem::Lock(cap.hContainer));
    bool ok = false;
    if (p && size >= 2) {
        TW_UINT16 type;
        std::memcpy(&type, p, 2);
        const bool narrow = type == TWTY_INT8 || type == TWTY_UINT8;
        const bool half = type == TWTY_INT16 || type == TWTY_UINT16 || type == TWTY_BOOL;
        const std::size_t itemSize = narrow ? 1 : half ? 2 : 4;
        std::size_t at = 0;
        if (cap.ConType == TWON_ONEVALUE) {
            at = offsetof(TW_ONEVALUE, Item);
        } else if (cap.ConType == TWON_RANGE) {
            at = offsetof(TW_RANGE, CurrentValue);
        } else if (cap.ConType == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
            TW_UINT32 current;
            std::memcpy(&current, p + offsetof(TW_ENUMERATION, CurrentIndex), 4);
            at = offsetof(TW_ENUMERATION, ItemList) + std::size_t(current) * itemSize;
        }
        if (at != 0 && at + itemSize <= size) {
            ok = true;
            const uint8_t* item = p + at;
            switch (type) {
            case TWTY_INT8: *value = int8_t(item[0]); break;
            case TWTY_UINT8: *value = item[0]; break;
            case TWTY_INT16: { int16_t v; std::memcpy(&v, item, 2); *value = v; break; }
            case TWTY_UINT16:
            case TWTY_BOOL: { uint16_t v; std::memcpy(&v, item, 2); *value = v; break; }
            case TWTY_INT32: { int32_t v; std::memcpy(&v, item, 4); *value = v; break; }
            case TWTY_UINT32: { uint32_t v; std::memcpy(&v, item, 4); *value = v; break; }
            case TWTY_FIX32: {
                // As the source keeps it: its values came to it as fixed
                // point too.
                TW_FIX32 v;
                std::memcpy(&v, item, 4);
                *value = v.Whole + v.Frac / 65536.0;
                break;
            }
            default: ok = false;
            }
        }
    }
    twainmem::Unlock(cap.hContainer);
    twainmem::Free(cap.hContainer);
    return ok;
}

class RoadImages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulation_.ok()) << simulation_.error();
        // The data source beside the tap, which it binds as its camera API.
        tapped_ = fs::path(simulation_.folder()) / "tapped";
        fs::create_directories(tapped_);
        fs::copy_file(dstest::DataSourcePath(), tapped_ / dstest::kFileName);
        const fs::path bin = dstest::ProgramFolder();
        fs::create_symlink(bin / "road-tap" / "UcxVCam.so", tapped_ / "UcxVCam.so");
        // The camera API finds its control core beside the loaded file of
        // its name, which is the tap's.
        for (const char* library : {"DevCore.so", "BusLink.so"}) fs::create_symlink(bin / library, tapped_ / library);
        tap_ = std::make_unique<Tap>((tapped_ / "UcxVCam.so").string());
        ASSERT_TRUE(tap_->ok()) << "the camera API tap did not load: " << ::dlerror();
    }

    twainapp::Outcome Acquire(twainapp::Options options, std::vector<std::string>* lines) {
        options.sourceFolder = tapped_.string();
        options.productName = dstest::kProductName;
        options.timeoutMs = 20000;
        return twainapp::Acquire(options, [&](const std::string& line) { lines->push_back(line); });
    }
    std::string Out(const std::string& name) const { return (fs::path(simulation_.folder()) / name).string(); }

    twainapp::Simulation simulation_;
    fs::path tapped_;
    std::unique_ptr<Tap> tap_;
};

// The gradation the tapped source converts with: its capability values,
// the live bit depth its modes tell and the camera's own gain.
struct Gradation {
    GradationSettings settings;
    bool flipped = false, region = false, sharpened = false;
};

void ReadGradation(const fs::path& folder, Tap& tap, Gradation* g) {
    dstest::Manager manager;
    ASSERT_TRUE(manager.loaded());
    manager.setFolder(folder.string().c_str());
    dstest::App app(manager, "Road images");
    tap.clear();
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    double shadow = 0, highlight = 0, gamma = 0, gain = 0, negative = 0, flipH = 0, flipV = 0, roi = 0, sharpen = 0;
    EXPECT_TRUE(CurrentNumber(app, ICAP_SHADOW, &shadow));
    EXPECT_TRUE(CurrentNumber(app, ICAP_HIGHLIGHT, &highlight));
    EXPECT_TRUE(CurrentNumber(app, ICAP_GAMMA, &gamma));
    EXPECT_TRUE(CurrentNumber(app, ICAP_GAIN, &gain));
    CurrentNumber(app, ICAP_NEGATIVE_PATTERN, &negative);
    CurrentNumber(app, ICAP_FLIP_HORIZONTAL, &flipH);
    CurrentNumber(app, ICAP_FLIP_VERTICAL, &flipV);
    CurrentNumber(app, ICAP_USE_ROI, &roi);
    CurrentNumber(app, ICAP_SHARPEN2, &sharpen);
    EXPECT_EQ(app.closeSource(), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
    std::vector<uint32_t> depths;
    tap.depths(&depths);
    ASSERT_FALSE(depths.empty());
    // One depth for every mode: the live mode's is the capture's.
    EXPECT_TRUE(std::all_of(depths.begin(), depths.end(), [&](uint32_t d) { return d == depths[0]; }));
    g->settings.bits = int(depths[0]);
    g->settings.shadow = shadow;
    g->settings.highlight = highlight;
    g->settings.gamma = gamma;
    g->settings.gain = tap.cameraGain() ? 1.0 : gain;
    g->settings.negative = negative != 0;
    g->flipped = flipH != 0 || flipV != 0;
    g->region = roi != 0;
    g->sharpened = sharpen > 0;
}

// One transfer: mechanism, pixel type and bits per sample.
struct ImageCase {
    const char* name;
    twainapp::Mechanism mechanism;
    int pixelType;
    int depth;
};
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

// Each case in a process of its own: a run with its conversion is long
// under the thread checker.
class RoadImageTransfers : public RoadImages, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(RoadImageTransfers, TheImageIsTheConversionOfThePlanesTheCameraDelivered) {
    const ImageCase& c = GetParam();
    Gradation gradation;
    ASSERT_NO_FATAL_FAILURE(ReadGradation(tapped_, *tap_, &gradation));
    // The source's defaults: the whole frame as it lies.
    ASSERT_FALSE(gradation.flipped || gradation.region || gradation.sharpened);
    std::vector<uint16_t> table(65536, 0);
    std::vector<uint8_t> table8(256, 0);
    ASSERT_TRUE(FillGradationTables(gradation.settings, table.data(), table8.data()));

    tap_->clear();
    twainapp::Options options;
    options.mechanism = c.mechanism;
    options.pixelType = c.pixelType;
    options.bitDepth = c.depth;
    options.outputFile = Out("image.bmp");
    std::vector<std::string> lines;
    const twainapp::Outcome outcome = Acquire(options, &lines);
    ASSERT_EQ(outcome.images, 1) << ::testing::PrintToString(lines);
    ASSERT_EQ(outcome.files.size(), 1u);

    // The one capture of the run and its planes.
    ASSERT_EQ(tap_->count(), 1);
    int32_t status = -1, channels = 0;
    uint32_t width = 0, height = 0, bitmask = 0;
    std::vector<std::vector<uint16_t>> planes;
    ASSERT_TRUE(tap_->capture(0, &status, &width, &height, &channels, &bitmask, &planes));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(channels, 3);
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(bitmask, (1u << gradation.settings.bits) - 1);

    capturetest::Planes delivered{int(width), int(height), 3, planes};
    CaptureLayout layout;
    layout.width = int(width);
    layout.height = int(height);
    layout.channels = 3;
    layout.captureBits = gradation.settings.bits;
    layout.rect = pfui::RECT{0, 0, int32_t(width), int32_t(height)};
    layout.samplesPerPixel = c.pixelType == TWPT_GRAY ? 1 : 3;
    layout.bitsPerSample = c.depth;
    layout.redFirst = c.mechanism == twainapp::Mechanism::Memory;
    // Top row first, as a memory transfer delivers them.
    const std::vector<uint8_t> rows = capturetest::Expected(delivered, layout, table);
    const std::size_t stride = (std::size_t(width) * layout.samplesPerPixel * c.depth + 31) / 32 * 4;

    // The file holds the rows bottom-up as they came (16-bit samples by
    // their high bytes).
    BitmapFile file;
    ASSERT_TRUE(ReadBitmap(outcome.files[0], &file));
    ASSERT_EQ(file.width, int32_t(width));
    ASSERT_EQ(file.height, int32_t(height));
    ASSERT_EQ(file.bits, uint16_t(layout.samplesPerPixel * 8));
    const std::size_t sampleBytes = std::size_t(c.depth / 8);
    std::size_t differing = 0;
    // A bitmap keeps blue first: the test application turns a memory
    // transfer's red-first pixels round.
    const bool turned = layout.redFirst && layout.samplesPerPixel == 3;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t i = 0; i < width * uint32_t(layout.samplesPerPixel); ++i) {
            const uint32_t from = turned ? i / 3 * 3 + (2 - i % 3) : i;
            const uint8_t expected = rows[y * stride + from * sampleBytes + sampleBytes - 1];
            differing += file.pixels[(height - 1 - y) * file.stride + i] != expected;
        }
    EXPECT_EQ(differing, 0u);
    // A scene with content, not an empty frame.
    EXPECT_GT(*std::max_element(rows.begin(), rows.end()), *std::min_element(rows.begin(), rows.end()));
}

INSTANTIATE_TEST_SUITE_P(
    NativeAndMemory, RoadImageTransfers,
    ::testing::Values(ImageCase{"Native8BitGrey", twainapp::Mechanism::Native, TWPT_GRAY, 8},
                      ImageCase{"Native24BitColour", twainapp::Mechanism::Native, TWPT_RGB, 8},
                      ImageCase{"Memory8BitGrey", twainapp::Mechanism::Memory, TWPT_GRAY, 8},
                      ImageCase{"Memory24BitColour", twainapp::Mechanism::Memory, TWPT_RGB, 8},
                      ImageCase{"Memory16BitsPerSample", twainapp::Mechanism::Memory, TWPT_RGB, 16}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

twainapp::Simulation* g_unplugged = nullptr;
std::chrono::steady_clock::time_point g_unpluggedAt;
void UnplugAtTheGrab() {
    if (!g_unplugged) return;
    g_unplugged->Unplug();
    g_unpluggedAt = std::chrono::steady_clock::now();
}

TEST_F(RoadImages, TheCameraUnpluggedDuringAnAcquisitionEndsItAndServesAgainWhenPluggedIn) {
    // The watch thread's long pauses are the test's: a millisecond each.
    pfbase::ScopedDelayHook pauses(
        [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms >= 1000 ? 1 : ms)); });
    const struct {
        const char* what;
        bool beforeTheGrab;
    } cases[] = {
        {"as the capture is grabbed", true},
        {"while the capture waits for its image", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        simulation_.Plug();
        g_unplugged = &simulation_;
        // While the capture waits, its image must not have come yet: the tap
        // holds it back, as the camera gone would.
        tap_->setGrabHooks(c.beforeTheGrab ? &UnplugAtTheGrab : nullptr, c.beforeTheGrab ? nullptr : &UnplugAtTheGrab,
                           !c.beforeTheGrab);
        tap_->clear();
        // Without user interface: no image, and the source asks to be
        // closed, which the application does; well before the capture's own
        // time limit (a minute) would be up.
        twainapp::Options options;
        options.outputFile = Out("unplugged.bmp");
        std::vector<std::string> lines;
        g_unpluggedAt = std::chrono::steady_clock::time_point::max();
        const twainapp::Outcome outcome = Acquire(options, &lines);
        const auto ended = std::chrono::steady_clock::now();
        ASSERT_NE(g_unpluggedAt, std::chrono::steady_clock::time_point::max()) << "the camera was never unplugged";
        EXPECT_LT(ended - g_unpluggedAt, std::chrono::seconds(40));
        EXPECT_EQ(outcome.images, 0) << ::testing::PrintToString(lines);
        EXPECT_TRUE(Has(lines, "The source sent MSG_CLOSEDSREQ")) << ::testing::PrintToString(lines);
        EXPECT_FALSE(Has(lines, "MSG_XFERREADY"));
        EXPECT_TRUE(Has(lines, "Closed the source ("));
        tap_->setGrabHooks(nullptr, nullptr, false);
        g_unplugged = nullptr;
    }

    // In one session: the source stays open while the camera is away and
    // comes back; then it acquires again.
    simulation_.Plug();
    dstest::Manager manager;
    manager.setFolder(tapped_.string().c_str());
    dstest::App app(manager, "Road images");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    const std::string device = CurrentDevice(app);
    ASSERT_FALSE(device.empty());
    g_unplugged = &simulation_;
    tap_->setGrabHooks(&UnplugAtTheGrab, nullptr, false);
    tap_->clear();
    EXPECT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);
    tap_->setGrabHooks(nullptr, nullptr, false);
    g_unplugged = nullptr;
    // Nothing to transfer: the source is back in state 5 and disables.
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(app.toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(app.disable(), TWRC_SUCCESS);
    // The watch thread follows the removal: the camera leaves the device
    // list.
    const auto away = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!CurrentDevice(app).empty() && std::chrono::steady_clock::now() < away)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(CurrentDevice(app), "");

    simulation_.Plug();
    // The watch thread rebuilds the hardware after the arrival; until then
    // enabling is refused (the reconnection pending) or finds no camera.
    // Without user interface the source counts as enabled either way.
    bool acquired = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!acquired && std::chrono::steady_clock::now() < end) {
        if (app.enable(TW_FALSE) == TWRC_SUCCESS) {
            TW_PENDINGXFERS ready{};
            if (app.toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &ready) == TWRC_SUCCESS && ready.Count == 1) {
                TW_HANDLE handle = nullptr;
                EXPECT_EQ(app.toSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
                EXPECT_NE(handle, nullptr);
                twainmem::Free(handle);
                EXPECT_EQ(app.toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &ready), TWRC_SUCCESS);
                acquired = true;
            }
        } else {
            EXPECT_EQ(app.condition(), TWCC_OPERATIONERROR);
        }
        EXPECT_EQ(app.disable(), TWRC_SUCCESS);
        if (!acquired) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(acquired);
    EXPECT_EQ(CurrentDevice(app), device);
    EXPECT_EQ(tap_->count(), 1);
    EXPECT_EQ(app.closeSource(), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

} // namespace
