/*
 * Passes int messages between threads in first-in, first-out order. A put takes a free slot,
 * writes the ring under the mutex and posts a filled slot; a get mirrors this and posts the free
 * slot back.
 */
#include "tk/tk_messagequeue.h"

int tk_messagequeue_create(tk_messagequeue_t* q) {
    if (q == nullptr) return TK_FAILED;
    q->put = 0;
    q->get = 0;
    if (tk_mutex_create(&q->mutex) != TK_OK) return TK_FAILED;
    if (tk_semaphore_create(&q->freeSlots, TK_MESSAGEQUEUE_SIZE) != TK_OK) {
        tk_mutex_destroy(&q->mutex);
        return TK_FAILED;
    }
    if (tk_semaphore_create(&q->filledSlots, 0) != TK_OK) {
        tk_semaphore_destroy(&q->freeSlots);
        tk_mutex_destroy(&q->mutex);
        return TK_FAILED;
    }
    return TK_OK;
}

// No thread may still be in a put or get, since the objects they wait on are deleted here.
int tk_messagequeue_destroy(tk_messagequeue_t* q) {
    if (q == nullptr) return TK_FAILED;
    int r = TK_OK;
    if (tk_semaphore_destroy(&q->filledSlots) != TK_OK) r = TK_FAILED;
    if (tk_semaphore_destroy(&q->freeSlots) != TK_OK) r = TK_FAILED;
    if (tk_mutex_destroy(&q->mutex) != TK_OK) r = TK_FAILED;
    return r;
}

int tk_messagequeue_put(tk_messagequeue_t* q, int value) {
    if (q == nullptr) return TK_FAILED;
    // Waited for before the mutex is taken: a producer blocked on a full ring with the mutex held
    // would shut out the consumer that has to free a slot.
    if (tk_semaphore_wait(q->freeSlots) != TK_OK) return TK_FAILED;
    if (tk_semaphore_wait(q->mutex) != TK_OK) return TK_FAILED;
    q->ring[q->put] = value;
    // Index 255 is followed by 0. Equal indices mean empty or full; the semaphore counts tell
    // which.
    q->put = (q->put + 1) % TK_MESSAGEQUEUE_SIZE;
    tk_mutex_unlock(q->mutex);
    return tk_semaphore_post(q->filledSlots);
}

namespace {

// Takes the message at the get index once a filled slot has been counted.
int TakeMessage(tk_messagequeue_t* q, int* value) {
    if (tk_semaphore_wait(q->mutex) != TK_OK) return TK_FAILED;
    if (value) *value = q->ring[q->get];
    q->get = (q->get + 1) % TK_MESSAGEQUEUE_SIZE;
    tk_mutex_unlock(q->mutex);
    // Posted after the read, as a producer may then overwrite the slot.
    return tk_semaphore_post(q->freeSlots);
}

} // namespace

int tk_messagequeue_get(tk_messagequeue_t* q, int* value) {
    if (q == nullptr) return TK_FAILED;
    if (tk_semaphore_wait(q->filledSlots) != TK_OK) return TK_FAILED;
    return TakeMessage(q, value);
}

int tk_messagequeue_timedget(tk_messagequeue_t* q, int* value, uint32_t ms) {
    if (q == nullptr) return TK_FAILED;
    if (tk_semaphore_timedwait(q->filledSlots, ms) != TK_OK) return TK_FAILED;
    return TakeMessage(q, value);
}
