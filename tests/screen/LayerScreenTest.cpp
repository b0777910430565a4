// The window layer's windows on a real X screen: where they appear and
// what they show (against the layer's own picture), and a person's mouse
// and keys through XTest reaching them.
#include "screen/XScreen.h"

#include "base/Interaction.h"
#include "base/Thread.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/Menu.h"
#include "ui/Raster.h"
#include "ui/Screen.h"
#include "ui/System.h"
#include "ui/Gdi.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pfui;
using screentest::DifferentPixels;
using screentest::WaitUntil;

class LayerScreen : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(ShowsWindowsOnScreen());
    }
    void TearDown() override {
        for (HWND w : windows_)
            if (IsWindow(w)) DestroyWindow(w);
        ProcessPendingMessages();
    }

    HWND TopLevel(const char* className, const char* title, RECT r, uint32_t style = WS_CAPTION | WS_SYSMENU) {
        HWND w = CreateWindowEx(0, className, title, WS_POPUP | style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, 0);
        windows_.push_back(w);
        return w;
    }

    // The loop of this thread runs while the test waits.
    bool Until(const std::function<bool()>& done) { return WaitUntil(done, [] { ProcessPendingMessages(); }); }

    // The screen shows the window as the layer drew it, at its place.
    bool OnScreen(HWND w) {
        Picture layer;
        RECT r{};
        if (!RenderWindow(w, &layer) || !GetWindowRect(w, &r)) return false;
        return DifferentPixels(layer, person_->Grab(r)) == 0;
    }

    static POINT Centre(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // The middle of the window's close box, found as the layer finds it.
    static bool CloseBox(HWND w, POINT* at) {
        RECT r{};
        GetWindowRect(w, &r);
        for (int32_t y = r.top; y < r.top + 40; ++y)
            for (int32_t x = r.right - 1; x > r.right - 60; --x)
                if (SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                    int32_t right = x, bottom = y;
                    while (SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(x, bottom + 1)) == HTCLOSE) ++bottom;
                    int32_t left = x;
                    while (SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTCLOSE) --left;
                    *at = POINT{(left + right) / 2, (y + bottom) / 2};
                    return true;
                }
        return false;
    }

    std::vector<HWND> windows_;
};

// Maximised without a window manager, a window fills the screen it is on
// (1600 x 1000 here), with its frame whole on it.
TEST_F(LayerScreen, AMaximisedWindowFillsTheScreen) {
    HWND w = TopLevel(WC_DIALOG, "Maximised", RECT{100, 80, 500, 380},
                      WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME);
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(w); }));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1000);
    ShowWindow(w, SW_MAXIMIZE);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1600);
    EXPECT_EQ(r.bottom, 1000);
    EXPECT_TRUE(Until([&] { return OnScreen(w); })) << "the maximised window is not on the screen as drawn";
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 400);
}

