/*
 * Carries records over Unix-domain stream sockets, one connection for each send. Open binds a
 * socket file whose name encodes the title or the class, Serve accepts connections on it, and
 * SendCopyData connects, writes a header with the data and title behind it, then waits for the
 * answer. Open must succeed before Serve runs. Quit may come from another thread and wakes Serve
 * through a pipe, while the descriptors stay open until the destructor, which must not run while
 * Serve does.
 */
#include "msgendpoint/MessageEndpoint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pfmsg {

namespace {

constexpr uint32_t kMagic = 0x50434D57;   // "WMCP"
constexpr size_t kMaxData = 1 << 20;
constexpr size_t kMaxTitle = 256;

// Goes over the socket as raw bytes in host byte order, which suffices because both ends are on
// one machine. The data bytes follow it, then the title bytes without a terminating zero.
struct Header {
    uint32_t magic;
    uint32_t tag;
    uint32_t size;
    uint32_t titleLength;
};

// One send may take fewer bytes than asked, so the loop goes on from where it stopped.
// MSG_NOSIGNAL turns a peer that has gone into a false result instead of a SIGPIPE that would end
// the process.
bool WriteAll(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n) {
        const ssize_t w = ::send(fd, c, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        c += w;
        n -= size_t(w);
    }
    return true;
}

bool ReadAll(int fd, void* p, size_t n) {
    char* c = static_cast<char*>(p);
    while (n) {
        const ssize_t r = ::recv(fd, c, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        c += r;
        n -= size_t(r);
    }
    return true;
}

// Names may not hold a slash; other bytes are kept.
std::string Clean(const std::string& s) {
    std::string out;
    for (char c : s) out += (c == '/' || c == '\0') ? '_' : c;
    return out;
}

// The strict comparison leaves room for the terminating zero. Without this check the strncpy calls
// would cut a long path and address a different name.
bool FitsAddress(const std::string& path) { return path.size() < sizeof(sockaddr_un{}.sun_path); }

} // namespace

std::string RuntimeFolder() {
    if (const char* own = std::getenv("VXC_MSG_FOLDER")) return own;
    std::string base;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR")) base = xdg;
    if (base.empty()) base = "/tmp";
    std::string folder = base + "/vxc-msg-" + std::to_string(getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

std::string EndpointOfTitle(const std::string& title) { return RuntimeFolder() + "/t." + Clean(title); }

std::vector<std::string> EndpointsOfClass(const std::string& className) {
    std::vector<std::string> out;
    const std::string folder = RuntimeFolder();
    // The dot at the end keeps class "Main" from matching an endpoint named "c.MainView.12.0".
    const std::string prefix = "c." + Clean(className) + ".";
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) out.push_back(folder + "/" + e->d_name);
        ::closedir(d);
    }
    return out;
}

MessageEndpoint::~MessageEndpoint() {
    Quit();
    for (int* fd : {&fd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

bool MessageEndpoint::Open(const std::string& className, const std::string& title) {
    // Quit leaves fd_ set, so an endpoint that has opened once cannot be opened again.
    if (fd_ >= 0) return false;
    // Untitled endpoints of one class are told apart by process and number.
    static std::atomic<unsigned> untitled{0};
    const std::string path = title.empty() ? RuntimeFolder() + "/c." + Clean(className) + "." +
                                                 std::to_string(getpid()) + "." + std::to_string(untitled++)
                                           : EndpointOfTitle(title);
    if (!FitsAddress(path)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EADDRINUSE) {
        // A name left by an ended process is taken over; a live one is not.
        if (SendCopyData(path, 0, nullptr, 0, std::string())) {
            ::close(fd);
            return false;
        }
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return false;
        }
    }
    if (::listen(fd, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    // The members are set after the last step that can fail, so a failed Open leaves IsOpen false.
    fd_ = fd;
    path_ = path;
    quit_ = false;
    return true;
}

void MessageEndpoint::Serve(const Handler& handler) {
    while (fd_ >= 0 && !quit_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN) || quit_) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        Header h{};
        CopyData record;
        intptr_t answer = 0;
        // The limits are checked before the buffers are sized, so a bad header cannot cause a huge
        // allocation. A refused record gets no reply: the connection closes and the sender's read
        // fails.
        if (ReadAll(c, &h, sizeof h) && h.magic == kMagic && h.size <= kMaxData && h.titleLength <= kMaxTitle) {
            record.tag = h.tag;
            record.data.resize(h.size);
            record.senderTitle.resize(h.titleLength);
            if ((h.size == 0 || ReadAll(c, record.data.data(), h.size)) &&
                (h.titleLength == 0 || ReadAll(c, &record.senderTitle[0], h.titleLength))) {
                // A probe (tag 0, no data) only asks whether the endpoint lives.
                if ((h.tag != 0 || h.size != 0) && handler) answer = handler(record);
                // Sent as 64 bits whatever the width of intptr_t, so processes of different word
                // size agree on the reply.
                const int64_t reply = answer;
                WriteAll(c, &reply, sizeof reply);
            }
        }
        ::close(c);
    }
}

void MessageEndpoint::Quit() {
    // Set first so that a Serve busy in its handler, or called later, stops at its next check. A
    // handler may call Quit itself; its answer is still sent.
    quit_ = true;
    if (wake_[1] >= 0) {
        const char b = 1;
        (void)!::write(wake_[1], &b, 1);
    }
    // The serving thread may still poll: the descriptors are closed only
    // when no Serve can run, that is by the owner after it has joined it.
    if (!path_.empty()) ::unlink(path_.c_str());
    // Cleared so that the destructor's own Quit does not unlink a name that another endpoint has
    // taken since.
    path_.clear();
}

bool SendCopyData(const std::string& path, uint32_t tag, const void* data, size_t size,
                  const std::string& senderTitle, intptr_t* result) {
    if (path.empty() || !FitsAddress(path) || size > kMaxData || (size && !data)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A title over 256 bytes is cut to what the receiver accepts, whereas oversized data is
    // refused above.
    const std::string title = senderTitle.substr(0, kMaxTitle);
    const Header h{kMagic, tag, uint32_t(size), uint32_t(title.size())};
    ok = ok && WriteAll(fd, &h, sizeof h) && (size == 0 || WriteAll(fd, data, size)) &&
         (title.empty() || WriteAll(fd, title.data(), title.size()));
    int64_t reply = 0;
    // There is no timeout here, so a handler must not send to its own endpoint: the thread that
    // should answer would be the one waiting.
    ok = ok && ReadAll(fd, &reply, sizeof reply);
    ::close(fd);
    if (ok && result) *result = intptr_t(reply);
    return ok;
}

} // namespace pfmsg
