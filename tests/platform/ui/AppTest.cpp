// A small document-frame program: the application starts, the shell's new
// document makes the frame and its form, the frame keeps a fixed size and an
// emptied menu bar, accelerators reach the frame through the form, and the
// loop ends when the frame goes.
#include "UiFixture.h"

#include "ui/App.h"
#include "ui/Lists.h"

namespace uitest {
namespace {

using AppTest = UiTest;

// Runs a whole application with scripted input and checks what happened by the order of the
// recorded events. TestApp owns the Log and lends it to the frame and form that its document
// template creates. InitInstance creates the windows and then calls beforeRun, where the test
// inspects them and queues driver steps; those steps run once the message loop is idle, and the
// last one closes the frame. A second test checks that a document that cannot be built leaves no
// window behind.
struct Log {
    std::vector<std::string> events;
};

class TestForm : public FormView {
public:
    explicit TestForm(Log* log) : FormView(nullptr, kFormTemplate), log_(log) {}
    void OnInitialUpdate() override {
        log_->events.push_back("initial update");
        HWND list = GetDlgItem(1010);
        LVCOLUMN col{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<char*>("Controller  "), 0, 0};
        SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<intptr_t>(&col));
        LVITEM row{LVIF_TEXT, 0, 0, 0, 0, const_cast<char*>("Host 0"), 0, 0, 0};
        SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&row));
    }

protected:
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override {
        // Only the click on control 1011 is taken here. Other commands go on to FormView.
        if (LOWORD(wParam) == 1011 && HIWORD(wParam) == BN_CLICKED) {
            log_->events.push_back("switch");
            return true;
        }
        return FormView::OnCommand(wParam, lParam);
    }

private:
    Log* log_;
};

// Gives the frame its fixed size, empties its menu and records the commands and the private
// message that reach it.
class TestFrame : public FrameWindow {
public:
    explicit TestFrame(Log* log) : log_(log) {}
    bool PreCreateWindow(CREATESTRUCT& cs) override {
        cs.cx = 330;
        cs.cy = 200;
        // Without the sizing border and the maximize box the user cannot change the 330 by 200 set
        // above.
        cs.style &= ~uint32_t(WS_THICKFRAME | WS_MAXIMIZEBOX);
        return true;
    }
    bool LoadFrame(pfbase::ModuleHandle module, uint32_t id, uint32_t style, const std::string& title) override {
        // The base class comes first: the menu bar emptied below exists only once the frame has
        // been loaded.
        if (!FrameWindow::LoadFrame(module, id, style, title)) return false;
        // This program has no menu entries.
        HMENU bar = GetMenu(handle());
        while (GetMenuItemCount(bar) > 0) DeleteMenu(bar, 0, MF_BYPOSITION);
        // Drawn once after the last deletion and not after each; the test expects a draw count of
        // exactly 1.
        DrawMenuBar(handle());
        return true;
    }
    bool OnCommand(uint32_t id) override {
        // Accelerator commands end here, because the method answers true and does not call the
        // base class.
        log_->events.push_back("command " + std::to_string(id));
        return true;
    }
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == WM_USER + 77) {
            log_->events.push_back("restore");
            return 1;
        }
        return FrameWindow::WindowProc(message, wParam, lParam);
    }

private:
    Log* log_;
};

class TestApp : public WinApp {
public:
    // Kept in the application object, so it outlives the frame and form that point to it and can
    // be read after the loop has ended.
    Log log;
    TestDriver* driver = nullptr;
    std::function<void()> beforeRun;

    bool InitInstance() override {
        // The form's template is filled with common controls such as the list, so their classes
        // are registered before the document is made.
        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        if (!InitCommonControlsEx(&icc)) return false;
        AddDocTemplate(std::make_unique<DocTemplate>(
            nullptr, kMainFrame, [] { return new Document; }, [this] { return new TestFrame(&log); },
            [this] { return new TestForm(&log); }));
        if (!ProcessShellCommand(CommandLineInfo{})) return false;
        // Runs between the creation of the windows and the message loop, the one moment when a
        // test can look at them and queue its steps.
        if (beforeRun) beforeRun();
        return true;
    }
};

TEST_F(AppTest, FrameWithFormRunsUntilItIsClosed) {
    TestApp app;
    EXPECT_EQ(WinApp::Current(), &app);
    TestDriver driver;
    HWND frame = nullptr;
    app.beforeRun = [&] {
        ASSERT_NE(app.mainWindow(), nullptr);
        frame = app.mainWindow()->handle();
        RECT r;
        GetWindowRect(frame, &r);
        EXPECT_EQ(Width(r), 330);
        EXPECT_EQ(Height(r), 200);
        EXPECT_EQ(GetWindowLongPtr(frame, GWL_STYLE) & WS_THICKFRAME, 0);
        EXPECT_EQ(GetWindowText(frame), "Frame test");
        ASSERT_NE(GetMenu(frame), nullptr);
        EXPECT_EQ(GetMenuItemCount(GetMenu(frame)), 0);
        EXPECT_EQ(MenuBarDrawCount(frame), 1);
        // The form fills the client area.
        HWND view = app.mainWindow()->view()->handle();
        RECT client, form;
        GetClientRect(frame, &client);
        GetClientRect(view, &form);
        EXPECT_EQ(form, client);
        EXPECT_EQ(app.mainWindow()->view()->GetDocument()->frame(), app.mainWindow());
        ASSERT_TRUE(SaveWindowPicture(frame, PicturePath("document-frame.png")));
        // The keys queued below go to a control inside the form, so the commands in the log prove
        // that accelerators pass from there to the frame.
        SetFocus(GetDlgItem(view, 1011));
        // `view` ends with this function: the step keeps its own copy.
        driver.whenIdle([&driver, view] {
            driver.clickControl(view, 1011);
            driver.key('S', TestDriver::kCtrl);
            driver.key('N', TestDriver::kCtrl);
        });
        driver.whenIdle([&] { SendMessage(frame, WM_USER + 77); });
        driver.whenIdle([&] { driver.clickCloseBox(frame); });
    };
    EXPECT_EQ(app.Start(), 0);
    // Ctrl+S was typed before Ctrl+N, hence 57603 ahead of 57600.
    EXPECT_EQ(app.log.events, (std::vector<std::string>{"initial update", "switch", "command 57603",
                                                        "command 57600", "restore"}));
    EXPECT_FALSE(IsWindow(frame));
    // Nothing is left over, so the loop did not end before the script did.
    EXPECT_EQ(driver.stepsPending(), 0u);
}

TEST_F(AppTest, MissingFormTemplateFailsTheNewDocument) {
    class BadForm : public FormView {
    public:
        BadForm() : FormView(nullptr, 4711) {}
    };
    WinApp app;
    app.AddDocTemplate(std::make_unique<DocTemplate>(nullptr, kMainFrame, nullptr, nullptr,
                                                     [] { return new BadForm; }));
    // The form fails on its template, and that failure must come back through the shell command,
    // with no main window set and no frame left on the screen.
    EXPECT_FALSE(app.ProcessShellCommand(CommandLineInfo{}));
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_TRUE(GetTopLevelWindows().empty());
    // An application without a document template has nothing to create, so the same command fails
    // too.
    WinApp empty;
    EXPECT_FALSE(empty.ProcessShellCommand(CommandLineInfo{}));
}

} // namespace
} // namespace uitest
