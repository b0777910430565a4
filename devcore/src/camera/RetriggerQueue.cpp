/*
 * Holds at most one acquisition request behind the running one. Queue stores it, Take hands it
 * over once together with the kept linearity values, and Cancel merely clears the flag.
 */
#include "camera/RetriggerQueue.h"

#include <cstring>

namespace devcore {

int32_t CRetriggerQueue::Queue(const DvcAcquisParams& acq, const DvcProcessParams& process, DvcImage** images,
                               int32_t count, DvcReportCallback cb, uintptr_t user) {
    CsGuard g(lock_);
    if (pending_) return DVC_START_RUNNING;
    // The flag is set only after everything is stored, so a line list that cannot be kept leaves
    // nothing queued.
    if (request_.acq.Assign(acq) != 0) return DVC_FAILURE;
    request_.process.Assign(process);
    request_.images.assign(images, images + count);
    request_.cb = cb;
    request_.user = user;
    pending_ = true;
    return 0;
}

bool CRetriggerQueue::Take(Request& request, int32_t* linearity) {
    CsGuard g(lock_);
    if (!pending_) return false;
    pending_ = false;
    request = request_;
    std::memcpy(linearity, linearity_, sizeof linearity_);
    return true;
}

void CRetriggerQueue::Cancel() {
    CsGuard g(lock_);
    pending_ = false;
}

void CRetriggerQueue::KeepLinearity(const int32_t* values) {
    CsGuard g(lock_);
    std::memcpy(linearity_, values, sizeof linearity_);
}

} // namespace devcore
