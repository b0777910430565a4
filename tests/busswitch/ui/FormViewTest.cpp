// The selector's form on fixture machines, driven through the test driver:
// start-up, selection, details, the install buttons, and the mended cases.
#include "../SelectorFixture.h"

#include "busswitch/FormView.h"
#include "busswitch/MainFrame.h"

#include "ui/Lists.h"
#include "ui/Loop.h"
#include "ui/Raster.h"
#include "ui/TestDriver.h"
#include "uitest/TextFit.h"

namespace {

using namespace selectortest;
using namespace pfui;
using busswitch::CSelect_Host_FormView;
using busswitch::CMainFrame;

// Creates the picture folder on first use; later calls find it there and change nothing.
std::string PicturePath(const std::string& name) {
    fs::create_directories(VXC_PICTURES_DIR);
    return std::string(VXC_PICTURES_DIR) + "/" + name;
}

// The row travels in the message parameter and the column in the structure. Text longer than the
// buffer is cut, and the zeroed buffer reads as an empty string if nothing is written to it.
std::string Cell(HWND list, int row, int sub) {
    char buffer[256] = {0};
    LVITEM item{};
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessage(list, LVM_GETITEMTEXT, uintptr_t(row), reinterpret_cast<intptr_t>(&item));
    return buffer;
}

// Reads the first column only. Notices such as "no 1394 controller found" are ordinary rows of the
// list, so they show up here too.
std::vector<std::string> Rows(HWND list) {
    std::vector<std::string> out;
    for (int i = 0; i < int(SendMessage(list, LVM_GETITEMCOUNT)); ++i) out.push_back(Cell(list, i, 0));
    return out;
}

// Here the row goes into iItem, unlike in Cell, and the mask limits the request to the picture
// index.
int Image(HWND list, int row) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item));
    return item.iImage;
}

std::string Column(HWND list, int index) {
    char title[64] = {0};
    LVCOLUMN col{LVCF_TEXT, 0, 0, title, sizeof title, 0};
    if (!SendMessage(list, LVM_GETCOLUMN, uintptr_t(index), reinterpret_cast<intptr_t>(&col))) return "<none>";
    return title;
}

const std::string kCamera = std::string("  classguid ") + kGuidImage + "\n  friendly-name Vemor VXC410\n";

// `n` is a single digit that makes the values of one controller recognisable: "1" gives the date
// 01-15-2012, the version 6.1.7601 and the service svc1. The provider is the text expected in the
// "Driver by" column.
std::string Details(const std::string& n, const std::string& provider) {
    return "  detail 1 0" + n + "-15-2012\n  detail 2 6.1.760" + n + "\n  detail 4 " + provider + "\n  detail 6 svc" + n +
           "\n";
}

// Opens the real frame and view on a fixture machine and works them through the test driver. A
// test calls machine() before open(), because the form reads the controllers while it starts.
class FormViewTest : public SelectorTest {
protected:
    // The order matters: the template goes first, then any window still open, then the messages
    // left in the queue, so that nothing reaches the next test. The view holds a reference to the
    // application, so its windows must be gone before the members are destroyed.
    void TearDown() override {
        tpl_.reset();
        for (HWND h : GetTopLevelWindows()) DestroyWindow(h);
        MSG msg;
        while (PeekMessage(&msg, nullptr, PM_REMOVE)) {
        }
        SelectorTest::TearDown();
    }

    // Two controllers, the first with one camera, the second with none;
    // the second's installations answer `result`.
    std::string twoControllers(bool windows7, int result = 0) {
        // Only the second controller has install lines, so tests that need a certain result select
        // row 1 first.
        return SetupClasses() + (windows7 ? "os 256\n" : "os 32\n") +
               Controller("PCI\\C0", "a", Details("1", "Vemor")) + Node("CAM\\1", "PCI\\C0", kCamera) +
               Controller("PCI\\C1", "b",
                          Details("2", "Microsoft") + "  install-kit " + std::to_string(result) +
                              " 0\n  install-builtin " + std::to_string(result) + " 0\n");
    }