// The release of a drag on the window's own border may never reach the
// layer as input (let go before the layer's loop began, or lost by the
// desktop's events): the loop still ends, the window sized to where the
// pointer was let go, and the mouse is free again. The desktop here drops
// every release; a press and its release at one instant start the loop
// with the button already up.
TEST_F(LayerScreen, TheBordersSizingLoopEndsWhenTheReleaseNeverComes) {
    struct Case {
        const char* what;
        int32_t dx, dy;   // the pointer's way from the press to the release
    };
    const Case cases[] = {{"dragged", 120, 90}, {"clicked", 0, 0}};
    BeforeScreenButton([](uint32_t message) { return message != WM_LBUTTONUP; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = TopLevel(WC_DIALOG, "Sized", RECT{100, 80, 500, 380}, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        ASSERT_TRUE(w);
        ShowWindow(w, SW_SHOW);
        ASSERT_TRUE(Until([&] { return OnScreen(w); }));
        const RECT before = [&] {
            RECT r{};
            GetWindowRect(w, &r);
            return r;
        }();
        const POINT corner{before.right - 2, before.bottom - 2};
        if (c.dx || c.dy) person_->Drag(corner, POINT{corner.x + c.dx, corner.y + c.dy});
        else person_->Click(corner);
        // The loop began (the press took the mouse) and ended.
        EXPECT_TRUE(Until([&] {
            RECT r{};
            GetWindowRect(w, &r);
            return GetCapture() == nullptr && r.right - r.left == before.right - before.left + c.dx &&
                   r.bottom - r.top == before.bottom - before.top + c.dy;
        })) << "the sizing loop did not end where the button was let go";
        EXPECT_TRUE(Until([&] { return OnScreen(w); }));
        DestroyWindow(w);
    }
    BeforeScreenButton(nullptr);
}

bool RegisterWindowClass(const char* name, WNDPROC proc);

// Presses on the frame that reached the layer's window.
std::atomic<int> g_framePresses{0};

intptr_t FramePressProc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_NCLBUTTONDOWN) ++g_framePresses;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Under a window manager the caption's drag is the manager's, but a click
// (press and release at one instant) must not leave the manager a move
// that waits for a release long gone: the request is not made, the press
// going to the layer, or it is taken back (_NET_WM_MOVERESIZE_CANCEL).
TEST_F(LayerScreen, UnderAWindowManagerACaptionClickLeavesNoMoveRunning) {
    screentest::FakeWindowManager manager(server_->display());
    ASSERT_TRUE(manager.ok());
    ASSERT_TRUE(RegisterWindowClass("ScreenFramePressWindow", FramePressProc));
    g_framePresses = 0;
    HWND w = TopLevel("ScreenFramePressWindow", "Managed", RECT{200, 150, 600, 450});
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(w); }));
    POINT caption{0, 0};
    for (int32_t y = 150; y < 190 && !caption.y; ++y)
        if (SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(260, y)) == HTCAPTION) caption = POINT{260, y + 4};
    ASSERT_TRUE(caption.y) << "no caption found";
    constexpr long kMove = 8, kCancel = 11;
    // Each click either reaches the layer or goes to the manager (and then
    // is taken back).
    for (int click = 0; click < 3; ++click) {
        const int pressesBefore = g_framePresses.load();
        const size_t requestsBefore = manager.MoveResizeRequests().size();
        person_->Click(caption);
        EXPECT_TRUE(Until([&] {
            const std::vector<long>& r = manager.MoveResizeRequests();
            return g_framePresses.load() > pressesBefore || (r.size() > requestsBefore && r.back() == kCancel);
        })) << "a move was handed to the manager and never taken back";
        // Apart from the layer's own loop (which ends at once), nothing of
        // the click is left.
        EXPECT_TRUE(Until([&] { return GetCapture() == nullptr; }));
    }
    const std::vector<long>& requests = manager.MoveResizeRequests();
    for (size_t i = 0; i < requests.size(); ++i)
        if (requests[i] == kMove) EXPECT_TRUE(i + 1 < requests.size() && requests[i + 1] == kCancel) << "request " << i;
}

// Under a window manager a double click on the caption maximises the
// window and the next restores it, as without one, though the first press
// of each went to the manager as the start of a move (the button is held
// until the manager has the request).
TEST_F(LayerScreen, UnderAWindowManagerADoubleClickOnTheCaptionMaximisesAndRestores) {
    screentest::FakeWindowManager manager(server_->display());
    ASSERT_TRUE(manager.ok());
    WNDCLASS wc{CS_DBLCLKS, DefWindowProc, nullptr, GetSysColorBrush(COLOR_BTNFACE), "ScreenDoubleClickWindow"};
    ASSERT_TRUE(RegisterClass(wc) || GetClassInfo(wc.lpszClassName, &wc));
    HWND w = TopLevel(wc.lpszClassName, "Double click", RECT{200, 150, 600, 450},
                      WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX);
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(w); }));
    constexpr long kMove = 8;
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximise" : "restore");
        RECT r{};
        GetWindowRect(w, &r);
        POINT caption{0, 0};
        for (int32_t y = r.top; y < r.top + 40 && !caption.y; ++y)
            if (SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + 60, y)) == HTCAPTION) caption = POINT{r.left + 60, y + 4};
        ASSERT_TRUE(caption.y) << "no caption found";
        const size_t before = manager.MoveResizeRequests().size();
        person_->Move(caption);
        person_->Button(1, true);
        EXPECT_TRUE(Until([&] {
            const std::vector<long>& requests = manager.MoveResizeRequests();
            return requests.size() > before && requests[before] == kMove;
        })) << "the first press did not go to the manager";
        person_->Button(1, false);
        person_->Click(caption);
        EXPECT_TRUE(Until([&] { return bool(IsZoomed(w)) == maximised; }));
        EXPECT_TRUE(Until([&] { return OnScreen(w); }));
    }
}

