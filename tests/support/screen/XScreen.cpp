/*
 * Runs Xvfb as a child process and drives it over separate X connections, so that the code under
 * test gets its input from a real server. ScreenTest::SetUp is the way in: SharedServer starts one
 * server for the process and points DISPLAY at it, then an XPerson connects to it. Input ends in
 * an XSync, so the server has handled it on return, but the reaction of the window's owner has to
 * be awaited with WaitUntil. FakeWindowManager reads its queued messages only when a test asks it
 * something. Child runs another program and gathers its output in the same waiting loop. Windows
 * are named by a point of the screen, so whichever top-level window is uppermost there is the one
 * acted on.
 */
#include "screen/XScreen.h"

#include "base/Delay.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace screentest {

namespace {

// Walks PATH entry by entry, as the shell does. With "/a:/b" the pieces are 0 to 2 and 3 to 5,
// then start becomes 6, past the size of 5, and the loop ends. An empty entry, which a shell reads
// as the current directory, is passed over.
std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

Display* D(void* d) { return static_cast<Display*>(d); }

// The code points of well-formed UTF-8 (the tests' own texts).
std::vector<char32_t> CodePoints(const std::string& s) {
    // The lead byte gives the length n, and the mask 0x3F >> (n - 1) strips its length bits: 0x1F
    // for two bytes, 0x0F for three, 0x07 for four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    // The bytes are not validated; a sequence cut off at the end of the text only stops early.
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k) cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

} // namespace

// Forks Xvfb and blocks until it reports its display number or ends. `why` is written on failure
// only and must not be null.
std::unique_ptr<XServer> XServer::Start(std::string* why, int depth) {
    // Whatever shows windows on this server (this process, or a program
    // it starts) reaches no session bus where none is set: without an
    // address the desktop library's D-Bus client starts one by forking a
    // helper, and a child forked from a program under the sanitizers can
    // hang in its first allocation (an allocator lock another thread held
    // at the fork), its parent waiting on it for ever. An address that
    // leads nowhere ends that look at once.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus", 0);
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
        *why = "no Xvfb on the PATH (Debian package xvfb; ./scripts/deps installs it)";
        return nullptr;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "no pipe for Xvfb";
        return nullptr;
    }
    // The kernel ties the death signal set in the child to the thread that forks here, so call
    // this from a thread that lives as long as the server is needed.
    const pid_t pid = fork();
    if (pid < 0) {
        *why = "Xvfb could not be started";
        return nullptr;
    }
    if (pid == 0) {
        close(fds[0]);
        // A test process that ends without its destructors (a death test's
        // statement, a crash) takes its server with it: an Xvfb left over
        // would hold the test's pipes open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        // -displayfd: the server picks a free display number and writes it
        // once it accepts connections.
        // Not the window layer's own screen size (1280 x 1024): a window
        // that fills the screen shows whose size it took.
        const std::string screen = "1600x1000x" + std::to_string(depth);
        // Without -noreset the server would reset itself when its last client leaves, and a later
        // test would meet a fresh server in the middle of the run.
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit skips the exit handlers and stream buffers copied
        // from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    // The parent has to give up its write end before it reads: if Xvfb dies without a word, the
    // read below ends only once no writer is left.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // The constructor is private, so make_unique cannot be used. From here on the object owns the
    // process, and the early return below ends and reaps it through the destructor.
    std::unique_ptr<XServer> server(new XServer);
    server->pid_ = pid;
    if (number.empty()) {
        *why = "Xvfb ended before it took connections";
        return nullptr;
    }
    server->display_ = ":" + number;
    return server;
}

XServer::~XServer() { Kill(); }

