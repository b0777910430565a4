/*
 * Turns the lower layer's C callbacks into calls on the event object, which lets a class attach
 * its own state and wait condition. A signal or wait packs the object and the caller's data into a
 * HookContext; the static hooks cast it back and forward to OnSignal, KeepWaiting or OnWaitPhase.
 */
#include "tk/TKEvent.h"

TKEvent::TKEvent() {
    if (tk_event_create(&m_event) != TK_OK) tk_raise("TKEvent::TKEvent() tk_event_create()");
}

TKEvent::~TKEvent() {
    // A destructor cannot throw; the failure is only reported.
    if (tk_event_destroy(&m_event) != TK_OK) tk_report("TKEvent::~TKEvent() tk_event_destroy()");
}

int TKEvent::SignalHook(void* ctx) {
    auto* c = static_cast<HookContext*>(ctx);
    return c->self->OnSignal(c->data);
}

int TKEvent::KeepWaitingHook(void* ctx, int pass) {
    auto* c = static_cast<HookContext*>(ctx);
    return c->self->KeepWaiting(c->data, pass);
}

int TKEvent::PhaseHook(void* ctx, int phase) {
    auto* c = static_cast<HookContext*>(ctx);
    return c->self->OnWaitPhase(c->data, phase);
}

int TKEvent::Signal(void* data) {
    // The context can live on the stack because the lower layer uses it only until this call
    // returns.
    HookContext c{this, data};
    return tk_event_signal(&m_event, &SignalHook, &c);
}

int TKEvent::Signal() { return Signal(nullptr); }

int TKEvent::Broadcast(void* data) {
    HookContext c{this, data};
    return tk_event_broadcast(&m_event, &SignalHook, &c);
}

int TKEvent::Broadcast() { return Broadcast(nullptr); }

int TKEvent::TimedWait(void* data, uint32_t ms) {
    HookContext c{this, data};
    return tk_event_timedwait(&m_event, &KeepWaitingHook, &PhaseHook, &c, ms);
}

int TKEvent::TimedWait(uint32_t ms) { return TimedWait(nullptr, ms); }

int TKEvent::Wait(void* data) {
    HookContext c{this, data};
    return tk_event_wait(&m_event, &KeepWaitingHook, &PhaseHook, &c);
}

int TKEvent::Wait() { return Wait(nullptr); }

int TKEvent::OnSignal(void*) { return 0; }

// Pass 0 is asked before the first wait, later passes after a wake-up, so by default a caller
// blocks once. A signal already pending skips the question at pass 0.
int TKEvent::KeepWaiting(void*, int pass) { return pass == 0 ? 1 : 0; }

int TKEvent::OnWaitPhase(void* data, int phase) {
    switch (phase) {
    case 0: return OnBeforeWait(data);
    case 1: return OnAfterWait(data);
    case 2: return OnWaitDone(data);
    default: return TK_INVALID;
    }
}

int TKEvent::OnBeforeWait(void*) { return 0; }
int TKEvent::OnAfterWait(void*) { return 0; }
int TKEvent::OnWaitDone(void*) { return 0; }