    void open() {
        app_ = start({});
        // The factories run during OpenDocumentFile, not here. The last one dereferences app_,
        // which therefore has to be set before the document is opened.
        tpl_ = std::make_unique<DocTemplate>(
            nullptr, busswitch::kIdrMainFrame, [] { return new Document; }, [] { return new CMainFrame; },
            [this] { return new CSelect_Host_FormView(*app_); });
        doc_ = tpl_->OpenDocumentFile();
        ASSERT_NE(doc_, nullptr);
        view_ = doc_->view()->handle();
        controllers_ = GetDlgItem(view_, busswitch::kIdControllerList);
        cameras_ = GetDlgItem(view_, busswitch::kIdCameraList);
    }
    HWND item(int id) const { return GetDlgItem(view_, id); }
    int mark() const { return int(SendMessage(controllers_, LVM_GETSELECTIONMARK)); }
    // Asks the list where the row is, instead of assuming a row height, and clicks a little inside
    // its top left corner. The messages are then processed, so the caller can check the result at
    // once.
    void clickRow(int row) {
        RECT r;
        ASSERT_TRUE(SendMessage(controllers_, LVM_GETITEMRECT, uintptr_t(row), reinterpret_cast<intptr_t>(&r)));
        driver_.clickAt(controllers_, POINT{r.left + 40, r.top + 5});
        driver_.run();
    }

    // Declared first and so destroyed last, after the application and the template.
    TestDriver driver_;
    std::unique_ptr<busswitch::CSelect_Host_FormApp> app_;
    std::unique_ptr<DocTemplate> tpl_;
    // Not owned by the fixture: the document and these handles are borrowed from the open form and
    // must not be used after TearDown.
    Document* doc_ = nullptr;
    HWND view_ = nullptr, controllers_ = nullptr, cameras_ = nullptr;
};

