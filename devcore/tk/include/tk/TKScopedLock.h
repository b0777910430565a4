#pragma once
// Holds a critical section for the lifetime of a scope.
#include "tk/TKCriticalSection.h"

class TKScopedLock {
public:
    explicit TKScopedLock(TKCriticalSectionIF& lock) : lock_(lock) { lock_.Lock(); }
    ~TKScopedLock() { lock_.Unlock(); }
    TKScopedLock(const TKScopedLock&) = delete;
    TKScopedLock& operator=(const TKScopedLock&) = delete;

private:
    TKCriticalSectionIF& lock_;
};
