#pragma once
// What a bus backend provides behind the driver interface of Vhpd.h: device
// instances to open, the requests on an open handle, and device-change
// registrations. The transport never sees a backend; a program installs one
// (the simulated bus installs itself when it is first used).
//
// Thread rules: every member may be called from any thread. A backend
// completes a request by Complete(), from any thread, once and only once,
// after which it no longer touches the Overlapped or its buffers.
#include "fw1394/Vhpd.h"

#include <memory>
#include <string>
#include <vector>

namespace fw1394 {

// One open handle of a backend.
class BackendHandle : public std::enable_shared_from_this<BackendHandle> {
public:
    virtual ~BackendHandle() = default;

    // Interface path of the instance ("" for one opened by legacy name).
    virtual std::string path() const = 0;
    // Starts a request: kPending when it was queued (Bind() called on it),
    // else its final status after Complete() was called on it.
    virtual Status submit(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                          uint32_t outSize) = 0;
    // Completes `ov` with kCancelled when it is still queued on this handle.
    virtual void cancel(Overlapped& ov) = 0;
    // Completes every request queued on this handle with kCancelled.
    virtual void cancelAll() = 0;
    // The handle is closed: queued requests are cancelled, later ones fail.
    virtual void close() = 0;
    // The owner of `ov` begins to wait for it.
    virtual void beginWait(Overlapped& ov);

protected:
    template <class Request>
    friend class PendingQueue;
    // Marks a request as queued on this handle (call it while queueing).
    void Bind(Overlapped& ov, uint32_t code);
    static uint32_t CodeOf(const Overlapped& ov) { return ov.code_.load(); }
    // Hands the result to the owner; the last touch of `ov`.
    static void Complete(Overlapped& ov, Status st, uint32_t bytes);
};

class Backend {
public:
    virtual ~Backend() = default;

    // kNoMoreItems past the last present instance of the class.
    virtual Status openByClass(const Guid& interfaceClass, int index, std::shared_ptr<BackendHandle>* handle) = 0;
    // The instance of a legacy device name's number; kOpenFailed when none.
    virtual Status openByLegacyIndex(int index, std::shared_ptr<BackendHandle>* handle) = 0;
    virtual std::vector<std::string> presentInterfaces(const Guid& interfaceClass) = 0;
    // As RegisterDeviceChange/UnregisterDeviceChange of Vhpd.h, with the
    // backend's own registration numbers.
    virtual Status registerDeviceChange(const Guid& interfaceClass, DeviceChangeCallback callback,
                                        int* registration) = 0;
    virtual void unregisterDeviceChange(int registration) = 0;
    // As BackendReachesHardware of Vhpd.h.
    virtual bool reachesHardware() const { return false; }
    // As BackendStatusText of Vhpd.h.
    virtual std::string statusText() const { return std::string(); }
};

// Installs the backend behind the driver interface (null removes it).
// Handles a backend gave out stay usable after it was replaced: each keeps
// what it needs alive.
void InstallBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> InstalledBackend();

} // namespace fw1394