TEST_F(FormViewTest, StartUpShowsControllersDevicesAndDetails) {
    machine(twoControllers(false));
    open();
    EXPECT_EQ(Column(controllers_, 0), "Select Controller    ");
    EXPECT_EQ(Column(controllers_, 1), "Driver by ");
    EXPECT_EQ(SendMessage(controllers_, LVM_GETCOLUMNWIDTH, 0), 220);
    EXPECT_EQ(Column(cameras_, 0), "Attached Camera(s)          ");
    EXPECT_EQ(SendMessage(controllers_, LVM_GETEXTENDEDLISTVIEWSTYLE),
              LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(Rows(controllers_), (std::vector<std::string>{"OHCI PCI\\C0", "OHCI PCI\\C1"}));
    EXPECT_EQ(Cell(controllers_, 0, 1), "Vemor");
    EXPECT_EQ(Cell(controllers_, 1, 1), "Microsoft");
    EXPECT_EQ(Image(controllers_, 0), 1);   // the device symbol
    EXPECT_EQ(Image(controllers_, 1), 0);   // the empty picture
    // Nothing has been clicked yet: the form selects the first controller by itself, and the
    // camera list and the detail boxes below follow that selection.
    EXPECT_EQ(mark(), 0);
    EXPECT_EQ(Rows(cameras_), (std::vector<std::string>{"Vemor VXC410"}));
    EXPECT_EQ(GetWindowText(item(busswitch::kIdDateBox)), "01-15-2012");
    EXPECT_EQ(GetWindowText(item(busswitch::kIdVersionBox)), "6.1.7601");
    EXPECT_EQ(GetWindowText(item(busswitch::kIdServiceBox)), "svc1");
    EXPECT_EQ(GetWindowText(item(busswitch::kIdDetailsGroup)), "OHCI PCI\\C0 details");
    // 1015 is the legacy button; on a system other than Windows 7 it is both hidden and disabled.
    EXPECT_FALSE(IsWindowVisible(item(1015)));
    EXPECT_FALSE(IsWindowEnabled(item(1015)));
    // The frame fits the form: 410 x 122 dialog units of its font (7 x 13
    // base units).
    RECT client;
    GetClientRect(doc_->frame()->handle(), &client);
    // Horizontal units are quarters of the base width and vertical ones eighths of the base
    // height: 410 * 7 / 4 = 717.5, rounded to 718, and 122 * 13 / 8 = 198.25, rounded to 198.
    EXPECT_EQ(Width(client), 718);
    EXPECT_EQ(Height(client), 198);
    EXPECT_EQ(GetMenuItemCount(GetMenu(doc_->frame()->handle())), 0);
    ASSERT_TRUE(SaveWindowPicture(doc_->frame()->handle(), PicturePath("busswitch-two-controllers.png")));
    // An empty description means that no label is cut off; otherwise the failure message tells
    // which ones are.
    EXPECT_EQ(uitest::Describe(uitest::CutStaticTexts(doc_->frame()->handle())), "");
}

TEST_F(FormViewTest, LegacyButtonShowsOnWindows7Only) {
    machine(twoControllers(true));
    open();
    EXPECT_TRUE(IsWindowVisible(item(1015)));
    EXPECT_TRUE(IsWindowEnabled(item(1015)));
}

TEST_F(FormViewTest, ClickOnAnotherControllerShowsItsDetailsAndNoCamera) {
    machine(twoControllers(false));
    open();
    clickRow(1);
    EXPECT_EQ(mark(), 1);
    // A controller without cameras gets a notice row rather than an empty list.
    EXPECT_EQ(Rows(cameras_), (std::vector<std::string>{"no camera attached to this controller"}));
    EXPECT_EQ(GetWindowText(item(busswitch::kIdDetailsGroup)), "OHCI PCI\\C1 details");
    EXPECT_EQ(GetWindowText(item(busswitch::kIdServiceBox)), "svc2");
    // Clicking it again rebuilds the lists and keeps it.
    clickRow(1);
    EXPECT_EQ(mark(), 1);
    EXPECT_EQ(SendMessage(controllers_, LVM_GETITEMCOUNT), 2);
    // The rebuilt list must have one row selected again, not just keep its selection mark.
    EXPECT_EQ(SendMessage(controllers_, LVM_GETSELECTEDCOUNT), 1);
    // A right click answers 0 and changes nothing.
    driver_.rightClickAt(controllers_, POINT{40, 65});
    driver_.run();
    EXPECT_EQ(mark(), 1);
}

TEST_F(FormViewTest, OneControllerIsAlwaysSelected) {
    machine(twoControllers(false));
    open();
    clickRow(1);
    // The list on screen still has two rows at this point. The click on row 0 makes the form read
    // the machine again, which now has a single controller.
    machine(SetupClasses() + "os 32\n" + Controller("PCI\\C0", "a", Details("1", "Vemor")));
    clickRow(0);
    EXPECT_EQ(mark(), 0);
    EXPECT_EQ(Rows(controllers_), (std::vector<std::string>{"OHCI PCI\\C0"}));
}

// Mended: the second controller was selected and is gone at the refresh.
TEST_F(FormViewTest, RemovedControllerWhileAHigherRowWasSelectedSelectsTheFirst) {
    machine(twoControllers(false));
    open();
    clickRow(1);
    machine(SetupClasses() + "os 32\n" + Controller("PCI\\C0", "a", Details("1", "Vemor")) +
            Controller("PCI\\C7", "c", Details("3", "Vemor")));
    // Replaces the machine above before any message reaches the form, so at the refresh the form
    // finds one controller while its mark is still on row 1.
    machine(SetupClasses() + "os 32\n" + Controller("PCI\\C0", "a", Details("1", "Vemor")));
    // SendMessage returns after the command has been handled, so no run of the driver is needed
    // before the checks.
    SendMessage(view_, WM_COMMAND, busswitch::kIdRefresh, 0);
    EXPECT_EQ(mark(), 0);
    EXPECT_EQ(app_->controllers().size(), 1u);   // no empty record added
    EXPECT_EQ(GetWindowText(item(busswitch::kIdDetailsGroup)), "OHCI PCI\\C0 details");
}

TEST_F(FormViewTest, NoControllerDisablesEverythingUntilOneAppears) {
    machine(SetupClasses() + "os 32\n");
    open();
    EXPECT_EQ(Rows(controllers_), (std::vector<std::string>{"no 1394 controller found"}));
    // Goes through the form's controls by id, the legacy button included; the id is printed on
    // failure because the loop would otherwise hide which control it was.
    for (int id : {1008, 1060, 1059, 32777, 1007, 1015, 1016, 1017, 0, -1, 2})
        EXPECT_FALSE(IsWindowEnabled(item(id))) << id;
    EXPECT_FALSE(IsWindowEnabled(cameras_));
    // The camera list has not even received its column yet, in contrast to the normal start.
    EXPECT_EQ(SendMessage(cameras_, LVM_GETCOLUMNCOUNT), 0);
    ASSERT_TRUE(SaveWindowPicture(doc_->frame()->handle(), PicturePath("busswitch-no-controller.png")));
    EXPECT_EQ(uitest::Describe(uitest::CutStaticTexts(doc_->frame()->handle())), "");
    // Mended: a controller plugged in later can be switched.
    machine(twoControllers(false));
    // Row 0 is the notice row here. Clicking it is enough to make the form look for controllers
    // again.
    clickRow(0);
    EXPECT_EQ(Rows(controllers_), (std::vector<std::string>{"OHCI PCI\\C0", "OHCI PCI\\C1"}));
    // The same ids as before except 1015, which depends on the system and is checked separately
    // below.
    for (int id : {1008, 1060, 1059, 32777, 1007, 1016, 1017, 0, -1, 2})
        EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
    EXPECT_FALSE(IsWindowEnabled(item(1015)));   // not Windows 7
    EXPECT_TRUE(IsWindowEnabled(cameras_));
}

TEST_F(FormViewTest, FailedInstallationTellsAndKeepsTheLists) {
    machine(twoControllers(false, 259));
    open();
    clickRow(1);
    // The answer is queued before the click, because the box opens while the click is being
    // processed and waits for it.
    driver_.answerMessageBoxes({IDOK});
    ASSERT_TRUE(driver_.clickControl(view_, 1016));
    driver_.run();
    const auto boxes = driver_.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Vemor Firewire Driver");
    EXPECT_EQ(mark(), 1);
    // Exactly one call: the form does not try again by itself after a failure.
    EXPECT_EQ(devinst::RecordedCalls("T1394DI_InstallBuiltInDriver").size(), 1u);
    ASSERT_TRUE(SaveWindowPicture(doc_->frame()->handle(), PicturePath("busswitch-failed-install.png")));
    EXPECT_EQ(uitest::Describe(uitest::CutStaticTexts(doc_->frame()->handle())), "");
}

TEST_F(FormViewTest, SuccessfulInstallationRefreshesTheLists) {
    machine(twoControllers(false, 0));
    open();
    clickRow(1);
    // The machine changes under the form: the refresh after success shows it.
    machine(SetupClasses() + "os 32\n" + Controller("PCI\\C0", "a", Details("1", "Vemor")) +
            Controller("PCI\\C1", "b", Details("2", "Vemor")));
    // The new machine has no install lines, so this installation through the Vemor button succeeds
    // on row 1.
    ASSERT_TRUE(driver_.clickControl(view_, 1017));
    driver_.run();
    EXPECT_TRUE(driver_.messageBoxes().empty());
    // The cell said Microsoft before the press. The change proves that the list was read anew, and
    // no box may have appeared on the way.
    EXPECT_EQ(Cell(controllers_, 1, 1), "Vemor");
    EXPECT_EQ(mark(), 1);
}

TEST_F(FormViewTest, EachPressWithoutASelectionAddsOneRow) {
    machine(twoControllers(false));
    open();
    // Takes the mark away without a click, as a click would select a row and rebuild the lists.
    SendMessage(controllers_, LVM_SETSELECTIONMARK, 0, -1);
    SendMessage(view_, WM_COMMAND, 1017, 0);
    SendMessage(view_, WM_COMMAND, 1011, 0);   // the hidden twin of "Microsoft"
    // The notices are placed above the camera, and the list is not cleared between presses, so two
    // presses leave two equal rows.
    EXPECT_EQ(Rows(cameras_),
              (std::vector<std::string>{"no controller selected", "no controller selected", "Vemor VXC410"}));
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_InstallD1394UdoDriver").empty());
}

} // namespace

