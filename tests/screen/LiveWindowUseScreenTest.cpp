// The live window as a person uses it on the screen: real input through
// XTest, each step of a table with what the program and the screen show
// then; and the frames the window puts on the screen beside the frames
// the hardware object received, at the window's first size and maximised.
#include "LiveWindowFixture.h"
#include "../support/SanitizerBuild.h"

#include "base/Delay.h"
#include "simcamera/FrameGate.h"
#include "ui/Gdi.h"
#include "ui/Lists.h"
#include "ui/TestDriver.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {

using namespace screentest;

constexpr int kTree = 22051;
constexpr int kStatusBar = 512;
constexpr int kProgressBar = 22079;   // in the status bar

std::string ItemText(HWND tree, HTREEITEM item) {
    char text[128] = {0};
    TVITEM tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&tv));
    return text;
}

HTREEITEM Next(HWND tree, uint32_t code, HTREEITEM item = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, code, reinterpret_cast<intptr_t>(item)));
}

HTREEITEM RootNamed(HWND tree, const std::string& name) {
    for (HTREEITEM h = Next(tree, TVGN_ROOT); h; h = Next(tree, TVGN_NEXT, h))
        if (ItemText(tree, h) == name) return h;
    return nullptr;
}

bool Expanded(HWND tree, HTREEITEM item) {
    return SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(item), TVIS_EXPANDED) != 0;
}

int RowOf(HWND tree, HTREEITEM item) {
    int row = 0;
    for (HTREEITEM h = Next(tree, TVGN_ROOT); h; h = Next(tree, TVGN_NEXTVISIBLE, h), ++row)
        if (h == item) return row;
    return -1;
}

RECT ScreenRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

class LiveWindowInUse : public LiveWindowScreen {
public:
    // What the steps of a table reach.
    using LiveWindowScreen::Centre;
    using LiveWindowScreen::Control;
    using LiveWindowScreen::LiveWindow;
    using LiveWindowScreen::person_;

    // Holds the camera after each frame; lives until the source closed.
    std::unique_ptr<simcamera::FrameGate> gate_;

    HWND Tree() const { return Control(kTree); }
    int FirstShownRow() const { return RowOf(Tree(), Next(Tree(), TVGN_FIRSTVISIBLE)); }

