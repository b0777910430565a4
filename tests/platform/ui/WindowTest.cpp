// Windows, messages, the queue, timers, focus, activation and placement.
#include "UiFixture.h"

#include "ui/Menu.h"

#include "base/Clock.h"
#include "base/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace uitest {
namespace {

using WindowTest = UiTest;

// WM_DESTROY goes down the tree and WM_NCDESTROY comes back up it, so for top, child and
// grandchild the record reads t, c, g, g, c, t. A handler for WM_DESTROY can therefore still reach
// its children, while WM_NCDESTROY is the last word of a window whose children are gone.
TEST_F(WindowTest, DestroyTellsParentsBeforeChildrenAndFreesChildrenFirst) {
    std::vector<std::pair<HWND, uint32_t>> order;
    struct Tracker : Window {
        std::vector<std::pair<HWND, uint32_t>>* order;
        intptr_t WindowProc(uint32_t m, uintptr_t w, intptr_t l) override {
            if (m == WM_DESTROY || m == WM_NCDESTROY) order->push_back({handle(), m});
            return DefWindowProc(m, w, l);
        }
    } top, child, grandchild;
    top.order = child.order = grandchild.order = &order;
    ASSERT_TRUE(top.CreateEx(0, WC_DIALOG, "top", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
    ASSERT_TRUE(child.CreateEx(0, WC_STATIC, "child", WS_CHILD, RECT{0, 0, 50, 50}, top, 1));
    ASSERT_TRUE(grandchild.CreateEx(0, WC_STATIC, "grandchild", WS_CHILD, RECT{0, 0, 10, 10}, child, 2));
    // The handles are copied out now because destruction detaches the objects; afterwards `top`
    // itself would give a null handle and the comparisons below would have nothing to name.
    const HWND t = top, c = child, g = grandchild;
    EXPECT_EQ(GetParent(g), c);
    EXPECT_EQ(GetDlgItem(t, 1), c);
    EXPECT_TRUE(IsChild(t, g));

    // Only the top window is destroyed by hand; the other two must go with it.
    ASSERT_TRUE(DestroyWindow(t));
    std::vector<std::pair<HWND, uint32_t>> expected{{t, WM_DESTROY},  {c, WM_DESTROY},  {g, WM_DESTROY},
                                                    {g, WM_NCDESTROY}, {c, WM_NCDESTROY}, {t, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(g));
    EXPECT_EQ(top.handle(), nullptr);   // the objects were detached
    EXPECT_FALSE(DestroyWindow(t));     // a stale handle names nothing
    EXPECT_EQ(SendMessage(t, WM_GETTEXTLENGTH), 0);
}

TEST_F(WindowTest, UnknownClassOrMissingParentCreatesNothing) {
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, 0), nullptr);
    // A WS_CHILD window needs a live parent: neither a null parent nor a handle value that names
    // no window will do.
    EXPECT_EQ(CreateWindowEx(0, WC_STATIC, "", WS_CHILD, 0, 0, 10, 10, nullptr, 0), nullptr);
    EXPECT_EQ(CreateWindowEx(0, WC_STATIC, "", WS_CHILD, 0, 0, 10, 10, reinterpret_cast<HWND>(0x1234), 0), nullptr);
}

TEST_F(WindowTest, CreateRefusedByItsHandlerLeavesNoWindow) {
    Recorder r;
    // Answering -1 to WM_CREATE refuses the window. CreateEx must then report failure, clear the
    // object's handle and leave nothing in the list of top-level windows, which a later TearDown
    // would otherwise walk.
    r.answer = [](uint32_t m, uintptr_t, intptr_t, intptr_t* result) {
        if (m != WM_CREATE) return false;
        *result = -1;
        return true;
    };
    EXPECT_FALSE(r.CreateEx(0, WC_DIALOG, "x", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    EXPECT_EQ(r.handle(), nullptr);
    EXPECT_TRUE(GetTopLevelWindows().empty());
}

TEST_F(WindowTest, PostedMessageArrivesAfterTheSentOne) {
    Recorder r;
    HWND h = MakeFrame(&r);
    r.messages.clear();
    ASSERT_TRUE(PostMessage(h, WM_USER + 1, 1, 0));
    // SendMessage calls the window procedure before it returns, so the second message overtakes
    // the first, which still sits in the queue.
    SendMessage(h, WM_USER + 2, 2, 0);
    ASSERT_EQ(r.count(WM_USER + 2), 1u);
    EXPECT_EQ(r.count(WM_USER + 1), 0u);   // not yet: only a loop delivers it
    ProcessPendingMessages();
    std::vector<uint32_t> seen;
    // Messages below WM_USER are skipped, since the layer may deliver messages of its own during
    // the same pump.
    for (const Message& m : r.messages)
        if (m.message >= WM_USER) seen.push_back(m.message);
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 2, WM_USER + 1}));
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x55), WM_USER, 0, 0));
}

