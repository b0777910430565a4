#pragma once
// What the colour and scanner tests share: the scripted camera API with its
// colour and scanner exports, a device source that records every change it
// hears of, a hardware object on the scripted camera with the colour
// capabilities, and generated live frames.
#include "Hardware.h"
#include "HardwareTestSupport.h"
#include "KovixTwain.h"

#include "registry/Registry.h"
#include "twain/Constants.h"

#include "base/Delay.h"
#include "../../platform/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace colourtest {

// The scripted camera API's colour and scanner exports.
struct ColourScript {
    void (*SetFrameData)(const uint8_t*, int, int, int) = nullptr;
    void (*LastDoubles)(int, double*, int) = nullptr;
    int32_t (*LastInt)(int) = nullptr;
    void (*SetMatrix)(const double*) = nullptr;
    void (*SetPositions)(const uint8_t*) = nullptr;
    void (*SetScanStep)(int, const double*, int, int32_t) = nullptr;
    void (*SetScanHook)(void (*)(int, int)) = nullptr;
    bool (*ScanCall)(int, UcxAcquisParams*, UcxScannerCalibSet*) = nullptr;

    bool Bind() {
        std::string path;
        if (!camapi::GetCameraApiLibraryPath(&path)) return false;
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return false;
        auto get = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(h, name));
        };
        get(SetFrameData, "ScriptSetFrameData");
        get(LastDoubles, "ScriptLastDoubles");
        get(LastInt, "ScriptLastInt");
        get(SetMatrix, "ScriptSetMatrix");
        get(SetPositions, "ScriptSetPositions");
        get(SetScanStep, "ScriptSetScanStep");
        get(SetScanHook, "ScriptSetScanHook");
        get(ScanCall, "ScriptScanCall");
        ::dlclose(h);
        return SetFrameData && LastDoubles && LastInt && SetMatrix && SetPositions && SetScanStep && SetScanHook &&
               ScanCall;
    }

    std::vector<double> Last(int row, int count) {
        std::vector<double> v(size_t(count), 0.0);
        LastDoubles(row, v.data(), count);
        return v;
    }
};

// A device source that keeps every capability change it hears of.
class RecordingSource : public CKovixTwain {
public:
    struct Note {
        uint32_t id;
        double value;
    };
    void ReactToCapChange(CTWAINCap* cap) override {
        {
            std::lock_guard<std::mutex> g(lock_);
            notes_.push_back({cap->GetId(), cap->GetItemType() == TWTY_STR255 ? 0.0 : cap->GetCurrentValue()});
        }
        CKovixTwain::ReactToCapChange(cap);
    }
    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> g(lock_);
        return notes_;
    }
    int NotesOf(uint32_t id) {
        int n = 0;
        for (const Note& note : Notes()) n += note.id == id;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        notes_.clear();
    }

private:
    std::mutex lock_;
    std::vector<Note> notes_;
};

// A bottom-up "DIB " frame of 24-bit pixels, as the live run delivers it.
struct Frame {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    std::vector<uint8_t> rows;

    Frame(int w, int h) : width(w), height(h), rowBytes((w * 3 + 3) & ~3), rows(size_t(rowBytes) * size_t(h), 0) {}
    // Pixel (x, memory row y) := blue, green, red.
    void Set(int x, int y, uint8_t b, uint8_t g, uint8_t r) {
        uint8_t* p = &rows[size_t(y) * size_t(rowBytes) + 3 * size_t(x)];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    void Fill(uint8_t b, uint8_t g, uint8_t r) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, b, g, r);
    }
};

class ColourFixture : public ::testing::Test {
protected:
    ColourFixture() : folder_("colour"), root_(folder_.path().string()) {}

    void SetUp() override {
        camapi::UnloadCameraApiLibrary();
        ASSERT_EQ(camapi::LoadCameraApiLibrary(1, hwtest::Folder("camapi-scripted").c_str(), nullptr, false), 87);
        ASSERT_TRUE(script_.Bind());
        ASSERT_TRUE(colour_.Bind());
        script_.Reset();
        // Every live start reads the camera's summary again; the scripted
        // camera's own is of one without colour or saturation control. It
        // refuses the call here, so the camera each test describes in
        // m_summaries (MarkColourCamera) stays the one the hardware knows.
        script_.SetAnswer(camapi::kRow_ucxGetCameraTypeSummary, UCX_ERR_GENERAL);
        source_.CreateCapabilities();
        hw_ = std::make_unique<CHardware>(&source_);
        CameraList().guids[0] = hwtest::kScriptedGuid;
        CameraList().count = 1;
    }
    void TearDown() override {
        hw_.reset();
        script_.Reset();
        CameraList() = HardwareCameraList{};
        camapi::UnloadCameraApiLibrary();
    }

