#pragma once
// A bounded queue of int messages (256 slots). Put and Get may be called
// from any number of threads: a Put blocks while 256 messages wait, a Get
// while none does.
#include "tk/tk_messagequeue.h"

#include <cstdint>

class TKMessageQueue {
public:
    TKMessageQueue();   // throws std::logic_error when the queue cannot be made
    virtual ~TKMessageQueue();
    TKMessageQueue(const TKMessageQueue&) = delete;
    TKMessageQueue& operator=(const TKMessageQueue&) = delete;

    virtual int Put(int value);
    // 1 when no message came within `ms`.
    virtual int Get(int* value, uint32_t ms);
    virtual int Get(int* value);

private:
    tk_messagequeue_t m_queue;
};
