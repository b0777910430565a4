#pragma once
// Lower layer of TKMessageQueue: a bounded ring of 256 int messages. The
// mutex guards the ring and both indices; the free-slot semaphore blocks
// producers at 256 waiting messages, the filled-slot one consumers at none.
#include "tk/tk_sync.h"

#include <cstdint>

constexpr int TK_MESSAGEQUEUE_SIZE = 256;

struct tk_messagequeue_t {
    tk_handle mutex = nullptr;
    tk_handle freeSlots = nullptr;     // initial count 256
    tk_handle filledSlots = nullptr;   // initial count 0
    int put = 0;                       // guarded by mutex, modulo 256
    int get = 0;                       // guarded by mutex, modulo 256
    int ring[TK_MESSAGEQUEUE_SIZE] = {};
};

// Mutex, free-slot and filled-slot semaphore, in this order; what was made is
// closed again when a later step fails. 0 or 1.
int tk_messagequeue_create(tk_messagequeue_t* q);
// Closes all three, going on after a failure; 0, or 1 when one failed.
int tk_messagequeue_destroy(tk_messagequeue_t* q);
// Waits without limit for a free slot. 0, or 1 when a wait or release fails.
int tk_messagequeue_put(tk_messagequeue_t* q, int value);
// Waits without limit for a message; a null output drops it. 0 or 1.
int tk_messagequeue_get(tk_messagequeue_t* q, int* value);
// As get, the wait for a message limited to `ms`; 1 when the time runs out.
int tk_messagequeue_timedget(tk_messagequeue_t* q, int* value, uint32_t ms);
