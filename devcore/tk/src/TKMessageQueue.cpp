/*
 * Owns one lower-layer queue; a failed creation throws, a failed destruction is only reported.
 */
#include "tk/TKMessageQueue.h"

TKMessageQueue::TKMessageQueue() {
    if (tk_messagequeue_create(&m_queue) != TK_OK)
        tk_raise("TKMessageQueue::TKMessageQueue() tk_messagequeue_create()");
}

TKMessageQueue::~TKMessageQueue() {
    if (tk_messagequeue_destroy(&m_queue) != TK_OK)
        tk_report("TKMessageQueue::~TKMessageQueue() tk_messagequeue_destroy()");
}

int TKMessageQueue::Put(int value) { return tk_messagequeue_put(&m_queue, value); }

// The limit covers only the wait for a message; the queue's mutex is then taken without limit.
int TKMessageQueue::Get(int* value, uint32_t ms) { return tk_messagequeue_timedget(&m_queue, value, ms); }

int TKMessageQueue::Get(int* value) { return tk_messagequeue_get(&m_queue, value); }