void XServer::Kill() {
    // Makes a second call harmless, such as the destructor's after an explicit Kill; a pid of -1
    // passed to kill would signal every process the user may reach.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits without a time limit, so the display is gone when this returns and no zombie is left.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

XServer* SharedServer(std::string* why) {
    // Keeps the reason of the one attempt, since a failed start is not tried again and later
    // callers need it too. It is declared before the server because the initialiser writes to it.
    static std::string reason;
    static std::unique_ptr<XServer> server = [] {
        std::unique_ptr<XServer> s = XServer::Start(&reason);
        if (s) {
            // Changes the environment of the whole process, so the first call must come before
            // anything in it opens a display.
            setenv("DISPLAY", s->display().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("VXC_HEADLESS");
        }
        return s;
    }();
    if (!server) *why = reason;
    return server.get();
}

// display_ is set only when both the connection and the XTest extension are there, so ok() answers
// for both. The other methods use the connection unchecked and need ok() to be true.
XPerson::XPerson(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return;
    int event, error, major, minor;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return;
    }
    display_ = d;
}

XPerson::~XPerson() {
    if (display_) XCloseDisplay(D(display_));
}

// XSync rather than XFlush: it waits until the server has worked through the requests. It does not
// wait for other clients to handle the events that result.
void XPerson::Flush() { XSync(D(display_), False); }

void XPerson::Move(pfui::POINT p) {
    // Screen -1 means the one the pointer is on, and the last argument is a delay of 0.
    XTestFakeMotionEvent(D(display_), -1, p.x, p.y, 0);
    Flush();
}

void XPerson::Button(int button, bool down) {
    XTestFakeButtonEvent(D(display_), unsigned(button), down ? True : False, 0);
    Flush();
}

void XPerson::Click(pfui::POINT p, int button) {
    // A faked button event carries no position, so the pointer has to be there first.
    Move(p);
    Button(button, true);
    Button(button, false);
}

void XPerson::Drag(pfui::POINT from, pfui::POINT to) {
    Move(from);
    Button(1, true);
    // Each step is computed from the start point, so rounding does not add up: from 0 to 100 the
    // stops are 12, 25, 37, 50, 62, 75, 87 and 100, the last one exact.
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        Move(pfui::POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    Button(1, false);
}

void XPerson::Key(const std::string& name, bool down) {
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = XKeysymToKeycode(D(display_), sym);
    // An unknown key name, or one on no key of the current layout, gives code 0 and nothing is
    // pressed.
    if (!code) return;
    XTestFakeKeyEvent(D(display_), code, down ? True : False, 0);
    Flush();
}

void XPerson::Tap(const std::string& name) {
    Key(name, true);
    Key(name, false);
}

void XPerson::Type(const std::string& utf8) {
    Display* d = D(display_);
    for (char32_t cp : CodePoints(utf8)) {
        // Keysyms equal the character code for printable ASCII; other characters use the Unicode
        // range, 0x01000000 plus the code point, so U+20AC becomes 0x010020AC.
        const KeySym sym = cp < 0x80 ? KeySym(cp) : KeySym(0x01000000 | cp);
        // ASCII from the keyboard's own keys (with Shift on the second
        // level); anything else from a spare key.
        KeyCode code = cp < 0x80 ? XKeysymToKeycode(d, sym) : 0;
        bool shift = false;
        // For "A" the key found gives "a" on its first level and "A" on its second, so Shift is
        // needed; "a" matches at once. A symbol found on neither level goes to a spare key
        // instead.
        if (code && XkbKeycodeToKeysym(d, code, 0, 0) != sym) {
            shift = XkbKeycodeToKeysym(d, code, 0, 1) == sym;
            if (!shift) code = 0;
        }
        if (!code) {
            // A spare key (one without symbols) of its own carries the
            // character: a key the mapping of gave another character since
            // might be read with the later mapping.
            auto known = spareKeys_.find(uint32_t(cp));
            if (known != spareKeys_.end()) {
                code = KeyCode(known->second);
            } else {
                int low, high, perKey;
                XDisplayKeycodes(d, &low, &high);
                KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &perKey);
                // Searches from the highest key code down for a key with no symbol in any of its
                // perKey columns. The map starts at `low`, hence the (k - low) offset.
                for (int k = high; k >= low && !code; --k) {
                    bool empty = true;
                    for (int j = 0; j < perKey; ++j) empty = empty && map[(k - low) * perKey + j] == NoSymbol;
                    if (empty) code = KeyCode(k);
                }
                XFree(map);
                // With no empty key left the character is left out and typing goes on with the
                // next.
                if (!code) continue;
                // The same symbol on both levels makes the key give it with or without Shift.
                KeySym both[2] = {sym, sym};
                XChangeKeyboardMapping(d, code, 2, both, 1);
                // The new mapping has to be in force before the key is pressed below.
                Flush();
                spareKeys_[uint32_t(cp)] = code;
            }
        }
        const KeyCode shiftCode = XKeysymToKeycode(d, XStringToKeysym("Shift_L"));
        if (shift) XTestFakeKeyEvent(d, shiftCode, True, 0);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
        if (shift) XTestFakeKeyEvent(d, shiftCode, False, 0);
        Flush();
    }
}

pfui::Picture XPerson::Grab(const pfui::RECT& r) {
    pfui::Picture picture;
    Display* d = D(display_);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // An empty or inverted rectangle gives an empty picture. One that reaches beyond the screen is
    // refused by the server, which goes to the process's X error handler.
    if (w <= 0 || h <= 0) return picture;
    XImage* image = XGetImage(d, DefaultRootWindow(d), r.left, r.top, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = w;
    picture.height = h;
    picture.rgb.resize(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* out = &picture.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            // The shifts go with pixels laid out as 0xRRGGBB: 0x112233 gives 0x11, 0x22 and 0x33.
            out[0] = uint8_t((p & image->red_mask) >> 16);
            out[1] = uint8_t((p & image->green_mask) >> 8);
            out[2] = uint8_t(p & image->blue_mask);
        }
    XDestroyImage(image);
    return picture;
}

namespace {

// The top-level window at a point of the screen; 0 for none.
Window WindowAt(Display* d, pfui::POINT p) {
    // Translating from the root to itself leaves the point as it is; the call is made for `child`,
    // the root's direct child under that point.
    Window root = DefaultRootWindow(d), child = 0;
    int x, y;
    if (!XTranslateCoordinates(d, root, root, p.x, p.y, &x, &y, &child)) return 0;
    return child;
}

} // namespace

bool XPerson::MoveWindowAt(pfui::POINT at, pfui::POINT to) {
    Display* d = D(display_);
    const Window w = WindowAt(d, at);
    if (!w) return false;
    // `to` is the new top-left corner, not a distance.
    XMoveWindow(d, w, to.x, to.y);
    Flush();
    return true;
}

bool XPerson::RequestClose(pfui::POINT p) {
    Display* d = D(display_);
    const Window child = WindowAt(d, p);
    if (!child) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = child;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. True means
    // that it was sent; whether the window closes is up to that client.
    const bool sent = XSendEvent(d, child, False, NoEventMask, &ev) != 0;
    Flush();
    return sent;
}

FakeWindowManager::FakeWindowManager(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return;
    display_ = d;
    const Window root = DefaultRootWindow(d);
    // Never mapped, so it is not counted by MappedWindows and not found by WindowAt.
    const Window check = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
    check_ = check;
    const Atom supporting = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // The property must be on both windows and name the check window: clients follow it from the
    // root and believe it only if the window found names itself.
    for (Window w : {root, check})
        XChangeProperty(d, w, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                        1);
    // Requests that clients send to the root with this mask in their event mask are delivered to
    // this connection.
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
}

FakeWindowManager::~FakeWindowManager() {
    Display* d = D(display_);
    if (!d) return;
    // Taken off the root first, so clients that look from now on find no manager.
    XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
    XSync(d, False);
    // The window it announced itself by stays, with its connection, until
    // the process ends: the desktop library, which read it, may still
    // send to it as it shuts down after the test, when a refusal would end
    // the process.
    static std::vector<Display*>* kept = new std::vector<Display*>;
    kept->push_back(d);
}

namespace {

// Empty when the property is missing or of another type. Xlib hands out 32-bit items as longs, the
// size of Atom, which is why the data can be read as an Atom array; at most 64 are fetched.
std::vector<Atom> StateOf(Display* d, Window w) {
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32)
        atoms.assign(reinterpret_cast<const Atom*>(data), reinterpret_cast<const Atom*>(data) + items);
    if (data) XFree(data);
    return atoms;
}

void SetStateOf(Display* d, Window w, const std::vector<Atom>& atoms) {
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

} // namespace

void FakeWindowManager::Hear() {
    Display* d = D(display_);
    if (!d) return;
    // Brings everything the server has sent so far into the queue, so requests made before this
    // call are counted.
    XSync(d, False);
    const Atom moveResize = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    while (XPending(d)) {
        XEvent ev{};
        XNextEvent(d, &ev);
        if (ev.type != ClientMessage) continue;
        if (ev.xclient.message_type == moveResize) requests_.push_back(ev.xclient.data.l[2]);
        if (ev.xclient.message_type != state) continue;
        // 0 remove, 1 add, 2 toggle, for up to two atoms.
        std::vector<Atom> atoms = StateOf(d, ev.xclient.window);
        // Each atom is handled on its own: a toggle of both maximised atoms on a window holding
        // only the vertical one removes that and adds the horizontal one. Adding a held atom or
        // removing an absent one changes nothing, so no duplicates arise.
        for (int i = 1; i <= 2; ++i) {
            const Atom a = Atom(ev.xclient.data.l[i]);
            if (a == None) continue;
            auto it = std::find(atoms.begin(), atoms.end(), a);
            const bool held = it != atoms.end();
            const long action = ev.xclient.data.l[0];
            if (held && (action == 0 || action == 2)) atoms.erase(it);
            if (!held && (action == 1 || action == 2)) atoms.push_back(a);
        }
        // Written back once per message, so the client sees one change for both atoms.
        SetStateOf(d, ev.xclient.window, atoms);
    }
    XSync(d, False);
}

const std::vector<long>& FakeWindowManager::MoveResizeRequests() {
    Hear();
    return requests_;
}

std::vector<std::string> FakeWindowManager::StateAt(pfui::POINT at) {
    Hear();
    std::vector<std::string> names;
    Display* d = D(display_);
    const Window w = d ? WindowAt(d, at) : 0;
    if (!w) return names;
    for (Atom a : StateOf(d, w)) {
        char* name = XGetAtomName(d, a);
        if (name) names.push_back(name);
        if (name) XFree(name);
    }
    return names;
}

bool FakeWindowManager::MaximiseAt(pfui::POINT at) {
    // Pending requests are applied first, or they would later act on top of the state set here.
    Hear();
    Display* d = D(display_);
    const Window w = d ? WindowAt(d, at) : 0;
    if (!w) return false;
    std::vector<Atom> atoms = StateOf(d, w);
    for (const char* name : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}) {
        const Atom a = XInternAtom(d, name, False);
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
    }
    SetStateOf(d, w, atoms);
    XSync(d, False);
    return true;
}

// Creating, destroying and sending on one connection fixes their order, so the window is surely
// gone when the message arrives. Xlib's default error handler ends the process; this returns only
// under a handler that does not.
bool XPerson::SendToGoneWindow() {
    Display* d = D(display_);
    const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, gone);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = gone;
    ev.xclient.message_type = XInternAtom(d, "_SDL_WAKEUP", False);
    ev.xclient.format = 8;
    XSendEvent(d, gone, False, NoEventMask, &ev);
    // The refusal comes back and goes to the process's error handler.
    XSync(d, False);
    return true;
}

