#pragma once
// Condition event with hooks. A signal with no waiter is kept (one at most)
// for the next wait; a broadcast releases every registered waiter. Derived
// events change behaviour only through the hooks OnSignal .. OnWaitDone,
// which run with the event's mutex held; a hook that returns non-zero aborts
// the operation with that value. Every operation may be called from any
// thread.
#include "tk/tk_sync.h"

#include <cstdint>

class TKEvent {
public:
    TKEvent();   // throws std::logic_error when the record cannot be created
    virtual ~TKEvent();
    TKEvent(const TKEvent&) = delete;
    TKEvent& operator=(const TKEvent&) = delete;

    virtual int Signal(void* data);
    virtual int Signal();
    virtual int Broadcast(void* data);
    virtual int Broadcast();
    // 0 after a wake-up, 1 when the time ran out or a wait failed.
    virtual int TimedWait(void* data, uint32_t ms);
    virtual int TimedWait(uint32_t ms);
    virtual int Wait(void* data);
    virtual int Wait();

    virtual int OnSignal(void* data);
    // Default: wait for exactly one wake-up (1 for pass 0, else 0).
    virtual int KeepWaiting(void* data, int pass);
    // Phase 0, 1, 2 call OnBeforeWait, OnAfterWait, OnWaitDone; other 22.
    virtual int OnWaitPhase(void* data, int phase);
    virtual int OnBeforeWait(void* data);
    virtual int OnAfterWait(void* data);
    virtual int OnWaitDone(void* data);

private:
    struct HookContext {
        TKEvent* self;
        void* data;
    };
    static int SignalHook(void* ctx);
    static int KeepWaitingHook(void* ctx, int pass);
    static int PhaseHook(void* ctx, int phase);

    tk_event_t m_event;
};