TEST_F(WindowTest, TimerFiresOnlyWhenTheTestClockPassesItsPeriod) {
    // The clock starts at 1000 and the period is 200, so the timer is due at 1200. At 1199 nothing
    // may come, and the one further millisecond must bring it.
    pfbase::ManualClock clock(1000);
    pfbase::ScopedClock useClock(clock);
    Recorder r;
    HWND h = MakeFrame(&r);
    // The queue is emptied first, or a message left from creating the frame could be taken for the
    // timer's by the peeks below.
    ProcessPendingMessages();
    ASSERT_EQ(SetTimer(h, 5, 200), 5u);
    MSG msg;
    clock.advanceMillis(199);
    // The message is read only if the peek succeeded, so `msg` may still be unset here; some other
    // message would not fail the check either.
    EXPECT_FALSE(PeekMessage(&msg, h, PM_REMOVE) && msg.message == WM_TIMER);
    clock.advanceMillis(1);
    ASSERT_TRUE(PeekMessage(&msg, h, PM_REMOVE));
    EXPECT_EQ(msg.message, uint32_t(WM_TIMER));
    EXPECT_EQ(msg.wParam, 5u);
    // Once fired it waits a whole period again, overdue or not.
    clock.advanceMillis(150);
    // The timer fired at 1200 and is next due at 1400: 1350 is too early, and the following 50
    // milliseconds reach it.
    EXPECT_FALSE(PeekMessage(&msg, h, PM_REMOVE));
    clock.advanceMillis(50);
    EXPECT_TRUE(PeekMessage(&msg, h, PM_REMOVE));
    EXPECT_TRUE(KillTimer(h, 5));
    // Five periods pass after the kill without a message, and killing the same id again reports
    // that there is no such timer.
    clock.advanceMillis(1000);
    EXPECT_FALSE(PeekMessage(&msg, h, PM_REMOVE));
    EXPECT_FALSE(KillTimer(h, 5));
}

TEST_F(WindowTest, HeadlessLoopEndsWhenNothingCanCome) {
    Recorder r;
    MakeFrame(&r);
    ProcessPendingMessages();
    MSG msg{};
    // With no message, timer or input source left, GetMessage returns false instead of blocking
    // for good. The WM_NULL in `msg` tells this end from a real quit.
    EXPECT_FALSE(GetMessage(&msg));
    EXPECT_EQ(msg.message, uint32_t(WM_NULL));

    // A timer on a clock only the test moves: the loop still ends, unless
    // the driver moves the clock while the loop is idle.
    pfbase::ManualClock clock(0);
    pfbase::ScopedClock useClock(clock);
    SetTimer(r, 1, 500);
    EXPECT_FALSE(GetMessage(&msg));
    TestDriver driver;
    // With the driver's help the idle loop goes forward to the timer. The clock reads 500
    // afterwards, the moment the timer was due, and not 1000.
    driver.advanceClockWhenIdle(&clock, 1000);
    ASSERT_TRUE(GetMessage(&msg));
    EXPECT_EQ(msg.message, uint32_t(WM_TIMER));
    EXPECT_EQ(clock.monotonicMillis(), 500);
}

TEST_F(WindowTest, QuitEndsTheLoopWithItsCode) {
    // The quit is posted before any loop runs, so it has to be kept until RunMessageLoop picks it
    // up.
    PostQuitMessage(7);
    EXPECT_EQ(RunMessageLoop(), 7);
}

