#pragma once
// Counting semaphore with the maximum count 0x7FFFFFFF; any thread may post
// or wait.
#include "tk/tk_sync.h"

class TKSemaphore {
public:
    // Throws std::logic_error when the semaphore cannot be created.
    explicit TKSemaphore(int initial = 0);
    virtual ~TKSemaphore();
    TKSemaphore(const TKSemaphore&) = delete;
    TKSemaphore& operator=(const TKSemaphore&) = delete;

    int Post();   // 0, or 1 at the maximum count
    int Wait();   // waits without limit; 0 or 1

private:
    tk_handle m_handle = nullptr;
};