    // Opens "Captured Image" (the tree is then taller than its area) and
    // shows its top row.
    void OpenCapturedImage() {
        HTREEITEM group = RootNamed(Tree(), "Captured Image");
        ASSERT_TRUE(group) << "no Captured Image group";
        SendMessage(Tree(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<intptr_t>(group));
        SendMessage(Tree(), WM_VSCROLL, SB_TOP, 0);
        InvalidateRect(Tree(), nullptr, true);
        ASSERT_EQ(FirstShownRow(), 0);
    }
};

struct Step {
    const char* what;
    std::function<void(LiveWindowInUse&)> act;
    std::function<bool(LiveWindowInUse&)> shows;   // what the program then shows, waited for
};

TEST_F(LiveWindowInUse, TreeSliderAndWheelFollowThePerson) {
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    int exposureBefore = 0;
    const std::vector<Step> steps{
        {"the tree's scroll bar: its down arrow clicked",
         [](LiveWindowInUse& t) {
             t.OpenCapturedImage();
             const RECT r = ScreenRect(t.Tree());
             t.person_->Click(POINT{r.right - 10, r.bottom - 10});
         },
         [](LiveWindowInUse& t) { return t.FirstShownRow() == 1; }},
        {"the tree's scroll bar: below its thumb, a page",
         [](LiveWindowInUse& t) {
             t.OpenCapturedImage();
             const RECT r = ScreenRect(t.Tree());
             t.person_->Click(POINT{r.right - 10, r.bottom - 24});
         },
         [](LiveWindowInUse& t) { return t.FirstShownRow() > 1; }},
        {"the wheel over the tree, towards the person",
         [](LiveWindowInUse& t) {
             t.OpenCapturedImage();
             const RECT r = ScreenRect(t.Tree());
             t.person_->Move(POINT{r.left + 40, r.top + 40});
             t.person_->Button(5, true);
             t.person_->Button(5, false);
         },
         [](LiveWindowInUse& t) { return t.FirstShownRow() > 0; }},
        {"End in the tree: the last row selected and shown",
         [](LiveWindowInUse& t) {
             t.OpenCapturedImage();
             const RECT r = ScreenRect(t.Tree());
             t.person_->Click(POINT{r.left + 30, r.top + 8});
             t.person_->Tap("End");
         },
         [](LiveWindowInUse& t) {
             HTREEITEM caret = Next(t.Tree(), TVGN_CARET);
             return caret && !Next(t.Tree(), TVGN_NEXTVISIBLE, caret) && t.FirstShownRow() > 0;
         }},
        {"Left on the selected open group closes it",
         [](LiveWindowInUse& t) {
             HTREEITEM group = RootNamed(t.Tree(), "Captured Image");
             SendMessage(t.Tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<intptr_t>(group));
             t.person_->Tap("Left");
         },
         [](LiveWindowInUse& t) { return !Expanded(t.Tree(), RootNamed(t.Tree(), "Captured Image")); }},
        {"Right on it opens it again, Down walks into it",
         [](LiveWindowInUse& t) {
             t.person_->Tap("Right");
             t.person_->Tap("Down");
         },
         [](LiveWindowInUse& t) {
             HTREEITEM group = RootNamed(t.Tree(), "Captured Image");
             return Expanded(t.Tree(), group) && Next(t.Tree(), TVGN_PARENT, Next(t.Tree(), TVGN_CARET)) == group;
         }},
        {"a right-click on an item that takes no value: a sign in the status bar, not only a beep",
         [](LiveWindowInUse& t) {
             HTREEITEM group = RootNamed(t.Tree(), "Captured Image");
             RECT label{};
             std::memcpy(&label, &group, sizeof group);
             SendMessage(t.Tree(), TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&label));
             POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
             ClientToScreen(t.Tree(), &at);
             t.person_->Click(at, 3);
         },
         [](LiveWindowInUse& t) {
             char text[128] = {0};
             HWND bar = t.Control(kStatusBar);
             SendMessage(bar, SB_GETTEXT, 5, reinterpret_cast<intptr_t>(text));
             const std::string sign(text);
             // Whole in its part at the window's first size (640 x 480).
             RECT part{};
             SendMessage(bar, SB_GETRECT, 5, reinterpret_cast<intptr_t>(&part));
             HDC dc = GetDC(bar);
             HFONT font = reinterpret_cast<HFONT>(SendMessage(bar, WM_GETFONT, 0, 0));
             HGDIOBJ old = SelectObject(dc, font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
             SIZE size{};
             GetTextExtentPoint32(dc, sign, &size);
             SelectObject(dc, old);
             ReleaseDC(bar, dc);
             return sign.size() > 17 && sign.compare(sign.size() - 17, 17, "cannot be changed") == 0 &&
                    size.cx <= Width(part) - 6;
         }},
        {"the wheel over the exposure slider, away from the person: one line up",
         [&exposureBefore](LiveWindowInUse& t) {
             HWND slider = t.Control(kExposureSlider);
             exposureBefore = int(SendMessage(slider, TBM_GETPOS, 0, 0));
             t.person_->Move(Centre(slider));
             t.person_->Button(4, true);
             t.person_->Button(4, false);
         },
         [&exposureBefore](LiveWindowInUse& t) {
             HWND slider = t.Control(kExposureSlider);
             return SendMessage(slider, TBM_GETPOS, 0, 0) ==
                    std::min<intptr_t>(exposureBefore + SendMessage(slider, TBM_GETLINESIZE, 0, 0),
                                       SendMessage(slider, TBM_GETRANGEMAX, 0, 0));
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*this);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(Until([&] { return step.shows(*this); })) << step.what;
        // The screen shows the window as the layer drew it.
        EXPECT_TRUE(Until([this] { return ShowsLiveFrame(); })) << step.what << ": the screen did not follow";
    }
}

// The item with the data, at any depth below `first` and its siblings.
HTREEITEM ItemWithData(HWND tree, intptr_t data, HTREEITEM first) {
    for (HTREEITEM h = first; h; h = Next(tree, TVGN_NEXT, h)) {
        TVITEM tv{};
        tv.mask = TVIF_PARAM;
        tv.hItem = h;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&tv));
        if (tv.lParam == data) return h;
        if (HTREEITEM below = ItemWithData(tree, data, Next(tree, TVGN_CHILD, h))) return below;
    }
    return nullptr;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// The panel in the tree's place: the live window's child form.
HWND PanelOf(HWND live) {
    for (HWND child = GetWindow(live, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetClassName(child) == WC_DIALOG && IsWindowVisible(child)) return child;
    return nullptr;
}

struct PanelCase {
    const char* what;
    std::function<void(LiveWindowInUse&)> open;
};

// At the window's first size every button of every panel can be reached:
// the wheel over a panel taller than its place scrolls it until the
// button is inside both the panel and the window, as the screen shows.
TEST_F(LiveWindowInUse, EveryPanelsButtonsCanBeReachedAt640x480) {
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    RECT frame = ScreenRect(LiveWindow());
    ASSERT_EQ(Width(frame), 640);
    ASSERT_EQ(Height(frame), 480);
    auto command = [](uint32_t id) {
        return [id](LiveWindowInUse& t) { PostMessage(t.LiveWindow(), WM_COMMAND, id, 0); };
    };
    // The tree is hidden while a panel is open: its item comes first.
    const std::vector<PanelCase> panels{
        {"About, clicked in the tree",
         [](LiveWindowInUse& t) {
             HTREEITEM about = ItemWithData(t.Tree(), 5, Next(t.Tree(), TVGN_ROOT));
             ASSERT_TRUE(about);
             SendMessage(t.Tree(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<intptr_t>(about));
             RECT label{};
             std::memcpy(&label, &about, sizeof about);
             ASSERT_TRUE(SendMessage(t.Tree(), TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&label)));
             POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
             ClientToScreen(t.Tree(), &at);
             t.person_->Click(at);
         }},
        {"Edit Values", command(32916)},
        {"Color Calibration", command(32888)},
        {"Chip Size", command(32922)},
    };
    for (const PanelCase& c : panels) {
        SCOPED_TRACE(c.what);
        HWND old = PanelOf(LiveWindow());
        c.open(*this);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Until([&] {
            HWND now = PanelOf(LiveWindow());
            return now && now != old && IsWindowVisible(now);
        })) << "the panel did not open";
        HWND panel = PanelOf(LiveWindow());
        RECT client{};
        GetClientRect(LiveWindow(), &client);
        MapWindowPoints(LiveWindow(), nullptr, reinterpret_cast<POINT*>(&client), 2);
        std::vector<HWND> buttons;
        for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetClassName(child) == WC_BUTTON && IsWindowVisible(child)) buttons.push_back(child);
        ASSERT_FALSE(buttons.empty());
        for (HWND button : buttons) {
            const std::string text = GetWindowText(button);
            auto reachable = [&] {
                const RECT b = ScreenRect(button);
                return Inside(b, ScreenRect(panel)) && Inside(b, client);
            };
            // The wheel over the panel, towards the person, a notch at a
            // time, for as long as it moves the panel's content.
            for (int notch = 0; notch < 100 && !reachable(); ++notch) {
                const RECT p = ScreenRect(panel);
                person_->Move(POINT{p.left + 20, p.top + 20});
                const int32_t before = ScreenRect(button).top;
                person_->Button(5, true);
                person_->Button(5, false);
                if (!Until([&] { return ScreenRect(button).top != before; }, 5)) break;
            }
            EXPECT_TRUE(reachable()) << "\"" << text << "\" cannot be reached";
        }
        EXPECT_TRUE(Until([this] { return ShowsLiveFrame(); })) << "the screen did not follow";
    }
}