// Another thread ends this thread's loop as its own PostQuitMessage would
// (a data source ends its window's thread so, whatever loop runs there).
TEST_F(WindowTest, QuitPostedFromAnotherThreadEndsTheLoopWithItsCode) {
    Recorder frame;
    // A loop that gave up on the quit ends by this window's answer instead
    // of hanging.
    frame.answer = [](uint32_t message, uintptr_t, intptr_t, intptr_t*) {
        // The fallback quits with -1, which cannot be mistaken for the 9 sent by the other thread;
        // a lost quit shows up as a wrong code.
        if (message == WM_APP) PostQuitMessage(-1);
        return message == WM_APP;
    };
    HWND h = MakeFrame(&frame);
    // The id is taken here, on the thread that will run the loop; inside the lambda the same call
    // would name the worker.
    const uint64_t me = pfbase::CurrentThreadId();
    ScopedInputSource waiting;   // the loop waits rather than ending idle
    std::mutex lock;
    std::condition_variable wake;
    bool ended = false;
    std::thread other([&] {
        EXPECT_TRUE(PostThreadMessage(me, WM_QUIT, 9, 0));
        std::unique_lock<std::mutex> hold(lock);
        // wait_for with a predicate returns false only if 60 seconds pass and `ended` is still
        // unset. Only then is the rescue message posted, so a normal run never sees WM_APP.
        if (!wake.wait_for(hold, std::chrono::seconds(60), [&] { return ended; })) PostMessage(h, WM_APP, 0, 0);
    });
    const int code = RunMessageLoop();
    {
        // The flag changes under the mutex the worker waits with. Without it the worker could test
        // the flag, miss the notification and sleep on until its timeout.
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
    }
    wake.notify_all();
    // The worker uses the mutex, the condition and the flag by reference, so it must finish before
    // these locals go away.
    other.join();
    EXPECT_EQ(code, 9);
    EXPECT_EQ(frame.count(WM_APP), 0u);
}

TEST_F(WindowTest, PreTranslationTakesAKeyBeforeTheFocusedControl) {
    struct Frame : Recorder {
        int taken = 0;
        // The pump offers a message to the frame before dispatching it, even when the message is
        // addressed to a child. Returning true consumes it: F3 is counted here and never reaches
        // the edit, while F4 gets false and goes on to it.
        bool PreTranslateMessage(MSG* msg) override {
            if (msg->message == WM_KEYDOWN && msg->wParam == VK_F3) {
                ++taken;
                return true;
            }
            return false;
        }
    } frame;
    HWND h = MakeFrame(&frame);
    Recorder edit;
    ASSERT_TRUE(edit.CreateEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 100, 30}, h, 10));
    SetFocus(edit);
    TestDriver driver;
    driver.key(VK_F3);
    driver.key(VK_F4);
    // Pumps until PumpMessage has nothing more to handle, which covers both keys.
    while (PumpMessage()) {
    }
    EXPECT_EQ(frame.taken, 1);
    auto keys = edit.only(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, uintptr_t(VK_F4));
}

// Alt+F4 closes the window the keyboard is in (its WM_CLOSE, which a
// dialog turns into Cancel), whichever control of it has the focus:
// without a window manager the key reaches the layer.
class WindowAltF4 : public UiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowAltF4, ClosesTheTopLevelWindowOfTheFocusedControl) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND focused = h;
    // The parameter is the class of the control to focus, or "frame" for the top-level window
    // itself. It is wrapped in a std::string because comparing two `const char*` would compare
    // addresses.
    if (std::string(GetParam()) != "frame") {
        // The control sits two levels down, inside a static, so closing its immediate parent would
        // not be enough: the key has to find the top-level window.
        HWND group = MakeChild(h, WC_STATIC, "", WS_CHILD, RECT{5, 5, 290, 190}, 5);
        focused = MakeChild(group, GetParam(), "x", WS_TABSTOP, RECT{10, 10, 120, 40}, 10);
    }
    ASSERT_TRUE(focused);
    SetFocus(focused);
    ASSERT_EQ(GetFocus(), focused);
    TestDriver driver;
    // F4 goes first without Alt to show that the modifier matters; the count must still be 0
    // before the second key makes it 1.
    driver.key(VK_F4);
    driver.run();
    EXPECT_EQ(frame.count(WM_CLOSE), 0u) << "F4 alone closed the window";
    driver.key(VK_F4, TestDriver::kAlt);
    driver.run();
    EXPECT_EQ(frame.count(WM_CLOSE), 1u);
}

