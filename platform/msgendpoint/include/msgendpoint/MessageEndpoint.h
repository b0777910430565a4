#pragma once
// Endpoints that take copy-data records, as hidden windows do: an endpoint
// is registered under a class and a title, is found by its title (or, for an
// untitled one, by its class), and receives blocking sends from the same
// process or from another. Each endpoint is a Unix-domain socket in a
// per-user runtime folder; the thread that calls Serve handles the records
// one at a time and answers each send.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pfmsg {

// One received record: the 32-bit tag, the data and the sender's title.
struct CopyData {
    uint32_t tag;
    std::vector<uint8_t> data;
    std::string senderTitle;
};

class MessageEndpoint {
public:
    using Handler = std::function<intptr_t(const CopyData&)>;

    MessageEndpoint() = default;
    ~MessageEndpoint();
    MessageEndpoint(const MessageEndpoint&) = delete;
    MessageEndpoint& operator=(const MessageEndpoint&) = delete;

    // Registers the endpoint. An empty title makes it findable only by class
    // (per process). false when the socket cannot be made or the title is
    // taken by a live endpoint.
    bool Open(const std::string& className, const std::string& title);
    // Handles records until Quit; returns at once when not open.
    void Serve(const Handler& handler);
    // Ends Serve (from any thread) and removes the endpoint's name.
    void Quit();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    std::atomic<bool> quit_{false};
};

// The endpoint names of a title, or of every untitled endpoint of a class.
std::string EndpointOfTitle(const std::string& title);
std::vector<std::string> EndpointsOfClass(const std::string& className);

// Sends one record to the endpoint `path` and waits until it is handled.
// false when there is no such endpoint; *result gets the handler's answer.
bool SendCopyData(const std::string& path, uint32_t tag, const void* data, size_t size,
                  const std::string& senderTitle, intptr_t* result = nullptr);

// The per-user folder of the endpoints (tests may point it elsewhere).
std::string RuntimeFolder();

} // namespace pfmsg
