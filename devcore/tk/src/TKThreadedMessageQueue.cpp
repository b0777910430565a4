#include "tk/TKThreadedMessageQueue.h"

TKThreadedMessageQueue::TKThreadedMessageQueue() = default;

TKThreadedMessageQueue::~TKThreadedMessageQueue() {
    Stop();
    // The members below go first; a thread still in a handler must not
    // outlive them.
    WaitForThreadEnd();
}

int TKThreadedMessageQueue::Start(TKMessageHandler handler, void* context) {
    if (handler == nullptr) return 1;
    TKCriticalSectionIF& lock = m_startLock;
    lock.Lock();
    {
        pfbase::CriticalSection::Guard g(m_handlerLock);
        m_handler = handler;
        m_context = context;
    }
    if (m_startCount == 0) {
        int r = Put(TK_MESSAGE_WAKE);
        if (r == 0) r = TKThread::Start();
        if (r != 0) {
            lock.Unlock();
            return r;
        }
        m_startCount = 1;
    }
    lock.Unlock();
    return 0;
}

int TKThreadedMessageQueue::Stop() {
    TKCriticalSectionIF& lock = m_startLock;
    lock.Lock();
    if (m_startCount != 0) {
        if (TKThread::Stop() != 0) {
            lock.Unlock();
            return 1;
        }
        --m_startCount;
    }
    lock.Unlock();
    return 0;
}

int TKThreadedMessageQueue::Send(int value) {
    Put(static_cast<int>(static_cast<uint32_t>(value) | TK_MESSAGE_SYNC));
    m_reply.Wait();
    return 1;
}

int TKThreadedMessageQueue::GetUnderLock(int* message) {
    TKCriticalSectionIF& lock = m_getLock;
    lock.Lock();
    const int r = TKMessageQueue::Get(message);
    lock.Unlock();
    return r;
}

int TKThreadedMessageQueue::Get(int* value) {
    int message = 0;
    const int r = GetUnderLock(&message);
    if (r != 0) return r;
    if (static_cast<uint32_t>(message) & TK_MESSAGE_SYNC) {
        message = static_cast<int>(static_cast<uint32_t>(message) & ~TK_MESSAGE_SYNC);
        m_reply.Post();
    }
    if (value) *value = message;
    return 0;
}

int TKThreadedMessageQueue::Run() {
    for (;;) {
        int message = 0;
        const int r = GetUnderLock(&message);
        if (r != 0) return r;
        TKMessageHandler handler;
        void* context;
        {
            pfbase::CriticalSection::Guard g(m_handlerLock);
            handler = m_handler;
            context = m_context;
        }
        const bool sync = static_cast<uint32_t>(message) & TK_MESSAGE_SYNC;
        const int value = static_cast<int>(static_cast<uint32_t>(message) & ~TK_MESSAGE_SYNC);
        if (handler) handler(value, context);
        if (sync) m_reply.Post();
        // Serve on until the stop message. A stop request sets the status
        // first and puts its message after it: returning between two
        // messages could let the run loop see the status and end with the
        // stop message still queued, unseen by the handler and waiting in
        // front of the next start's wake message.
        if (message == TK_MESSAGE_STOP) return 0;
    }
}

int TKThreadedMessageQueue::RequestStop() {
    StatusEvent().SetStatus(TK_THREAD_STOP_REQUESTED);
    Put(TK_MESSAGE_STOP);
    return WaitStopped(5000);
}