// Under a window manager the layer's own maximise is the manager's to know
// (the window's _NET_WM_STATE holds both maximised atoms, and neither once
// restored), and a window the manager maximises is maximised in the layer.
TEST_F(LayerScreen, UnderAWindowManagerTheMaximisedStateIsTheManagersToo) {
    screentest::FakeWindowManager manager(server_->display());
    ASSERT_TRUE(manager.ok());
    HWND w = TopLevel(WC_DIALOG, "Maximised", RECT{200, 150, 600, 450},
                      WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME);
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(w); }));
    auto maximisedState = [&](int expected) {
        const std::vector<std::string> state = manager.StateAt(Centre(w));
        const int held = int(std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_VERT") +
                             std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_HORZ"));
        return held == expected;
    };
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(Until([&] { return maximisedState(2) && OnScreen(w); })) << "the manager was not told of the maximise";
    ShowWindow(w, SW_RESTORE);
    EXPECT_TRUE(Until([&] { return maximisedState(0) && OnScreen(w); })) << "the manager was not told of the restore";
    ASSERT_TRUE(manager.MaximiseAt(Centre(w)));
    EXPECT_TRUE(Until([&] { return IsZoomed(w) && OnScreen(w); })) << "the layer did not follow the manager's maximise";
}

// The desktop library wakes its loop by a message to one of its windows
// over a connection of its own; when the loop has just closed that window
// the server refuses the message. The program goes on, its window still
// on the screen.
TEST_F(LayerScreen, AMessageRefusedForAWindowThatWentLeavesTheProgramRunning) {
    HWND w = TopLevel(WC_DIALOG, "Running", RECT{100, 80, 400, 280});
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(w); }));
    ASSERT_TRUE(person_->SendToGoneWindow());
    SetWindowText(w, "Still running");
    EXPECT_TRUE(Until([&] { return OnScreen(w); })) << "the window is no longer on the screen as drawn";
}

TEST_F(LayerScreen, WindowAppearsAtItsPlaceAndSizeShowingWhatTheLayerDrew) {
    HWND w = TopLevel(WC_DIALOG, "On the screen", RECT{120, 90, 440, 290});
    ASSERT_TRUE(w);
    HWND button = CreateWindowEx(0, WC_BUTTON, "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 90, 26, w, 1);
    ASSERT_TRUE(button);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(w); })) << "the window never appeared as drawn";
    EXPECT_GT(ScreenUpdateCount(w), 0u);
    // Nothing of it beside its rectangle.
    Picture left = person_->Grab(RECT{100, 90, 120, 290});
    Picture layer;
    ASSERT_TRUE(RenderWindow(w, &layer));
    EXPECT_NE(left.pixel(19, 100), layer.pixel(0, 100));

    // A change the layer draws reaches the screen, and so does a move.
    const uint64_t before = ScreenUpdateCount(w);
    SetWindowText(button, "Pressed!");
    ASSERT_TRUE(Until([&] { return ScreenUpdateCount(w) > before && OnScreen(w); }));
    MoveWindow(w, 500, 400, 320, 200, true);
    ASSERT_TRUE(Until([&] { return OnScreen(w); })) << "the window did not follow its move";
    // Where it was, it is no more.
    Picture old = person_->Grab(RECT{120, 90, 440, 290});
    EXPECT_GT(DifferentPixels(old, layer), 0);

    // Moved on the desktop (by its window manager), the window follows.
    ASSERT_TRUE(person_->MoveWindowAt(POINT{510, 410}, POINT{200, 150}));
    EXPECT_TRUE(Until([&] {
        RECT now{};
        GetWindowRect(w, &now);
        return now.left == 200 && now.top == 150;
    })) << "the layer did not hear of the desktop's move";
    EXPECT_TRUE(Until([&] { return OnScreen(w); }));

    // Hidden, it leaves the screen.
    ShowWindow(w, SW_HIDE);
    ASSERT_TRUE(Until([&] { return !OnScreen(w); }));
}