INSTANTIATE_TEST_SUITE_P(Focus, WindowAltF4, ::testing::Values("frame", WC_EDIT, WC_BUTTON, TRACKBAR_CLASS));

// A sizable window is moved by its caption and sized by its border, its
// corners and its status bar's grip, in the layer's own loop (as on a
// desktop without a window manager); the client follows every size.
struct FrameDrag {
    const char* what;
    POINT from;    // in the window, from its top-left corner
    POINT by;
    RECT expected;   // the window afterwards
    POINT smallest{0, 0};   // the window's answer to WM_GETMINMAXINFO; none when 0
};

class WindowFrameDrag : public UiTest, public ::testing::WithParamInterface<FrameDrag> {};

TEST_P(WindowFrameDrag, MovesOrSizesTheWindow) {
    const FrameDrag& d = GetParam();
    Recorder frame;
    // A table row with `smallest` at 0 leaves WM_GETMINMAXINFO to the default handling, so the
    // layer's own limits apply; the other rows put their size into the structure that lParam
    // points to.
    frame.answer = [&d](uint32_t message, uintptr_t, intptr_t lParam, intptr_t* result) {
        if (message != WM_GETMINMAXINFO || d.smallest.x == 0) return false;
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = d.smallest;
        *result = 0;
        return true;
    };
    ASSERT_TRUE(frame.CreateEx(0, WC_DIALOG, "Sizable", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE,
                               RECT{100, 100, 500, 400}, nullptr, 0));
    MakeChild(frame.handle(), STATUSCLASSNAME, "", SBARS_SIZEGRIP, RECT{0, 0, 0, 0}, 512);
    // The bar is created with an empty rectangle and takes its place along the bottom edge when it
    // gets WM_SIZE, so this must come before the drag that aims at its grip.
    SendMessage(GetDlgItem(frame.handle(), 512), WM_SIZE, 0, 0);
    // The window starts at (100, 100), so a table point such as (398, 150) becomes (498, 250) on
    // the screen.
    const POINT start{100 + d.from.x, 100 + d.from.y};
    TestDriver driver;
    // The drag passes through the halfway point, so the window is also moved or sized on the way
    // and not only at the end.
    driver.drag({start, POINT{start.x + d.by.x / 2, start.y + d.by.y / 2}, POINT{start.x + d.by.x, start.y + d.by.y}});
    driver.run();
    RECT r{};
    GetWindowRect(frame.handle(), &r);
    EXPECT_EQ(r, d.expected) << d.what;
    RECT client{};
    GetClientRect(frame.handle(), &client);
    // The client is 8 pixels narrower than the window: 400 wide gives 392, and after the right
    // border is pulled out by 60, 460 gives 452.
    EXPECT_EQ(client.right, Width(d.expected) - 8) << d.what;
    EXPECT_GT(frame.count(WM_SIZE) + frame.count(WM_MOVE), 0u) << d.what;
}

// googletest finds this overload by the argument's type and prints the row's description for the
// parameter instead of its raw bytes.
void PrintTo(const FrameDrag& d, std::ostream* os) { *os << d.what; }

