#pragma once
// A thread object with a status protocol: 0 stopped, 1 starting, 2 running,
// 3 stop requested. The thread calls Run again and again until a stop is
// requested. Stopping is cooperative: a thread that has not stopped within
// the status waits (5000 ms) is reported as failed (non-zero from Join/Stop)
// and left running, never killed.
//
// Start and Join are serialised by the start/stop lock. A class derived from
// TKThread must stop its thread in its own destructor: by the time ~TKThread
// runs, the thread could no longer reach the derived Run.
#include "tk/TKCriticalSection.h"
#include "tk/TKEvent.h"
#include "tk/tk_thread.h"

#include <atomic>
#include <cstdint>

enum TKThreadStatus : int {
    TK_THREAD_STOPPED = 0,
    TK_THREAD_STARTING = 1,
    TK_THREAD_RUNNING = 2,
    TK_THREAD_STOP_REQUESTED = 3,
};

class TKThread {
public:
    // The status, changed only through the event: a change is stored by the
    // OnSignal hook under the event's mutex and then wakes the status waits.
    class _TKStatus_ : public TKEvent {
    public:
        int OnSignal(void* data) override;   // data points to the new status
        // 1 when data is null or differs from the status, else 0.
        virtual int StatusDiffers(void* data);
        // Signals only when the value differs from the stored status.
        int SetStatus(int value);
        int Get() const { return m_status.load(); }

    private:
        std::atomic<int> m_status{TK_THREAD_STOPPED};
    };

    TKThread();
    virtual ~TKThread();
    TKThread(const TKThread&) = delete;
    TKThread& operator=(const TKThread&) = delete;

    // 0 running (or already running: nothing started), 1 the thread could
    // not be created or already ended, 2 not running within 5000 ms (also
    // when an earlier thread is still stopping).
    virtual int Start();
    virtual int Stop();
    // 0 when stopped (or never started); the stop hook's or the join's error
    // when the thread did not stop in time, 2 while an earlier stop is still
    // unfinished.
    virtual int Join(uint32_t* exitCode);
    virtual int Run() = 0;
    // Sets status 3 and waits for status 0; 0, or 2 when it did not come.
    virtual int RequestStop();
    virtual void OnStart();
    virtual void OnExit();
    virtual uint32_t ThreadMain();

    // 0 when the status reached running (stopped) within `ms`; 1 when it is
    // the opposite settled state; 2 when the time ran out.
    int WaitRunning(uint32_t ms);
    int WaitStopped(uint32_t ms);

    int SetPriority(int priority);
    int GetPriority(int* priority);
    int Status() const { return m_status.Get(); }

protected:
    _TKStatus_& StatusEvent() { return m_status; }
    // Waits without limit until the platform thread has ended (after a Stop
    // that ran out of time); nothing when called on the thread itself.
    void WaitForThreadEnd();
    // For an object that deletes itself when its thread ends; read once when
    // the thread begins.
    bool m_selfDelete = false;

private:
    static uint32_t StartThunk(void* self);
    int WaitStatus(uint32_t ms, int wanted, int opposite);

    tk_thread_t m_thread;
    TKCriticalSection m_startStopLock;
    _TKStatus_ m_status;
};
