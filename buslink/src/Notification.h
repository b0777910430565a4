#pragma once
// Device notification: a thread that receives the platform's arrival and
// removal events for the camera interface classes and reports them to the
// registered general callbacks with the camera id.
//
// Thread rules: start and stop are called by BusL_Init and BusL_Exit; events
// are posted by the driver on its own thread and handled on ours.
#include "base/Sync.h"
#include "base/Thread.h"

#include <deque>
#include <string>
#include <vector>

namespace buslink {

class BusLinkDispatcher;

class Notification {
public:
    explicit Notification(BusLinkDispatcher& dispatcher);
    ~Notification();

    // Starts the thread unless it runs and waits until it is ready.
    bool start();
    void stop();
    bool started() const;
    uint64_t threadId() const { return thread_.id(); }

    // The handler of one device-change event; `path` empty means no data.
    void onDeviceChange(uint32_t event, const std::string* path);

private:
    struct Message {
        bool close;
        uint32_t event;
        bool hasPath;
        std::string path;
    };
    void run();
    void post(const Message& m);

    BusLinkDispatcher& dispatcher_;
    pfbase::Thread thread_;
    pfbase::Event ready_{false, false};
    pfbase::Event posted_{false, false};
    mutable pfbase::CriticalSection lock_;   // guards the fields below
    std::deque<Message> queue_;
    bool windowOpen_ = false;
    bool started_ = false;
    std::vector<int> registrations_;
};

} // namespace buslink