// The window starts as 400 by 300. Dragging the corner by (-390, -290) would leave 10 by 10, but
// the layer stops at 160 by 100, or at 300 by 250 if the window asks for that. In the last row the
// left edge would go from 100 to 450; the right edge stays at 500 and the width may not fall below
// 300, so the left edge stops at 200. The caption row moves all four edges and keeps the size.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowFrameDrag,
    ::testing::Values(FrameDrag{"the caption", POINT{100, 10}, POINT{30, 20}, RECT{130, 120, 530, 420}},
                      FrameDrag{"the right border", POINT{398, 150}, POINT{60, 0}, RECT{100, 100, 560, 400}},
                      FrameDrag{"the left border", POINT{1, 150}, POINT{-40, 0}, RECT{60, 100, 500, 400}},
                      FrameDrag{"the bottom border", POINT{200, 298}, POINT{0, 50}, RECT{100, 100, 500, 450}},
                      FrameDrag{"the bottom-right corner", POINT{398, 298}, POINT{20, 30}, RECT{100, 100, 520, 430}},
                      FrameDrag{"the status bar's grip", POINT{388, 288}, POINT{-50, -40}, RECT{100, 100, 450, 360}},
                      FrameDrag{"never below the smallest size", POINT{398, 298}, POINT{-390, -290},
                                RECT{100, 100, 260, 200}},
                      FrameDrag{"never below the window's own smallest size", POINT{398, 298}, POINT{-390, -290},
                                RECT{100, 100, 400, 350}, POINT{300, 250}},
                      FrameDrag{"from the left, the window's smallest size", POINT{1, 150}, POINT{350, 0},
                                RECT{200, 100, 500, 400}, POINT{300, 250}}));

TEST_F(WindowTest, ClickActivatesTheWindowUnderItAndFocusFollows) {
    Recorder first, second;
    HWND a = MakeFrame(&first, 200, 100);
    RECT r2{400, 400, 600, 500};
    ASSERT_TRUE(second.CreateEx(0, WC_DIALOG, "Second", WS_POPUP | WS_CAPTION | WS_VISIBLE, r2, nullptr, 0));
    HWND b = second;
    // Creating the windows has already activated them in turn. Activation is set to `a` and the
    // records are cleared, so that entry 0 below belongs to the click.
    SetActiveWindow(a);
    first.messages.clear();
    second.messages.clear();
    TestDriver driver;
    driver.clickWindow(b);
    driver.run();
    EXPECT_EQ(GetActiveWindow(), b);
    auto act = second.only(WM_ACTIVATE);
    ASSERT_FALSE(act.empty());
    // The low word of wParam says how the window was activated and lParam names the window on the
    // other side of the change, here the one that lost it.
    EXPECT_EQ(LOWORD(act[0].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(act[0].lParam), a);
    auto deact = first.only(WM_ACTIVATE);
    ASSERT_FALSE(deact.empty());
    EXPECT_EQ(LOWORD(deact[0].wParam), WA_INACTIVE);
    // The second window has no controls, so the focus lands on the window itself.
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(WindowTest, MaximisedPlacementKeepsTheNormalRectangle) {
    // The screen size is fixed first, because the maximised rectangle is compared with exactly
    // this size.
    SetScreenSize(1024, 768);
    Recorder r;
    RECT normal{100, 100, 740, 580};
    ASSERT_TRUE(r.CreateEx(0, WC_DIALOG, "Live", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX, normal,
                           nullptr, 0));
    // The window was created without WS_VISIBLE; applying the placement both shows and maximises
    // it. `normal` travels along as the rectangle to return to.
    WINDOWPLACEMENT wp{sizeof wp, 0, SW_MAXIMIZE, {}, {}, normal};
    ASSERT_TRUE(SetWindowPlacement(r, &wp));
    EXPECT_TRUE(IsZoomed(r));
    EXPECT_TRUE(IsWindowVisible(r));
    RECT w;
    GetWindowRect(r, &w);
    EXPECT_EQ(w, (RECT{0, 0, 1024, 768}));
    auto sizes = r.only(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    // Only the last WM_SIZE is looked at, since creation may have sent others before it.
    EXPECT_EQ(sizes.back().wParam, uintptr_t(SIZE_MAXIMIZED));
    WINDOWPLACEMENT got{};
    ASSERT_TRUE(GetWindowPlacement(r, &got));
    EXPECT_EQ(got.showCmd, uint32_t(SW_SHOWMAXIMIZED));
    // The placement reports the normal rectangle and not the current one, which is the full screen
    // at this point.
    EXPECT_EQ(got.rcNormalPosition, normal);
    ShowWindow(r, SW_SHOWNORMAL);
    GetWindowRect(r, &w);
    EXPECT_EQ(w, normal);
    EXPECT_FALSE(IsZoomed(r));
}

TEST_F(WindowTest, SystemMenuKeepsAddedItemsAndTheirCommandsArrive) {
    Recorder r;
    HWND h = MakeFrame(&r);
    HMENU menu = GetSystemMenu(h, false);
    ASSERT_NE(menu, nullptr);
    // The number of standard items is measured rather than written down, so the test holds
    // whatever the layer puts in its system menu.
    const int standard = GetMenuItemCount(menu);
    ASSERT_TRUE(AppendMenu(menu, MF_SEPARATOR, 0, ""));
    ASSERT_TRUE(AppendMenu(menu, MF_STRING, 32928, "Reset window position"));
    // Asking again must give the same menu; a fresh copy would lose the two items just added.
    EXPECT_EQ(GetSystemMenu(h, false), menu);
    EXPECT_EQ(GetMenuItemCount(menu), standard + 2);
    // Positions count from 0: the separator is at `standard` and the added command right after it.
    EXPECT_EQ(GetMenuItemID(menu, standard + 1), 32928);
    std::string text;
    ASSERT_TRUE(GetMenuString(menu, 32928, &text, MF_BYCOMMAND));
    EXPECT_EQ(text, "Reset window position");
    // 32928 is 0x80A0. Its low four bits are clear, as they should be for a system command,
    // because the system uses those bits itself.
    PostMessage(h, WM_SYSCOMMAND, 32928, 0);
    ProcessPendingMessages();
    auto cmds = r.only(WM_SYSCOMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].wParam, 32928u);
    // Passing true throws the window's changed menu away and returns null. The old handle is dead
    // from then on, and the next request builds a menu with only the standard items.
    EXPECT_EQ(GetSystemMenu(h, true), nullptr);
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(h, false)), standard);
}