TEST_F(LayerScreen, TypedTextGoesIntoTheEditWithTheFocus) {
    HWND w = TopLevel(WC_DIALOG, "Typing", RECT{100, 100, 420, 260});
    HWND edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 20, 40, 200, 24,
                               w, 10);
    ASSERT_TRUE(w && edit);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(w); }));
    person_->Click(Centre(edit));
    ASSERT_TRUE(Until([&] { return GetFocus() == edit; })) << "the click did not give the edit the focus";
    // Digits and signs, a capital through Shift, characters no key of the
    // keyboard carries (as an input method gives them), an arrow key and
    // the backspace.
    person_->Type("12.5");
    person_->Type("X");
    person_->Type("\xC2\xB5\xD0\x96");   // µЖ
    person_->Tap("BackSpace");
    person_->Tap("Home");
    person_->Type("-");
    const std::string expected = "-12.5X\xC2\xB5";
    EXPECT_TRUE(Until([&] { return GetWindowText(edit) == expected; })) << "the edit holds " << GetWindowText(edit);
    EXPECT_TRUE(Until([&] { return OnScreen(w); })) << "the typed text is not on the screen";
}

bool RegisterWindowClass(const char* name, WNDPROC proc) {
    WNDCLASS wc{0, proc, nullptr, GetSysColorBrush(COLOR_BTNFACE), name};
    return RegisterClass(wc) || GetClassInfo(name, &wc);
}

// A window that opens a popup menu on a right click, as the live window's
// tree does, and keeps what was chosen.
std::atomic<int> g_chosen{-1};

intptr_t MenuWindowProc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_RBUTTONUP) {
        HMENU menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, 101, "&One");
        AppendMenu(menu, MF_STRING | MF_GRAYED, 102, "Two (greyed)");
        AppendMenu(menu, MF_SEPARATOR, 0, "");
        AppendMenu(menu, MF_STRING, 103, "Three\tCtrl+3");
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &pt);
        g_chosen = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, pt.x, pt.y, hwnd);
        DestroyMenu(menu);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND OpenPopup() {
    for (HWND top : GetTopLevelWindows())
        if (GetClassName(top) == "#32768" && IsWindowVisible(top)) return top;
    return nullptr;
}

TEST_F(LayerScreen, PopupMenuOpensWithTheRightButtonAndTheClickedItemIsChosen) {
    ASSERT_TRUE(RegisterWindowClass("ScreenMenuWindow", MenuWindowProc));
    HWND w = TopLevel("ScreenMenuWindow", "Menus", RECT{200, 150, 520, 400});
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(w); }));

    // The person: a right click, then, once the menu is on the screen, a
    // click on the greyed item (nothing happens) and on the last item. The
    // menu runs its own loop on this thread meanwhile.
    g_chosen = -1;
    std::atomic<bool> greyClicked{false};
    std::thread person([&] {
        RECT client{};
        GetWindowRect(w, &client);
        person_->Click(POINT{client.left + 60, client.top + 80}, 3);
        HWND popup = nullptr;
        if (!WaitUntil([&] { return (popup = OpenPopup()) && ScreenUpdateCount(popup) > 0; }, nullptr)) return;
        RECT r{};
        GetWindowRect(popup, &r);
        // Three items of one height and a separator: the greyed item is
        // the second, the last item at the bottom.
        person_->Click(POINT{(r.left + r.right) / 2, r.top + (r.bottom - r.top) * 3 / 8});
        greyClicked = true;
        person_->Click(POINT{(r.left + r.right) / 2, r.bottom - 8});
    });
    const bool chosen = Until([&] { return g_chosen.load() != -1; });
    person.join();
    ASSERT_TRUE(chosen) << "the menu never returned";
    EXPECT_TRUE(greyClicked);
    EXPECT_EQ(g_chosen.load(), 103);
    EXPECT_EQ(OpenPopup(), nullptr);
}

