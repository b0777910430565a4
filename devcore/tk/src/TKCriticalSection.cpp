/*
 * Wraps one lock body whose form, plain or timed, is fixed at construction.
 */
#include "tk/TKCriticalSection.h"

TKCriticalSection::TKCriticalSection(int timed) : m_timed(timed ? 1 : 0) {
    if (m_timed && tk_criticalsection_create_timeout(&m_body) != TK_OK)
        tk_raise("TKCriticalSection::TKCriticalSection() tk_criticalsection_create_timeout()");
}

TKCriticalSection::~TKCriticalSection() {
    if (m_timed) tk_criticalsection_destroy_timeout(&m_body);
}

int TKCriticalSection::Lock() {
    // The lower layer's timed lock refuses a plain body with 22, so the plain form is locked
    // directly here.
    if (!m_timed) {
        m_body.plain.lock();
        return TK_OK;
    }
    return tk_criticalsection_lock_timeout(&m_body, TK_INFINITE);
}

int TKCriticalSection::TryLock() { return tk_criticalsection_trylock(&m_body); }

int TKCriticalSection::Unlock() { return tk_criticalsection_unlock(&m_body); }