TEST_F(WindowTest, CloseBoxClosesThroughTheSystemCommand) {
    Recorder r;
    HWND h = MakeFrame(&r);
    TestDriver driver;
    ASSERT_TRUE(driver.clickCloseBox(h));
    driver.run();
    ASSERT_EQ(r.count(WM_SYSCOMMAND), 1u);
    // The low four bits of a system command belong to the system, so they are masked off before
    // the comparison.
    EXPECT_EQ(r.only(WM_SYSCOMMAND)[0].wParam & 0xFFF0, uintptr_t(SC_CLOSE));
    // A dialog turns the close into the Cancel command and stays.
    ASSERT_EQ(r.count(WM_COMMAND), 1u);
    EXPECT_EQ(LOWORD(r.only(WM_COMMAND)[0].wParam), IDCANCEL);
    EXPECT_TRUE(IsWindow(h));
}

TEST_F(WindowTest, ParentColoursItsStaticThroughTheControlColourMessage) {
    // The handler returns the bare handle, so the brush has to outlive the rendering; the owner is
    // declared before the frame and frees it at the end of the test.
    GdiObject<HBRUSH> red(CreateSolidBrush(RGB(255, 0, 0)));
    Recorder frame;
    frame.answer = [&](uint32_t m, uintptr_t wParam, intptr_t, intptr_t* result) {
        if (m != WM_CTLCOLORSTATIC) return false;
        // The background colour applies behind the text, while the returned brush fills the
        // control's surface.
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
        *result = reinterpret_cast<intptr_t>(red.get());
        return true;
    };
    HWND h = MakeFrame(&frame);
    HWND label = MakeChild(h, WC_STATIC, "", SS_LEFT, RECT{10, 10, 60, 30}, 5);
    Picture p;
    ASSERT_TRUE(RenderWindow(label, &p));
    // One pixel near the top left and the very last one show that the brush covers the whole
    // label.
    EXPECT_EQ(p.colour(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(p.colour(p.width - 1, p.height - 1), RGB(255, 0, 0));
}

TEST_F(WindowTest, SubclassingObjectSeesTheControlsMessagesFirst) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND button = MakeChild(h, WC_BUTTON, "Push", BS_PUSHBUTTON, RECT{10, 10, 80, 35}, 42);
    Recorder sub;
    // The object attaches to a button that already exists, found by its id in the parent, and from
    // here on messages pass through `sub` before the button's own procedure.
    ASSERT_TRUE(sub.SubclassDlgItem(42, h));
    EXPECT_EQ(Window::FromHandle(button), &sub);
    TestDriver driver;
    driver.clickControl(h, 42);
    driver.run();
    EXPECT_EQ(sub.count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(sub.count(WM_LBUTTONUP), 1u);
    // The button still did its work below the object.
    bool clicked = false;
    // The parent may get other notifications too, so each WM_COMMAND is checked for the control id
    // in the low word and the click code in the high word.
    for (const Message& m : frame.only(WM_COMMAND))
        clicked |= LOWORD(m.wParam) == 42 && HIWORD(m.wParam) == BN_CLICKED;
    EXPECT_TRUE(clicked);
    // Detach hands back the handle and ends the link between object and window, after which the
    // lookup by handle finds no object.
    EXPECT_EQ(sub.Detach(), button);
    EXPECT_EQ(Window::FromHandle(button), nullptr);
}

TEST_F(WindowTest, SendFromAnotherThreadRunsOnTheOwnerThread) {
    Recorder r;
    HWND h = MakeFrame(&r);
    const uint64_t owner = pfbase::CurrentThreadId();
    std::atomic<uint64_t> ranOn{0};
    // The handler notes the thread it runs on and returns twice its wParam, so 21 must come back
    // to the worker as 42.
    r.answer = [&](uint32_t m, uintptr_t w, intptr_t, intptr_t* result) {
        if (m != WM_USER + 9) return false;
        ranOn = pfbase::CurrentThreadId();
        *result = intptr_t(w) * 2;
        return true;
    };
    std::atomic<intptr_t> answer{0};
    std::atomic<bool> posted{false};
    // Keeps GetMessage waiting while the queue is empty; without it the loop could end before the
    // worker has sent anything.
    ScopedInputSource waitForWorker;
    std::thread worker([&] {
        // This blocks the worker until the owner thread has handled the message, which it does
        // while pumping below. The post comes after it, so the message that ends the loop cannot
        // arrive before the answer.
        answer = SendMessage(h, WM_USER + 9, 21, 0);
        posted = PostMessage(h, WM_USER + 10, 0, 0);
    });
    MSG msg;
    while (GetMessage(&msg)) {
        DispatchMessage(&msg);
        if (msg.message == WM_USER + 10) break;
    }
    // After the join both results are final and can be read.
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(ranOn.load(), owner);
    EXPECT_TRUE(posted.load());
}

TEST_F(WindowTest, FocusMovesWithKillAndSetFocusMessages) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    Recorder one, two;
    ASSERT_TRUE(one.CreateEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, RECT{5, 5, 50, 25}, h, 1));
    ASSERT_TRUE(two.CreateEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, RECT{5, 35, 50, 55}, h, 2));
    SetFocus(one);
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(SetFocus(two), one.handle());
    ASSERT_EQ(one.count(WM_KILLFOCUS), 1u);
    // WM_KILLFOCUS carries the window that gains the focus in wParam.
    EXPECT_EQ(reinterpret_cast<HWND>(one.only(WM_KILLFOCUS)[0].wParam), two.handle());
    ASSERT_EQ(two.count(WM_SETFOCUS), 1u);
    EXPECT_EQ(GetFocus(), two.handle());
    // Hiding the focused control hands the focus to its parent.
    ShowWindow(two, SW_HIDE);
    EXPECT_EQ(GetFocus(), h);
}

TEST_F(WindowTest, FlashRequestsAreRecorded) {
    Recorder r;
    HWND h = MakeFrame(&r);
    FLASHWINFO f{sizeof f, h, FLASHW_TRAY, 999, 500};
    EXPECT_TRUE(FlashWindowEx(&f));
    TestDriver driver;
    auto flashes = driver.flashes();
    // The driver keeps the requests in order, so the last entry is the one just made.
    ASSERT_FALSE(flashes.empty());
    EXPECT_EQ(flashes.back().uCount, 999u);
    // A request for a handle that names no window is refused, even if it only asks to stop.
    FLASHWINFO bad{sizeof bad, reinterpret_cast<HWND>(0x99), FLASHW_STOP, 0, 0};
    EXPECT_FALSE(FlashWindowEx(&bad));
}

} // namespace
} // namespace uitest