namespace {

using namespace selectortest;
using namespace pfui;

// Builds on the plain selector fixture because RunInteractive creates the frame itself and runs
// its own message loop.
class InteractiveRun : public SelectorTest {};

TEST_F(InteractiveRun, ShowsTheFrameAndEndsWhenItCloses) {
    machine(SetupClasses() + "os 32\n" + Controller("PCI\\C0", "a"));
    auto app = start({});
    TestDriver driver;
    HWND frame = nullptr;
    // The step is registered beforehand because RunInteractive returns only when the frame has
    // closed; the checks on the open window have to happen inside the loop.
    driver.whenIdle([&] {
        frame = TestDriver::findTopLevel("Vemor Microsytems FireWire Bus (1394 OHCI) Driver Selector 1.39");
        ASSERT_NE(frame, nullptr);
        HWND list = TestDriver::findById(frame, busswitch::kIdControllerList);
        EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT), 1);
        // What the user sees: the title and every label whole.
        EXPECT_TRUE(SaveWindowPicture(frame, PicturePath("busswitch-interactive.png")));
        EXPECT_EQ(uitest::Describe(uitest::CutStaticTexts(frame)), "");
        // Ends the loop. Without it the call below would have no reason to return.
        driver.clickCloseBox(frame);
    });
    EXPECT_TRUE(busswitch::RunInteractive(*app));
    EXPECT_NE(frame, nullptr);
    // The handle was kept outside the step so that it can be tested here, after its window is
    // gone.
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(driver.stepsPending(), 0u);
}

} // namespace
