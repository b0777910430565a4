#pragma once
// The side panels that run a long hardware operation: the black and white
// shading references and the sensor-shift scanner calibration. The black
// reference and the calibration run on a worker thread that the panel polls
// every 250 ms; the white reference is taken on the window's thread while
// the image parameters are held at fixed values.
//
// Thread rules: the window's thread only, but for the worker, which shares
// with the panel only the message text (read after the worker has ended)
// and the hardware object's cancel request.
#include "live/SidePanels.h"

#include "base/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class ILiveHardware;

// Panel ids (their templates) and what the panels name.
namespace live {
enum : uint32_t {
    kPanelBlackReference = 22039,
    kPanelWhiteReference = 22044,
    kPanelPiezoCalibration = 22045,
};
enum : int32_t {
    kIdExplanation = 22076,
    kIdProceed = 22105,
    kIdSecondLine = 22089,
    kIdResolutions = 22087,
};
// Marker and result text of each scanner calibration step.
constexpr int32_t kPiezoMarkers[4] = {22081, 22084, 22085, 22086};
constexpr int32_t kPiezoResults[4] = {22080, 22082, 22083, 22088};
constexpr uint32_t kPiezoMarkerIcon = 22054;
} // namespace live

// What the black reference and the scanner calibration share: one worker
// at a time, started from Start and polled by timer 1 every 250 ms.
class CWorkerPanel : public CSidePanel {
public:
    CWorkerPanel(const CSidePanelHost* host, uint32_t templateId);
    ~CWorkerPanel() override;

    bool IsRunning() const { return m_Running; }

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

protected:
    // The hardware object of the host's source, or null.
    ILiveHardware* Hardware() const;
    // Starts the worker (RunJob with the hardware object held for its whole
    // run) and timer 1; false when the worker cannot be started.
    bool StartWorker();
    // The operation, on the worker: its result is the exit code (1 success,
    // 0 failure); it fills `message` on failure.
    virtual int RunJob(ILiveHardware* hardware, std::string* message) = 0;
    // Timer 1: the panel's own step, then the worker's end.
    virtual void OnPoll() = 0;
    // The worker's exit code once it has ended (its thread object is then
    // released), else false. A job without hardware counts as 0.
    bool WorkerEnded(int* exitCode);
    // Asks the running operation to stop; the poll then sees its end.
    void RequestCancel();
    // Sets the cancel request and waits for the worker: the panel and the
    // hardware object may go only after it.
    void StopWorker();
    void StopTimer();

    std::string m_Message;
    bool m_Running = false;

private:
    std::unique_ptr<pfbase::Thread> m_Worker;
    std::atomic<bool> m_Done{false};
    std::atomic<int> m_ExitCode{0};
};

class CBlackReferenceDlg : public CWorkerPanel {
public:
    explicit CBlackReferenceDlg(const CSidePanelHost* host);

protected:
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
    void OnPoll() override;
    int RunJob(ILiveHardware* hardware, std::string* message) override;

private:
    void Start();
};

class CWhiteReferenceDlg : public CSidePanel {
public:
    explicit CWhiteReferenceDlg(const CSidePanelHost* host);
    ~CWhiteReferenceDlg() override;

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The eight values saved at set-up, in the order they are read.
    static const uint32_t kSaved[8];

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;

private:
    void Proceed();
    void Restore();

    double m_Saved[8] = {};
    bool m_SavedValid = false;
    bool m_MarkingWasOn = false;
};

class CPiezoCalibrationDlg : public CWorkerPanel {
public:
    explicit CPiezoCalibrationDlg(const CSidePanelHost* host);

protected:
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
    void OnPoll() override;
    int RunJob(ILiveHardware* hardware, std::string* message) override;
    void StretchLines() override;

private:
    void Start();
    void ShowMarkers(bool show);
};