TEST_F(LayerScreen, CloseBoxAndTheDesktopsCloseRequestCloseTheWindow) {
    // Windows whose WM_CLOSE destroys them (the default procedure's).
    ASSERT_TRUE(RegisterWindowClass("ScreenPlainWindow", DefWindowProc));
    HWND drawn = TopLevel("ScreenPlainWindow", "Close box", RECT{100, 100, 400, 260});
    HWND asked = TopLevel("ScreenPlainWindow", "Close request", RECT{500, 100, 800, 260});
    ShowWindow(drawn, SW_SHOW);
    ShowWindow(asked, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(drawn) && OnScreen(asked); }));
    // The caption's close box is the layer's own drawing.
    POINT close{};
    ASSERT_TRUE(CloseBox(drawn, &close));
    person_->Click(close);
    EXPECT_TRUE(Until([&] { return !IsWindow(drawn); })) << "the close box did not close the window";
    ASSERT_TRUE(person_->RequestClose(POINT{650, 180}));
    EXPECT_TRUE(Until([&] { return !IsWindow(asked); })) << "the desktop's close request did not close the window";
}

TEST_F(LayerScreen, MessageBoxIsAWindowThePersonAnswers) {
    ASSERT_TRUE(RegisterWindowClass("ScreenPlainWindow", DefWindowProc));
    HWND owner = TopLevel("ScreenPlainWindow", "Owner", RECT{300, 300, 700, 600});
    ShowWindow(owner, SW_SHOW);
    ASSERT_TRUE(Until([&] { return OnScreen(owner); }));
    pfbase::InteractionCapture capture;   // records; no script answers
    const uint64_t me = pfbase::CurrentThreadId();
    std::thread person([&] {
        HWND box = nullptr;
        auto find = [&] {
            for (HWND top : GetTopLevelWindows())
                if (GetWindowText(top) == "Question" && IsWindowVisible(top)) box = top;
            return box && ScreenUpdateCount(box) > 0;
        };
        // A box that never shows must not hold the test: its loop ends.
        if (!WaitUntil(find, nullptr)) PostThreadMessage(me, WM_QUIT, 0, 0);
        else person_->Click(Centre(GetDlgItem(box, pfbase::kIdNo)));
    });
    const int answer = pfbase::MessageBox(owner, "Keep the changes?", "Question", pfbase::kMbYesNo);
    person.join();
    EXPECT_EQ(answer, pfbase::kIdNo);
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].answer, pfbase::kIdNo);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// A display between the program and the X server whose connections a test
// cuts: past the cut a connection takes nothing more from the program (its
// writes fail with EPIPE) but stays open, so the program's next poll finds
// the connection writable and its next step is the write. Connections made
// after the cut pass as before.
class CuttableDisplay {
public:
    explicit CuttableDisplay(const std::string& server) : server_("/tmp/.X11-unix/X" + server.substr(1)) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // An abstract name, where the X library looks first; gone with the
        // process.
        for (int n = 4000; n < 4100 && display_.empty(); ++n) {
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path + 1, name.data(), name.size());
            // The name's length is the address's: no trailing zeros.
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(listener_, reinterpret_cast<const sockaddr*>(&a), length) == 0) display_ = ":" + std::to_string(n);
        }
        if (display_.empty() || listen(listener_, 4) != 0) display_.clear();
        else thread_ = std::thread([this] { Run(); });
    }
    const std::string& display() const { return display_; }
    // Cuts every connection made so far.
    void Cut() {
        std::lock_guard<std::mutex> g(m_);
        for (Pair& p : pairs_) {
            shutdown(p.client, SHUT_RD);
            p.cut = true;
        }
    }

