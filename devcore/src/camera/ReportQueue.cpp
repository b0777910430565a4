/*
 * Passes reports from many threads to one taker: each method holds the lock for a single list
 * operation, and TakeFirst copies the head before removing it.
 */
#include "camera/ReportQueue.h"

#include "tk/TKScopedLock.h"

namespace devcore {

void CReportQueue::Append(const UtFrameStatus& report) {
    TKScopedLock g(lock_);
    list_.Append(report);
}

void CReportQueue::Clear() {
    TKScopedLock g(lock_);
    list_.Clear();
}

bool CReportQueue::TakeFirst(UtFrameStatus& report) {
    TKScopedLock g(lock_);
    if (list_.GetCount() <= 0) return false;
    report = list_.GetFirst()->GetItem();
    list_.Remove(0, 1);
    return true;
}

} // namespace devcore
