#pragma once
// A message queue served by its own thread, which hands each message to a
// plain handler function. Reserved values: 0x7FFFFFFF (wake, put once before
// the first start), 0x7FFFFFFE (stop); bit 31 marks a synchronous message
// whose sender waits until the handler has returned. Handlers see the value
// with bit 31 cleared and must pass over the two reserved values.
//
// Start and Stop are serialised by the start lock. Only one thread at a time
// may wait in Send: there is one reply semaphore per queue.
#include "base/Sync.h"
#include "tk/TKCriticalSection.h"
#include "tk/TKMessageQueue.h"
#include "tk/TKSemaphore.h"
#include "tk/TKThread.h"

// The handler's result is not used.
typedef int (*TKMessageHandler)(int value, void* context);

constexpr int TK_MESSAGE_WAKE = 0x7FFFFFFF;
constexpr int TK_MESSAGE_STOP = 0x7FFFFFFE;
constexpr uint32_t TK_MESSAGE_SYNC = 0x80000000u;

class TKThreadedMessageQueue : public TKMessageQueue, public TKThread {
public:
    TKThreadedMessageQueue();
    // Stops the thread; one that does not stop in time is waited for, since
    // it still uses this object.
    ~TKThreadedMessageQueue() override;

    // 1 for a null handler (nothing changes). The first call puts the wake
    // message and starts the thread; later calls only replace handler and
    // context. 0, or the failure of the put or of the start.
    int Start(TKMessageHandler handler, void* context);
    // 0, or 1 when the thread did not stop in time.
    int Stop() override;
    // Puts value | bit 31 and waits without limit until the handler has
    // returned. Returns 1.
    virtual int Send(int value);

    using TKMessageQueue::Get;
    // Another thread's get: waits until the serving thread has taken its
    // message; a synchronous message is answered at once.
    int Get(int* value) override;

    // Serves messages until it has handed the stop message to the handler.
    int Run() override;
    int RequestStop() override;

private:
    // The thread is started only with a handler (Start above).
    using TKThread::Start;
    // The base untimed get under the get lock.
    int GetUnderLock(int* message);

    int m_startCount = 0;                       // guarded by m_startLock
    pfbase::CriticalSection m_handlerLock;      // guards handler and context
    TKMessageHandler m_handler = nullptr;
    void* m_context = nullptr;
    TKCriticalSection m_startLock;
    TKCriticalSection m_getLock;                // held by whoever waits for a message
    TKSemaphore m_reply{0};
};