private:
    struct Pair {
        int client, server;
        bool cut = false;
    };
    // Ends with the process, which the test's statement ends.
    void Run() {
        for (;;) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> g(m_);
                for (const Pair& p : pairs_) {
                    fds.push_back({p.server, POLLIN, 0});
                    fds.push_back({p.cut ? -1 : p.client, POLLIN, 0});
                }
            }
            if (poll(fds.data(), fds.size(), 100) <= 0) continue;
            if (fds[0].revents & POLLIN) Accept();
            std::lock_guard<std::mutex> g(m_);
            for (size_t i = 1; i + 1 < fds.size(); i += 2) {
                Pair& p = pairs_[(i - 1) / 2];
                if (fds[i].revents & (POLLIN | POLLHUP)) Pass(p.server, p.client);
                if (!p.cut && (fds[i + 1].revents & (POLLIN | POLLHUP))) Pass(p.client, p.server);
            }
        }
    }
    void Accept() {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, server_.data(), std::min(server_.size(), sizeof a.sun_path - 1));
        if (connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            close(client);
            close(server);
            return;
        }
        std::lock_guard<std::mutex> g(m_);
        pairs_.push_back(Pair{client, server});
    }
    static void Pass(int from, int to) {
        char buffer[65536];
        const ssize_t n = recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
        for (ssize_t done = 0; n > 0 && done < n;) {
            const ssize_t w = send(to, buffer + done, size_t(n - done), MSG_NOSIGNAL);
            if (w <= 0) return;
            done += w;
        }
    }

    std::string server_, display_;
    int listener_ = -1;
    std::mutex m_;
    std::vector<Pair> pairs_;
    std::thread thread_;
};

// The connection to the display is cut just as the presenter hands a
// window's pixels over: its write fails, which ends the program as a lost
// display does (the handler's status, the message), never by the signal a
// write to a closed connection raises. In a process of its own, on a
// server of its own: the program ends there.
TEST(DisplayLoss, AConnectionCutAsAnUpdateGoesOutEndsTheProgramAsALoss) {
    {
        std::string why;
        if (!screentest::XServer::Start(&why)) GTEST_SKIP() << why;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string why;
            std::unique_ptr<screentest::XServer> server = screentest::XServer::Start(&why);
            if (!server) std::_Exit(3);
            // Left running: the statement ends the process.
            auto* cuttable = new CuttableDisplay(server->display());
            if (cuttable->display().empty()) std::_Exit(5);
            setenv("DISPLAY", cuttable->display().c_str(), 1);
            setenv("WAYLAND_DISPLAY", "", 1);
            setenv("VXC_HEADLESS", "", 1);
            OnDisplayLost([] { return 0; });
            BeforeScreenPush([cuttable] { cuttable->Cut(); });
            RegisterWindowClass("ScreenLostWindow", DefWindowProc);
            HWND w = CreateWindowEx(0, "ScreenLostWindow", "Lost", WS_POPUP | WS_CAPTION, 100, 100, 300, 200,
                                    nullptr, 0);
            ShowWindow(w, SW_SHOW);
            // Ended by the presenter's thread; a loss never heard ends here.
            WaitUntil([] { return false; }, [] { ProcessPendingMessages(); }, 60);
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "was cut; the program ends");
}

// The display a process of its own shows its window on, for what runs at
// its exit.
std::string g_exitDisplay;

// A wake-up the desktop library sent to a window it has just closed is
// refused, and the refusal may come back only while the library ends, on
// the connection it closes last: after it put back the error handler it
// found. The program still ends with its own status.
TEST(DisplayLoss, AWakeUpRefusedAsTheDesktopLibraryEndsLeavesTheExitStatus) {
    {
        std::string why;
        if (!screentest::XServer::Start(&why)) GTEST_SKIP() << why;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string why;
            // Left running: the process ends with it.
            screentest::XServer* server = screentest::XServer::Start(&why).release();
            if (!server) std::_Exit(3);
            g_exitDisplay = server->display();
            setenv("DISPLAY", g_exitDisplay.c_str(), 1);
            setenv("WAYLAND_DISPLAY", "", 1);
            setenv("VXC_HEADLESS", "", 1);
            // Before the presenter's own: runs once the presenter has ended.
            std::atexit([] {
                screentest::XPerson person(g_exitDisplay);
                if (!person.ok()) std::_Exit(5);
                person.SendToGoneWindow();
                std::_Exit(0);
            });
            RegisterWindowClass("ScreenEndingWindow", DefWindowProc);
            HWND w = CreateWindowEx(0, "ScreenEndingWindow", "Ending", WS_POPUP | WS_CAPTION, 100, 100, 300, 200,
                                    nullptr, 0);
            ShowWindow(w, SW_SHOW);
            if (!WaitUntil([w] { return ScreenUpdateCount(w) > 0; }, [] { ProcessPendingMessages(); }, 60))
                std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