int XPerson::MappedWindows() {
    Display* d = D(display_);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    int mapped = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        // Viewable means mapped with all ancestors mapped, which for a child of the root is the
        // same as mapped.
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++mapped;
    }
    if (children) XFree(children);
    return mapped;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    // On an empty argv or a failed pipe or fork, pid_ stays below 1 and started() is false.
    if (argv.empty() || pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
        close(fds[0]);
        // Both streams share one pipe, so output() holds them in the order they were written.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        for (const std::string& e : env) {
            const size_t eq = e.find('=');
            if (eq == std::string::npos) continue;
            // "NAME=" removes the variable and "NAME=x" replaces it; an entry without "=" is
            // ignored.
            if (eq + 1 == e.size()) unsetenv(e.substr(0, eq).c_str());
            else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path. A failure shows as exit status
        // 127 in Wait.
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    // Non-blocking, so output() returns with what is there instead of waiting for the program to
    // write more.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

Child::~Child() {
    // A program still running is killed after one check, and reaped.
    if (pid_ > 0) Wait(0);
    if (fd_ >= 0) close(fd_);
}

const std::string& Child::output() {
    char buffer[4096];
    ssize_t n;
    while (fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0) output_.append(buffer, size_t(n));
    return output_;
}

int Child::Wait(int seconds, const std::function<void()>& step) {
    if (pid_ <= 0) return -1;
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                 [&] {
                                     // Emptied on every round: a program that fills the pipe would
                                     // block in its write and never end.
                                     output();
                                     if (step) step();
                                 },
                                 seconds);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // The pid may be reused once reaped, so it is dropped; Signal then returns false and a second
    // Wait -1.
    pid_ = -1;
    // Fetches what was written after the last round; the pipe keeps it after the program's end.
    output();
    if (!ended) return -1;
    // A program ended by SIGTERM, signal 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Child::Signal(int signal) { return pid_ > 0 && kill(pid_, signal) == 0; }

void Child::CloseOutput() {
    // Keeps what was written so far. After the close, a further write by the program raises
    // SIGPIPE or fails with EPIPE.
    output();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void ScreenTest::SetUp() {
    std::string why;
    server_ = SharedServer(&why);
    // The skip returns from SetUp, so person_ stays null.
    if (!server_) GTEST_SKIP() << "no screen: " << why;
    person_ = std::make_unique<XPerson>(server_->display());
    ASSERT_TRUE(person_->ok()) << "no XTest on " << server_->display();
}

long DifferentPixels(const pfui::Picture& a, const pfui::Picture& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    long n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0) ++n;
    return n;
}

// Each round runs `step`, then `done`, then looks at the clock, so both run at least once even
// with 0 seconds. A condition that holds in the last round still counts.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // A step that never returns (a modal loop waiting for input that never
    // came) would hold the wait past its bound: the guard ends the test run
    // with a message well before the test runner's own timeout.
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(m);
        // With 30 seconds the guard strikes 90 seconds after the start, unless `finished` is set
        // before.
        if (cv.wait_until(lock, end + std::chrono::seconds(60), [&] { return finished; })) return;
        std::fprintf(stderr,
                     "a screen test's wait of %d s was still in its step (the event loop) 60 s after its end: "
                     "a loop inside it waits for something that never comes\n",
                     seconds);
        std::fflush(stderr);
        std::abort();
    });
    bool result = false;
    for (;;) {
        if (step) step();
        if (done()) {
            result = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end) break;
        pfbase::Delay(2);
    }
    {
        std::lock_guard<std::mutex> lock(m);
        // Set under the mutex, or the guard could test it, miss the notification and sleep on to
        // its limit.
        finished = true;
    }
    cv.notify_all();
    // The guard uses locals of this call by reference, so it has to end before they do.
    guard.join();
    return result;
}

} // namespace screentest

// The session bus library the desktop library talks to keeps one buffer
// for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
