#pragma once
// Live acquisition of the hardware object (CHardware owns one): starting
// and stopping the camera's live run (full frame or the zoom window of the
// focus rectangle), the camera API's live completion procedures that publish
// each frame with its histograms, the newest frame as the display's 24-bit
// bitmap with the automatic levels that follow it, and the gradation tables
// the live image and the capture look up.
//
// Threads: the camera API calls OnFinalImage and OnAutoImage on its own
// threads; SetLiveMode runs on the user interface's thread, the device
// source's threads and, for a restart after a transfer error, the camera
// API's completion thread; GetLiveImage on the thread that shows the live
// image (the live window, DAT_LIVEIMAGENATIVEXFER on the application's
// thread).
//
// Locks: m_csImage guards the newest live frame (pointer, size, width,
// height, row bytes, orientations), the live counters, the working
// histograms, the gradation tables and the live parameters' fields the
// exposure reports read; the completion procedures take it for every frame.
// m_csHistogram guards the published histograms; a thread that needs both
// takes m_csImage first. Both are re-entrant for the thread that holds
// them. The camera API waits for a running completion procedure when it
// aborts: no abort is made under m_csImage. m_restartLock makes a
// callback's restart and the start of destruction exclude each other; it is
// never held while the camera API is asked to stop.
#include "CameraApi.h"

#include "base/Sync.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CHardware;

class CHardwareLive {
public:
    explicit CHardwareLive(CHardware& hardware);
    CHardwareLive(const CHardwareLive&) = delete;
    CHardwareLive& operator=(const CHardwareLive&) = delete;

    pfbase::CriticalSection m_csImage;
    pfbase::CriticalSection m_csHistogram;
    // Live acquisition runs.
    std::atomic<bool> m_bLive{false};
    // The display takes live images (CAP_LIVE_THREAD_ACTIVE); the final
    // image procedure ignores frames while it is false.
    std::atomic<bool> m_bLiveThreadActive{false};
    // Frames go to the automatic-processing procedure (colour calibration).
    std::atomic<bool> m_bAutoProcessing{false};
    // Frames since the last reset, frames the display has not taken, final
    // frames processed (the image number).
    int m_nLiveImages = 0;
    int m_nNewImages = 0;
    uint32_t m_nImageNumber = 0;
    // Orientation codes of the last final and automatic frame: 1 as is, 2
    // flipped vertically, 3 mirrored horizontally, 4 both.
    int m_nFinalOrientation = 1;
    int m_nAutoOrientation = 1;
    // Working and published histograms: luminance, red, green, blue.
    std::array<std::array<uint32_t, 4096>, 4> m_histWork{};
    std::array<std::array<uint32_t, 4096>, 4> m_histogram{};
    // Display look-up tables for 16-bit samples and to 8-bit output.
    std::vector<uint16_t> m_lut16;
    std::vector<uint8_t> m_lut8;
    // The newest live frame: the camera API's bitmap rows, valid while the
    // image lock is held, with the size it was delivered with.
    const uint8_t* m_pLiveData = nullptr;
    uint32_t m_nLiveSize = 0;
    int m_nLiveWidth = 0;
    int m_nLiveHeight = 0;
    int m_nLiveRowBytes = 0;
    // The live run's parameters (kept while it runs; its sensor bounds are
    // the zoom window) and image information.
    UcxAcquisParams m_liveParams{};
    UcxImageInfo m_liveInfo{};
    // Options passed with live and calibration runs.
    uint8_t m_liveOptions[2] = {3, 0};

private:
    CHardware& m_hw;
};