    // A one-value capability of the hardware object with a current value.
    CTWAINCap* AddCap(uint32_t id, uint32_t type, double value) {
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, &source_, false, 1);
        cap->SetNotify(false);
        if (type == TWTY_STR255) cap->SetString("", CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        else cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        cap->SetNotify(true);
        hw_->Records().m_caps.Add(cap);
        return cap;
    }
    void AddColourCaps() {
        AddCap(ICAP_WHITE_BAL_RED, TWTY_FIX32, 1.5);
        AddCap(ICAP_WHITE_BAL_GREEN, TWTY_FIX32, 1.0);
        AddCap(ICAP_WHITE_BAL_BLUE, TWTY_FIX32, 0.75);
        AddCap(ICAP_WHITE_BALANCE, TWTY_STR255, 0);
        AddCap(ICAP_COLOR_CORR_HUE, TWTY_INT32, 0);
        AddCap(ICAP_COLOR_CORR_SAT, TWTY_INT32, 0);
        AddCap(ICAP_COLOR_SATURATION, TWTY_FIX32, 1.25);
        AddCap(ICAP_SHADOW, TWTY_FIX32, 10);
        AddCap(ICAP_HIGHLIGHT, TWTY_FIX32, 200);
        AddCap(ICAP_GAMMA, TWTY_FIX32, 0.5);
        AddCap(ICAP_EXPOSURETIME, TWTY_FIX32, 0.03);
        AddCap(ICAP_FLIP_HORIZONTAL, TWTY_BOOL, 0);
        AddCap(ICAP_FLIP_VERTICAL, TWTY_BOOL, 0);
        AddCap(ICAP_USE_COLOR_MATRIX, TWTY_UINT16, 5000);
        for (uint32_t id : {ICAP_COLOR_MATRIX00, ICAP_COLOR_MATRIX01, ICAP_COLOR_MATRIX02, ICAP_COLOR_MATRIX10,
                            ICAP_COLOR_MATRIX11, ICAP_COLOR_MATRIX12, ICAP_COLOR_MATRIX20, ICAP_COLOR_MATRIX21,
                            ICAP_COLOR_MATRIX22})
            AddCap(id, TWTY_FIX32, 0);
        hw_->Records().m_defaults[1] = 1.7;   // red, green, blue
        hw_->Records().m_defaults[2] = 1.0;
        hw_->Records().m_defaults[3] = 1.3;
        hw_->Records().m_defaults[5] = 1.0;   // colour saturation
    }
    // A live format of width x height (view 0 and, without zoom, view 1);
    // live mode starts only with one.
    void AddLiveFormat(int width, int height) {
        auto mode = std::make_unique<CMode>();
        mode->m_ModeId = 1;
        mode->m_Width = width;
        mode->m_Height = height;
        mode->m_Channels = 3;
        mode->m_Bits = 8;
        mode->m_BytesPerSample = 1;
        CTWAINCap* cap = CTWAINCap::CreateEnumeration(ICAP_LIVE_FORMAT_ID, TWTY_UINT16, 0, &source_, false, 1);
        cap->SetNotify(false);
        CCapItem* item = nullptr;
        cap->SetValue(1, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, &item, false);
        cap->SetNotify(true);
        item->SetUserData(mode.get());
        hw_->Records().m_modes.push_back(std::move(mode));
        hw_->Records().m_caps.Add(cap);
    }
    void MarkColourCamera(bool colour, bool saturation) {
        hw_->Records().m_summaries[0].SupportedFeatures[6] = colour ? 1 : 0;
        hw_->Records().m_summaries[0].SupportedFeatures[7] = saturation ? 1 : 0;
    }
    // Starts the scripted live run with `frame`.
    void StartLive(const Frame& frame, int orientation) {
        colour_.SetFrameData(frame.rows.data(), frame.width, frame.height, orientation);
        hw_->Live().LiveState().m_liveParams.runas = 1;
        hw_->Live().LiveState().m_bLiveThreadActive = true;
        hw_->SetLiveMode(true);
        ASSERT_TRUE(hw_->Live().LiveState().m_bLive);
    }
    // Waits (bounded, on the wall clock) until `n` more frames reached the
    // hardware object.
    bool WaitForFrames(uint32_t n) {
        const uint32_t start = hw_->GetImageNumber();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (hw_->GetImageNumber() < start + n) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    double Current(uint32_t id) {
        CTWAINCap* cap = hw_->GetCap(id);
        if (!cap) cap = source_.GetCap(id);
        return cap ? cap->GetCurrentValue() : -99999;
    }
    std::string CurrentText(uint32_t id) {
        CTWAINCap* cap = hw_->GetCap(id);
        std::string text;
        if (cap) cap->GetString(&text, CAPITEM_CURRENT, nullptr);
        return text;
    }

    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
    hwtest::Script script_;
    ColourScript colour_;
    RecordingSource source_;
    std::unique_ptr<CHardware> hw_;
};

// Pauses of the measurements' waits: each is noted and lasts 2 ms of the
// wall clock, so a live run of the scripted camera API goes on meanwhile.
class NotedDelays {
public:
    NotedDelays()
        : hook_([this](uint32_t ms) {
              {
                  std::lock_guard<std::mutex> g(lock_);
                  delays_.push_back(ms);
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }) {}
    std::vector<uint32_t> Delays() {
        std::lock_guard<std::mutex> g(lock_);
        return delays_;
    }

private:
    std::mutex lock_;
    std::vector<uint32_t> delays_;
    pfbase::ScopedDelayHook hook_;
};

} // namespace colourtest
