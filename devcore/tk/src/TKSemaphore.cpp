/*
 * Wraps one semaphore handle; the constructor throws when creation fails, as it does for a
 * negative initial count.
 */
#include "tk/TKSemaphore.h"

TKSemaphore::TKSemaphore(int initial) {
    if (tk_semaphore_create(&m_handle, initial) != TK_OK)
        tk_raise("TKSemaphore::TKSemaphore() tk_semaphore_create()");
}

TKSemaphore::~TKSemaphore() {
    if (tk_semaphore_destroy(&m_handle) != TK_OK)
        tk_report("TKSemaphore::~TKSemaphore() tk_semaphore_destroy()");
}

int TKSemaphore::Post() { return tk_semaphore_post(m_handle); }

int TKSemaphore::Wait() { return tk_semaphore_wait(m_handle); }