// Without a window manager the window's own border sizes it: dragged by
// its bottom-right corner it grows, the picture and the tree take the new
// room, and the screen shows it.
TEST_F(LiveWindowInUse, TheLayersBorderSizesTheWindowAndTheLayoutFollows) {
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    const RECT before = ScreenRect(LiveWindow());
    const RECT treeBefore = ScreenRect(Tree());
    person_->Drag(POINT{before.right - 2, before.bottom - 2}, POINT{before.right + 120, before.bottom + 90});
    ASSERT_TRUE(Until([&] {
        const RECT now = ScreenRect(LiveWindow());
        return Width(now) == Width(before) + 122 && Height(now) == Height(before) + 92;
    })) << "the window was not sized";
    RECT client{};
    GetClientRect(LiveWindow(), &client);
    MapWindowPoints(LiveWindow(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_EQ(ScreenRect(Control(kImageArea)).right, client.right);
    EXPECT_EQ(ScreenRect(Tree()).bottom, treeBefore.bottom + 92);
    EXPECT_TRUE(Until([this] { return ShowsLiveFrame(); })) << "the screen did not follow";
}

// Dragged as small as it goes, the window keeps every control whole: each
// one inside the client and clear of the status bar, with some of the tree
// and of the picture left.
TEST_F(LiveWindowInUse, TheWindowShrinksNoFurtherThanItsControlsAllow) {
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    const RECT before = ScreenRect(LiveWindow());
    person_->Drag(POINT{before.right - 2, before.bottom - 2}, POINT{before.left + 100, before.top + 60});
    ASSERT_TRUE(Until([&] { return Width(ScreenRect(LiveWindow())) < Width(before); })) << "the window was not sized";
    ASSERT_TRUE(Until([this] { return ShowsLiveFrame(); })) << "the screen did not follow";
    RECT client{};
    GetClientRect(LiveWindow(), &client);
    MapWindowPoints(LiveWindow(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT bar = ScreenRect(Control(kStatusBar));
    EXPECT_GT(Height(ScreenRect(Tree())), 20);
    EXPECT_GT(Width(ScreenRect(Control(kImageArea))), 20);
    for (HWND child : GetChildren(LiveWindow())) {
        if (!IsWindowVisible(child) || child == Control(kStatusBar) || GetParent(child) != LiveWindow()) continue;
        const RECT r = ScreenRect(child);
        SCOPED_TRACE(testing::Message() << "control " << GetDlgCtrlID(child) << " " << GetClassName(child));
        EXPECT_TRUE(Inside(r, client));
        RECT met{};
        if (GetDlgCtrlID(child) != kProgressBar) EXPECT_FALSE(IntersectRect(&met, r, bar));
    }
}

// A rubber band drawn in the picture is on the screen while it is dragged:
// mid-drag (the window's tracker runs its own loop, where the driver's
// steps look), the screen shows the window as the layer drew it, band and
// all, and the band's outline differs from the picture before the press.
TEST_F(LiveWindowInUse, RubberBandIsOnTheScreenWhileItIsDragged) {
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    HWND live = LiveWindow();
    const RECT frame = ScreenRect(live);
    const RECT image = ScreenRect(Control(kImageArea));
    const POINT from{image.left + Width(image) / 4, image.top + Height(image) / 4};
    const POINT to{image.left + Width(image) / 2, image.top + Height(image) / 2};
    TestDriver driver;
    Picture before;
    bool moved = false, seen = false, gaveUp = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Runs in the tracker's loop once the press started it (the steps run
    // only when a loop waits for input).
    // The band ends with the live menu, which Escape dismisses.
    std::function<void()> dismiss = [&] {
        for (HWND top : GetTopLevelWindows())
            if (GetClassName(top) == "#32768" && IsWindowVisible(top)) {
                person_->Tap("Escape");
                return;
            }
        if (std::chrono::steady_clock::now() > deadline + std::chrono::seconds(10)) return;
        pfbase::Delay(5);
        driver.whenIdle(dismiss);
    };
    std::function<void()> look = [&] {
        Picture layer;
        if (GetCapture() == live && !moved) {
            // Nothing drawn yet, the live display paused.
            before = person_->Grab(RECT{from.x, from.y, to.x, from.y + 1});
            person_->Move(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
            person_->Move(to);
            moved = true;
        } else if (moved && RenderWindow(live, &layer) && DifferentPixels(person_->Grab(frame), layer) == 0) {
            // The band's top edge, from the press to the pointer.
            const Picture now = person_->Grab(RECT{from.x, from.y, to.x, from.y + 1});
            seen = DifferentPixels(now, before) > (to.x - from.x) / 2;
        }
        if (seen || std::chrono::steady_clock::now() > deadline) {
            gaveUp = !seen;
            person_->Button(1, false);
            driver.whenIdle(dismiss);
            return;
        }
        pfbase::Delay(5);
        driver.whenIdle(look);
    };
    ASSERT_TRUE(Until([&] { return ShowsLiveFrame(); }));
    driver.whenIdle(look);
    person_->Move(from);
    person_->Button(1, true);
    EXPECT_TRUE(Until([&] { return seen || gaveUp; }));
    EXPECT_TRUE(seen) << "the band was not on the screen while it was dragged";
    EXPECT_TRUE(Until([&] { return GetCapture() == nullptr && driver.stepsPending() == 0; }));
}

// Every frame the camera sends reaches the screen, at the window's first
// size and maximised. The camera is held after each frame and let go one
// frame at a time, each time the previous one is on the screen, so that a
// busy machine, slower than the camera, still sees each one (a live view
// that cannot keep up shows the newest frame, not each).
TEST_F(LiveWindowInUse, EveryFrameReachesTheScreenAtEverySize) {
    simulation_.SetPaced(true);
    ASSERT_NE(camera_, nullptr);
    SetOneValue(ICAP_AUTOBRIGHT, TWTY_BOOL, 0);
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    gate_ = std::make_unique<simcamera::FrameGate>(*camera_);
    simcamera::FrameGate* gate = gate_.get();
    camera_->onFrameSent([gate](uint32_t n) { gate->Sent(n); });
    ASSERT_TRUE(gate->WaitHeld());
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "at 640 x 480");
        if (maximised) {
            ShowWindow(LiveWindow(), SW_MAXIMIZE);
            ASSERT_TRUE(Until([this] { return IsZoomed(LiveWindow()); }));
        }
        // The frame held last is on the screen before the first is let go.
        ASSERT_TRUE(gate->ReleaseOne());
        ASSERT_TRUE(Until([this] { return ShowsLiveFrame(); }));
        HWND area = Control(kImageArea);
        for (int frame = 0; frame < 6; ++frame) {
            const uint64_t shown = ScreenUpdateCount(area);
            ASSERT_TRUE(gate->ReleaseOne());
            ASSERT_TRUE(Until([&] { return ScreenUpdateCount(area) > shown; }))
                << "frame " << frame << " let go never reached the screen";
        }
    }
    gate->Open();
}

// The slider's End sets the longest exposure (611.3 s); the camera reads it
// when its next frame starts. Meanwhile the status bar tells of that
// exposure and what is left of it, and Home, shorter than what is left,
// restarts the live run at once: the picture follows, no ten minutes'
// wait.
TEST_F(LiveWindowInUse, ShorteningTheLongestExposureRestartsTheLiveRun) {
    simulation_.SetPaced(true);
    SetOneValue(ICAP_AUTOBRIGHT, TWTY_BOOL, 0);
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    HWND slider = Control(kExposureSlider);
    person_->Click(Centre(slider));
    ASSERT_TRUE(Until([&] { return GetFocus() == slider; }));
    person_->Tap("End");
    ASSERT_TRUE(Until([&] { return SendMessage(slider, TBM_GETPOS, 0, 0) == SendMessage(slider, TBM_GETRANGEMAX, 0, 0); }));
    auto status = [this] {
        char text[128] = {0};
        SendMessage(Control(kStatusBar), SB_GETTEXT, 1, reinterpret_cast<intptr_t>(text));
        return std::string(text);
    };
    // The frame under way at the change still comes; then the long one runs.
    EXPECT_TRUE(Until([&] { return status().find("Exposure 611.3 s, ") != std::string::npos; })) << status();
    const uint64_t sent = FramesSent();
    person_->Tap("Home");
    EXPECT_TRUE(Until([&] { return FramesSent() > sent; })) << "no frame after the exposure was shortened";
    // The frames coming again take the exposure's place (with the frame
    // rate when it is shown).
    EXPECT_TRUE(Until([&] { return status().find("Exposure") == std::string::npos; })) << status();
}

} // namespace

