#pragma once
// Recursive locks of the toolkit: a plain one over the platform's critical
// section, and a timed one (entry counter and auto-reset event) for callers
// that need to give up after a while. Any thread may use them; the owner must
// leave as often as it entered.
#include "tk/tk_sync.h"

class TKCriticalSectionIF {
public:
    virtual int Lock() = 0;
    virtual int TryLock() = 0;     // 0 entered, 16 held by another thread
    virtual int Unlock() = 0;      // 0, or 22 when the caller does not hold it
    virtual ~TKCriticalSectionIF() = default;
};

class TKCriticalSection : public TKCriticalSectionIF {
public:
    // timed 0: plain; 1: timed. Throws std::logic_error when the timed form's
    // event cannot be created.
    explicit TKCriticalSection(int timed = 0);
    ~TKCriticalSection() override;
    TKCriticalSection(const TKCriticalSection&) = delete;
    TKCriticalSection& operator=(const TKCriticalSection&) = delete;

    int Lock() override;
    int TryLock() override;
    int Unlock() override;

private:
    int m_timed;
    tk_criticalsection_t m_body;
};
