#include "tk/TKThread.h"

#include "tk/tk_time.h"

#include "base/Thread.h"

#include <algorithm>

// ---------------------------------------------------------------- status

int TKThread::_TKStatus_::OnSignal(void* data) {
    if (data) m_status.store(*static_cast<int*>(data));
    return 0;
}

int TKThread::_TKStatus_::StatusDiffers(void* data) {
    return data == nullptr || *static_cast<int*>(data) != m_status.load() ? 1 : 0;
}

int TKThread::_TKStatus_::SetStatus(int value) {
    if (value == m_status.load()) return 0;
    return Signal(&value);
}

// ---------------------------------------------------------------- thread

TKThread::TKThread() = default;

TKThread::~TKThread() {
    if (!m_selfDelete) TKThread::Join(nullptr);
    // A thread that would not stop is waited for here rather than left with
    // a dangling object; on its own thread (self-delete) it is let go.
    tk_thread_destroy(&m_thread);
}

uint32_t TKThread::StartThunk(void* self) { return static_cast<TKThread*>(self)->ThreadMain(); }

int TKThread::Start() {
    TKCriticalSectionIF& lock = m_startStopLock;
    lock.Lock();
    const int stopped = WaitStopped(5000);
    if (stopped != 0) {
        lock.Unlock();
        // Already running: nothing to start. A status that did not settle
        // (a thread still stopping) is not reported as running.
        return stopped == 1 ? 0 : 2;
    }
    m_status.SetStatus(TK_THREAD_STARTING);
    m_thread.start = &StartThunk;
    m_thread.arg = this;
    if (tk_thread_create(&m_thread) != 0) {
        m_thread.id = 0;
        // Back to stopped, so a later Start or Join does not wait for a
        // thread that never came.
        m_status.SetStatus(TK_THREAD_STOPPED);
        lock.Unlock();
        return 1;
    }
    lock.Unlock();
    return WaitRunning(5000);
}

namespace {
int RequestStopHook(void* self) { return static_cast<TKThread*>(self)->RequestStop(); }
} // namespace

int TKThread::Join(uint32_t* exitCode) {
    TKCriticalSectionIF& lock = m_startStopLock;
    lock.Lock();
    const int running = WaitRunning(5000);
    if (running != 0) {
        lock.Unlock();
        // Stopped already: done. A thread whose status did not settle (one
        // that has not finished an earlier stop) has not been joined.
        return running == 1 ? 0 : 2;
    }
    const int r = tk_thread_join(&m_thread, exitCode, &RequestStopHook, this, 5000);
    lock.Unlock();
    if (r != 0) return r;
    return WaitStopped(5000);
}

int TKThread::Stop() { return Join(nullptr); }

int TKThread::RequestStop() {
    m_status.SetStatus(TK_THREAD_STOP_REQUESTED);
    return WaitStopped(5000);
}

void TKThread::OnStart() { m_status.SetStatus(TK_THREAD_RUNNING); }

void TKThread::OnExit() { m_status.SetStatus(TK_THREAD_STOPPED); }

uint32_t TKThread::ThreadMain() {
    const bool selfDelete = m_selfDelete;
    OnStart();
    while (m_status.Get() != TK_THREAD_STOP_REQUESTED) Run();
    OnExit();
    if (selfDelete) delete this;
    return 0;
}

int TKThread::WaitStatus(uint32_t ms, int wanted, int opposite) {
    const double start = tk_time_ms();
    const uint32_t slice = std::min<uint32_t>(ms / 10, 100);
    while (tk_time_ms() <= start + ms) {
        const int status = m_status.Get();
        if (status == wanted) return 0;
        if (status == opposite) return 1;
        if (status == TK_THREAD_STARTING || status == TK_THREAD_STOP_REQUESTED)
            m_status.TimedWait(slice);
    }
    return 2;
}

int TKThread::WaitRunning(uint32_t ms) { return WaitStatus(ms, TK_THREAD_RUNNING, TK_THREAD_STOPPED); }

int TKThread::WaitStopped(uint32_t ms) { return WaitStatus(ms, TK_THREAD_STOPPED, TK_THREAD_RUNNING); }

void TKThread::WaitForThreadEnd() {
    if (m_thread.id != 0 && m_thread.id == pfbase::CurrentThreadId()) return;
    tk_thread_join(&m_thread, nullptr, nullptr, nullptr, TK_INFINITE);
}

int TKThread::SetPriority(int priority) { return tk_thread_set_priority(&m_thread, priority); }

int TKThread::GetPriority(int* priority) { return tk_thread_get_priority(&m_thread, priority); }
