// The capability tree: its contents with and without a camera, its groups,
// its two-column drawing, tool tips, clicks, right-click menus and value
// commands, worked as a user works them through the window layer's driver.
#include "../SetupDlg3View.h"
#include "TreeSupport.h"

#include "Hardware.h"

#include "../../lifecycle/LifecycleSupport.h"

#include "base/Delay.h"
#include "base/Interaction.h"
#include "ui/Gdi.h"
#include "ui/System.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <condition_variable>
#include <mutex>

namespace {

using namespace treetest;

// Fixture of the tests below: they open the dialog over the scripted camera, act through the
// driver and compare the tree's rows, the capabilities' values and the driver's records of menus
// and beeps. Those records grow through a test, so counts and list positions depend on what the
// test did before.
class CapTree : public treetest::Fixture {
protected:
    // The window with its tree filled (the window fills it at start-up, as
    // the device source hands it every capability).
    void Open(bool camera = true) {
        // A fatal failure in OpenWindow only returns from this helper. The tests therefore wrap
        // Open in the same macro, or they would go on without a window.
        ASSERT_NO_FATAL_FAILURE(OpenWindow(camera));
        // The enlarged tree, 213 wide and 700 high, keeps rows of opened groups inside the client
        // area, where Label finds their rectangles and the driver can click them.
        MakeRoomy();
        Dlg()->FillCapabilityTree();
    }
    // Reduces the rows to level and data in tree order, leaving out text, icon and state. Rows
    // inside closed groups count too, as Walk descends whether or not a group is open.
    std::vector<std::pair<int, intptr_t>> Shape() const {
        std::vector<std::pair<int, intptr_t>> shape;
        for (const Row& r : Rows()) shape.emplace_back(r.level, r.data);
        return shape;
    }
    // The texts of a capability's selectable values, in order (hidden
    // entries such as "(Last used)" are never offered).
    static std::vector<std::string> Selectable(CTWAINCap* cap) {
        std::vector<std::string> texts;
        CCapItem* item = nullptr;
        // The position starts at -1 and FindItem itself moves it on, which is why the loop has no
        // step of its own and the continue below cannot repeat an entry.
        for (int p = -1; cap->FindItem(CAPITEM_ALLOWED, &item, &p);) {
            if (item->GetFlags() & CAPITEM_HIDDEN) continue;
            std::string t;
            item->GetText(&t, 1);
            texts.push_back(t);
        }
        return texts;
    }
    bool Beeped() const {
        // One copy supplies both iterators, so they belong to the same container whatever the
        // driver returns. Beeps from the whole test so far are searched, so a false answer speaks
        // for all its earlier steps as well.
        const auto beeps = driver_.beeps();
        return std::find(beeps.begin(), beeps.end(), uint32_t(pfbase::kMbIconExclamation)) != beeps.end();
    }
};

// Holds the watch thread in its start-up pause, so that a camera arrival
// stays pending while the test looks.
class HeldArrival {
public:
    // The hook sees the length of a requested delay and blocks the calling thread only for 3000
    // ms; other lengths pass straight through. Setting held_ under the lock and notifying lets
    // Reached know that the thread has arrived.
    HeldArrival()
        : hook_([this](uint32_t ms) {
              std::unique_lock<std::mutex> lock(m_);
              if (ms == 3000) {
                  held_ = true;
                  changed_.notify_all();
                  // The predicate ends the wait at once if Release came first and ignores spurious
                  // wake-ups. The limit of 20 seconds keeps a test that forgets to release from
                  // hanging; wait_for frees the mutex meanwhile, so Release can take it.
                  changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
              }
          }) {}
    // A test that leaves early on a fatal assertion still frees the waiting thread here. A second
    // Release after an explicit one merely sets the same flag again.
    ~HeldArrival() { Release(); }
    // Blocks the test until the pause has begun. False means that no 3000 ms delay was requested
    // within 20 seconds.
    bool Reached() {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    // Declared last, so it is installed after the mutex, the condition and the flags exist and is
    // removed before they are destroyed; its callback uses all of them.
    pfbase::ScopedDelayHook hook_;
};

constexpr intptr_t kCaptured = live::kTreeDataCaptured, kLive = live::kTreeDataLive, kExtra = live::kTreeDataExtra,
                   kAbout = live::kTreeDataAbout;

// Runs three situations through one body, each with a source and window of its own. The order of
// the tables is part of what is tested: the fixed positions 2, 10 and 20 further down are the
// three group rows of the 28 in the camera's table.
TEST_F(CapTree, HoldsTheCapabilitiesThatExistInThreeGroupsWithACameraAndOnlyThreeItemsWithout) {
    // The scripted camera has neither ICAP_USE_QVORA nor CAP_LARGE_DISPLAY:
    // their rows are left out.
    const std::vector<std::pair<int, intptr_t>> withCamera = {
        {0, CAP_DEVICE},          {0, CAP_CONFIGURATION},    {0, kCaptured},           {1, ICAP_WHITE_BALANCE},
        {1, ICAP_SHADING_REFERENCE}, {1, ICAP_BITDEPTH},     {1, ICAP_PIXELTYPE},      {1, ICAP_CAPT_FORMAT_ID},
        {1, ICAP_SHARPEN2},       {1, ICAP_USE_ROI},         {0, kLive},               {1, ICAP_LIVE_FORMAT_ID},
        {1, ICAP_LIVE_MODE},      {1, ICAP_SHOW_UO_EXPOSURE}, {1, CAP_USE_ZOOM_FOCUS}, {1, CAP_FIND_FOCUS},
        {1, ICAP_USE_AE_RECT},    {1, ICAP_CHECK_COLOR},     {1, ICAP_LIVE_SHADING},   {1, ICAP_LIVE_SHARPENING},
        {0, kExtra},              {1, CAP_LANGUAGE},         {1, ICAP_ALWAYS_LIVE},    {1, ICAP_FLIP_VERTICAL},
        {1, ICAP_FLIP_HORIZONTAL}, {1, CAP_SHOW_COLOR_WHEEL}, {1, CAP_CLOSE_AFTER_ACQUIRE}, {1, kAbout},
    };
    // Without a camera there are no groups, so the language and "About..." rows, children of
    // "Extra" otherwise, stand at level 0.
    const std::vector<std::pair<int, intptr_t>> withoutCamera = {{0, CAP_DEVICE}, {0, CAP_LANGUAGE}, {0, kAbout}};
    struct Case {
        const char* name;
        bool camera;
        bool arrivalPending;
        const std::vector<std::pair<int, intptr_t>>* shape;
        bool acquireEnabled;
    };
    // The third case opens with the camera present, so its tree first holds the full list. The
    // refill during the pending arrival has to bring it down to the same three rows as having no
    // camera.
    const Case cases[] = {
        {"colour camera", true, false, &withCamera, true},
        {"no camera", false, false, &withoutCamera, false},
        {"camera arrival pending", true, true, &withoutCamera, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(LoadScripted());
        std::unique_ptr<HeldArrival> held;
        ASSERT_NO_FATAL_FAILURE(Open(c.camera));
        if (c.arrivalPending) {
            // Installed only once the window is open, so that delays during opening are not held
            // up.
            held = std::make_unique<HeldArrival>();
            CKovixTwain::CameraEventProc(2, reinterpret_cast<uintptr_t>(source_.get()), 1, 0);
            // The pause is reached on another thread. Filling the tree before that is confirmed
            // would leave it to chance whether the arrival is already pending.
            ASSERT_TRUE(held->Reached());
            Dlg()->FillCapabilityTree();
        }
        EXPECT_EQ(Shape(), *c.shape);
        EXPECT_EQ(IsWindowEnabled(Dlg()->GetDlgItem(setupdlg::kAcquireButton)), c.acquireEnabled);
        EXPECT_TRUE(Fields(Dlg()).m_TreeReady);
        const std::vector<Row> rows = Rows();
        for (const Row& r : rows) {
            if (r.data == kCaptured || r.data == kLive || r.data == kExtra) {
                EXPECT_EQ(r.image, live::kIconGroupClosed) << r.text;
                EXPECT_TRUE(r.state & TVIS_BOLD) << r.text;
            } else if (r.data == kAbout) {
                EXPECT_EQ(r.text, "About...");
                EXPECT_EQ(r.image, live::kIconAbout);
            } else {
                // Apart from the groups and "About...", a row's data is its capability's id, which
                // leads back to the name the row has to show.
                EXPECT_EQ(r.text, source_->GetCap(uint32_t(r.data))->GetName());
            }
        }
        if (c.camera && !c.arrivalPending) {
            EXPECT_EQ(rows[2].text, "Captured Image");
            EXPECT_EQ(rows[10].text, "Live Image");
            EXPECT_EQ(rows[20].text, "Extra");
        }
        if (c.arrivalPending) {
            // The window goes before the camera is rebuilt.
            ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
            held->Release();
            // The released thread still has work to do with the source. TearDown has to wait for
            // it, or both would use the source at the same time.
            ASSERT_TRUE(lctest::WaitFor([] { return !CKovixTwain::ArrivalPending(); }));
        }
        // The next round loads a new source, so this one is taken down by hand. The framework
        // calls TearDown once more after the body, which is why TearDown has to cope with hardware
        // that is gone and an empty replaced_ list.
        TearDown();
    }
}

// Adds a capability the scripted camera lacks and expects the next fill to put its row between its
// fixed neighbours, not at the end of the group.
TEST_F(CapTree, ACapabilityThatAppearsGetsItsRowAtItsPlace) {
    ASSERT_NO_FATAL_FAILURE(Open());
    CTWAINCap* qvora = lctest::AddHardwareCap(Hardware(), source_.get(), ICAP_USE_QVORA, 1, TWTY_BOOL);
    ASSERT_NE(qvora, nullptr);
    Dlg()->FillCapabilityTree();
    const auto shape = Shape();
    const auto sharpen = std::find(shape.begin(), shape.end(), std::make_pair(1, intptr_t(ICAP_SHARPEN2)));
    ASSERT_NE(sharpen, shape.end());
    // Stepping two places past the found row stays inside the list, because "Use ROI" and the
    // later groups follow sharpening in the full tree.
    EXPECT_EQ(*(sharpen + 1), std::make_pair(1, intptr_t(ICAP_USE_QVORA)));
    EXPECT_EQ(*(sharpen + 2), std::make_pair(1, intptr_t(ICAP_USE_ROI)));
    // A boolean given the plain value icon shows the on box for 1.
    EXPECT_EQ(Image(ICAP_USE_QVORA), live::kIconBoolOn);
}

// Follows the open groups in two places at once: the tree's own expanded state and the list in
// CAP_EXPANDED_CAPS, from which a refilled tree gets its groups opened again.
TEST_F(CapTree, GroupsOpenedAndClosedStayThatWayWhenTheTreeIsFilledAgain) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Returns the recorded groups sorted, so the order of opening does not matter. The expected
    // lists are not sorted and have to be written in ascending order of the group values.
    auto expanded = [this] {
        std::vector<double> open;
        CTWAINCap* cap = source_->GetCap(CAP_EXPANDED_CAPS);
        double v = 0;
        // As with FindItem, the call advances the position and ends the loop by returning false;
        // an empty record gives an empty list.
        for (int p = -1; cap->GetValue(&v, CAPITEM_CURRENT, &p);) open.push_back(v);
        std::sort(open.begin(), open.end());
        return open;
    };
    ASSERT_TRUE(expanded().empty());
    ClickIcon(kLive);
    EXPECT_TRUE(IsOpen(kLive));
    EXPECT_EQ(Image(kLive), live::kIconGroupOpen);
    ClickIcon(kExtra);
    EXPECT_EQ(expanded(), (std::vector<double>{double(kLive), double(kExtra)}));

    Dlg()->FillCapabilityTree();
    EXPECT_TRUE(IsOpen(kLive));
    EXPECT_TRUE(IsOpen(kExtra));
    EXPECT_FALSE(IsOpen(kCaptured));
    // Every group comes with the closed folder, open or not.
    EXPECT_EQ(Image(kLive), live::kIconGroupClosed);
    EXPECT_EQ(Image(kCaptured), live::kIconGroupClosed);

    // Closing "Live Image" keeps it closed through the next fill; the other
    // open group stays recorded.
    ClickIcon(kLive);
    EXPECT_FALSE(IsOpen(kLive));
    EXPECT_EQ(expanded(), (std::vector<double>{double(kExtra)}));
    Dlg()->FillCapabilityTree();
    EXPECT_FALSE(IsOpen(kLive));
    EXPECT_TRUE(IsOpen(kExtra));

    // A click on the group's name opens nothing; the tree's own double
    // click does, and is remembered the same way.
    ClickLabel(kCaptured);
    EXPECT_FALSE(IsOpen(kCaptured));
    driver_.doubleClickAt(Tree(), LabelPoint(kCaptured));
    driver_.run();
    EXPECT_TRUE(IsOpen(kCaptured));
    EXPECT_EQ(Image(kCaptured), live::kIconGroupOpen);
    EXPECT_EQ(expanded(), (std::vector<double>{double(kCaptured), double(kExtra)}));
}

// Reads pixels back from the painted tree to tell rows drawn by the window, with a lighter value
// field at the right, from rows left to the tree control.
TEST_F(CapTree, ValueRowsAreDrawnInTwoColumnsAndBooleansByTheTree) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(GiveNamedFormat(ICAP_CAPT_FORMAT_ID, 1360, 1024, "Scripted full frame"));
    std::string shown;
    source_->GetCap(ICAP_CAPT_FORMAT_ID)->GetItemText(&shown, CAPITEM_CURRENT, nullptr);
    EXPECT_EQ(shown, "1360 x 1024\tScripted full frame");
    Dlg()->FillCapabilityTree();
    // Rows in closed groups have no rectangle: Label would return an empty one and the height
    // check in the loop would stop the test.
    OpenGroups();
    const HWND tree = Tree();
    // Both windows are painted now, as GetPixel below reads what is already on the surface and
    // does not cause any painting.
    UpdateWindow(Dlg()->handle());
    UpdateWindow(tree);
    RECT client{};
    GetClientRect(tree, &client);
    // The value column begins at five ninths of the width in whole pixels. A client width of 213
    // gives 1065 / 9 = 118, so the field starts at 122, four pixels further on.
    const int32_t column = client.right * 5 / 9;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The field is the button face made 40 lighter in each channel. The sum is limited before it
    // is narrowed to a byte: 240 + 40 = 280 becomes 255, where the bare cast would wrap to 24.
    const COLORREF field = RGB(uint8_t(std::min(255, int(GetRValue(face)) + 40)),
                               uint8_t(std::min(255, int(GetGValue(face)) + 40)),
                               uint8_t(std::min(255, int(GetBValue(face)) + 40)));
    HDC dc = GetDC(tree);
    // Counts pixels of exactly one colour. The right and bottom edges are excluded, so
    // neighbouring ranges such as 0 to 22 and 22 to column + 3 share no pixel.
    auto countIn = [&](int32_t left, int32_t right, const RECT& row, COLORREF colour) {
        int n = 0;
        for (int32_t y = row.top; y < row.bottom; ++y)
            for (int32_t x = left; x < right; ++x) n += GetPixel(dc, x, y) == colour;
        return n;
    };
    struct Case {
        intptr_t data;
        int level;
        bool twoColumns;
    };
    for (const Case& c : {Case{CAP_DEVICE, 0, true}, Case{ICAP_PIXELTYPE, 1, true}, Case{ICAP_CAPT_FORMAT_ID, 1, true},
                          Case{CAP_LANGUAGE, 1, true}, Case{ICAP_FLIP_VERTICAL, 1, false}, Case{kLive, 0, false}}) {
        SCOPED_TRACE(c.data);
        const RECT label = Label(c.data);
        // The label's rectangle covers only the text, so just its top and bottom are used and the
        // row is taken across the full client width.
        const RECT row{0, label.top, client.right, label.bottom};
        ASSERT_GT(row.bottom, row.top);
        // Area of the field without text. At a width of 213 it is 91 pixels wide (213 - 118 - 4).
        // The value's text has to cover some of it but less than half.
        const int fieldArea = (client.right - column - 4) * (row.bottom - row.top);
        const int fieldPixels = countIn(column + 4, client.right, row, field);
        if (c.twoColumns) {
            // The value field fills the row from column + 4 to the right
            // edge, apart from the value's text.
            EXPECT_EQ(GetPixel(dc, column + 4, row.top), field);
            EXPECT_EQ(GetPixel(dc, client.right - 1, row.bottom - 1), field);
            EXPECT_NE(GetPixel(dc, column + 3, row.top), field);
            EXPECT_GT(fieldPixels, fieldArea / 2);
            EXPECT_LT(fieldPixels, fieldArea);
            // The name is written in dark grey from its indent on, never
            // into the field.
            EXPECT_GT(countIn(c.level * 18 + 22, column + 3, row, RGB(56, 56, 56)), 0);
            // Names start 22 pixels in, plus 18 for each level: at 22 for the camera row, at 40
            // for a row inside a group. Nothing in the name's colour may lie left of that.
            EXPECT_EQ(countIn(0, c.level * 18 + 22, row, RGB(56, 56, 56)), 0);
        } else {
            EXPECT_EQ(fieldPixels, 0);
        }
    }
    ReleaseDC(tree, dc);
    EXPECT_TRUE(SaveWindowPicture(Dlg()->handle(), PicturePath("dlgtree-camera.png")));
}

// Calls the custom-draw handler directly on a memory bitmap and compares the result, pixel by
// pixel, with a reference picture painted here. Any change to the handler's positions, colours or
// text flags has to be made in twoColumns too.
TEST_F(CapTree, TheTwoColumnsShowTheFormatSplitAtItsFirstCommaAndCleanedTexts) {
    ASSERT_NO_FATAL_FAILURE(Open());
    RECT client{};
    GetClientRect(Tree(), &client);
    const int32_t width = client.right, height = 18;
    const int32_t column = width * 5 / 9;
    const HFONT font = reinterpret_cast<HFONT>(SendMessage(Tree(), WM_GETFONT, 0, 0));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF field = RGB(uint8_t(std::min(255, int(GetRValue(face)) + 40)),
                               uint8_t(std::min(255, int(GetGValue(face)) + 40)),
                               uint8_t(std::min(255, int(GetBValue(face)) + 40)));
    // A row of the tree's width on white with the tree's font, read back.
    auto picture = [&](const std::function<void(HDC)>& draw) {
        // Starts from a white row, so whatever the callback leaves unpainted stays white and is
        // compared as well. Window and reference go through the same bitmap, font and size, so
        // only the drawing itself can make a difference.
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
        HBITMAP oldBitmap = SelectObject(dc, bitmap);
        HFONT oldFont = font ? SelectObject(dc, font) : nullptr;
        const RECT all{0, 0, width, height};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
        draw(dc);
        std::vector<COLORREF> pixels;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
        if (font) SelectObject(dc, oldFont);
        // The bitmap has to be selected out of the device context before it is deleted, as GDI
        // does not delete an object that is still selected.
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return pixels;
    };
    // What the window draws for a row of level 1.
    auto drawn = [&](uint32_t id, intptr_t* result) {
        // Builds by hand the notification the tree sends before it paints an item. The handler
        // learns the capability from lItemlParam and the indent from iLevel, so no real row of
        // that id has to be visible.
        return picture([&](HDC dc) {
            NMTVCUSTOMDRAW draw{};
            draw.nmcd.hdr.hwndFrom = Tree();
            draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            draw.nmcd.hdc = dc;
            draw.nmcd.rc = RECT{0, 0, width, height};
            draw.nmcd.lItemlParam = intptr_t(id);
            draw.iLevel = 1;
            *result = Dlg()->OnTreeCustomDraw(&draw);
        });
    };
    // A name left in dark grey and a value on the lighter field.
    auto twoColumns = [&](const std::string& name, const std::string& value) {
        // The name gets the span from 40, the indent of level 1, to column + 2, and is cut with an
        // ellipsis if too long. The value stands at column + 6 on a field that starts at column +
        // 4.
        return picture([&](HDC dc) {
            RECT nameRect{18 + 22, 0, column + 2, height};
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(56, 56, 56));
            DrawText(dc, name, &nameRect, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
            const RECT valueRect{column + 4, 0, width, height};
            HBRUSH brush = CreateSolidBrush(field);
            FillRect(dc, &valueRect, brush);
            DeleteObject(brush);
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, field);
            TextOut(dc, column + 6, 3, value);
        });
    };
    struct Case {
        uint32_t id;
        const char* label;
        const char* text;
        const char* name;    // null: the tree draws the row itself
        const char* value;
    };
    // A tab becomes a comma and a space, and doubled commas become one. The first text thus turns
    // into "1360 x 1024, Standard, binned", and a format row splits it at the first comma into
    // name and value, without its label. "Custom" has no comma and leaves the value empty. Other
    // rows keep their label as the name and the whole cleaned text as the value.
    const Case cases[] = {
        {ICAP_CAPT_FORMAT_ID, "Format     .", "1360 x 1024\tStandard,, binned", "1360 x 1024", "Standard, binned"},
        {ICAP_LIVE_FORMAT_ID, "Format     .", "Custom", "Custom", ""},
        {ICAP_WHITE_BALANCE, "White balance", "Soft\tround,,edged", "White balance", "Soft, round,edged"},
        {ICAP_FLIP_VERTICAL, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The replaced capabilities are put back by TearDown. The boolean has no text here and
        // keeps its own capability.
        if (c.text) ReplaceWithText(c.id, c.label, c.text);
        // Neither of the two expected answers is -1, so a result that was not written cannot pass.
        intptr_t result = -1;
        const std::vector<COLORREF> row = drawn(c.id, &result);
        if (!c.name) {
            EXPECT_EQ(result, intptr_t(CDRF_DODEFAULT));
            // Besides returning the default answer, the handler must have painted nothing: the row
            // equals an untouched white one.
            EXPECT_EQ(row, picture([](HDC) {}));
            continue;
        }
        EXPECT_EQ(result, intptr_t(CDRF_SKIPDEFAULT));
        EXPECT_TRUE(row == twoColumns(c.name, c.value));
        // The whole text in either column would show.
        EXPECT_FALSE(row == twoColumns(c.label, c.text));
    }
}

// Checks the tree without a camera in a rendered picture of the whole dialog, so that something
// painted over the tree by its parent would be noticed too.
TEST_F(CapTree, PicturesWithAndWithoutACamera) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // The notice that no camera is there stands in the tree's place; once
    // it is closed the tree shows, painted over nothing the window paints
    // after it.
    ASSERT_NE(Dlg()->PanelId(), 0);
    Dlg()->ClosePanel();
    driver_.run();
    ASSERT_EQ(Dlg()->PanelId(), 0);
    ASSERT_TRUE(IsWindowVisible(Tree()));
    ASSERT_EQ(Rows().size(), 3u);
    Picture shot;
    ASSERT_TRUE(RenderWindow(Dlg()->handle(), &shot));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF field = RGB(uint8_t(std::min(255, int(GetRValue(face)) + 40)),
                               uint8_t(std::min(255, int(GetGValue(face)) + 40)),
                               uint8_t(std::min(255, int(GetBValue(face)) + 40)));
    RECT tree{};
    GetWindowRect(Tree(), &tree);
    RECT frame{};
    GetWindowRect(Dlg()->handle(), &frame);
    int fieldPixels = 0, namePixels = 0;
    for (int32_t y = tree.top; y < tree.bottom; ++y)
        for (int32_t x = tree.left; x < tree.right; ++x) {
            // Both rectangles are in screen coordinates, while the picture starts at the dialog's
            // own corner; subtracting the frame's origin converts one to the other.
            const COLORREF c = shot.colour(x - frame.left, y - frame.top);
            fieldPixels += c == field;
            namePixels += c == RGB(56, 56, 56);
        }
    // The value fields and names of the camera and language rows.
    EXPECT_GT(fieldPixels, 200);
    EXPECT_GT(namePixels, 0);
    EXPECT_TRUE(SaveWindowPicture(Dlg()->handle(), PicturePath("dlgtree-no-camera.png")));
    EXPECT_TRUE(std::filesystem::file_size(PicturePath("dlgtree-no-camera.png")) > 0);
}

// Asks for tips through the tree and, at the end, straight from the handler. Rows without a tip
// are part of the table, as an empty answer is their expected result.
TEST_F(CapTree, ToolTipsShowNameAndValueButNotForBooleansAndTheQuietOnes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    OpenGroups();
    auto current = [this](uint32_t id) {
        std::string text;
        source_->GetCap(id)->GetItemText(&text, CAPITEM_CURRENT, nullptr);
        return text;
    };
    // The format's label "Format     ." loses its filler; the text the
    // source makes of its mode, "w x h<tab>name", shows with a comma,
    // doubled commas as one.
    ASSERT_NO_FATAL_FAILURE(GiveNamedFormat(ICAP_LIVE_FORMAT_ID, 640, 480, "Live,, binned"));
    // GiveNamedFormat sets no label, so the replacement gets one here; the tree is filled again
    // afterwards to take it up.
    Hardware()->Records().m_caps.Find(ICAP_LIVE_FORMAT_ID)->SetLabel("Format     .");
    Dlg()->FillCapabilityTree();
    OpenGroups();
    EXPECT_EQ(current(ICAP_LIVE_FORMAT_ID), "640 x 480\tLive,, binned");
    struct Case {
        intptr_t data;
        std::string tip;
    };
    const Case cases[] = {
        {ICAP_LIVE_FORMAT_ID, "Format:\n640 x 480, Live, binned"},
        {CAP_DEVICE, "Active Camera:\nScripted, 00000000"},
        {ICAP_FLIP_VERTICAL, ""},
        {ICAP_PIXELTYPE, ""},
        {ICAP_BITDEPTH, ""},
        {ICAP_SHARPEN2, ""},
        {ICAP_LIVE_MODE, ""},
        {kLive, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // Cleared before each request, so the check after it shows that this very request set the
        // flag, even where the tip is empty.
        Fields(Dlg()).m_TooltipShown = false;
        EXPECT_EQ(TreeInfoTip(Tree(), Find(c.data)), c.tip);
        EXPECT_TRUE(Fields(Dlg()).m_TooltipShown);
    }
    // A buffer shorter than the tip gets as much as fits, terminated.
    char small[9];
    // Filling the buffer with letters makes a missing terminator visible. Of its nine bytes the
    // last goes to the terminator, so eight characters of "Active Camera:" remain: "Active C".
    std::memset(small, 'x', sizeof small);
    NMTVGETINFOTIP tip{};
    tip.pszText = small;
    tip.cchTextMax = int32_t(sizeof small);
    tip.hItem = Find(CAP_DEVICE);
    tip.lParam = CAP_DEVICE;
    Dlg()->OnTreeGetInfoTip(&tip);
    EXPECT_EQ(std::string(small), "Active C");
}

// Works through clicks that build on one another: the expected values hold only in this order, as
// a click reverses what the one before it left behind.
TEST_F(CapTree, ClicksSwitchBooleansAndTheOverlayRowsKeepTheirOwnIcons) {
    ASSERT_NO_FATAL_FAILURE(Open());
    OpenGroups();
    // A live format that cannot zoom.
    ASSERT_NO_FATAL_FAILURE(GiveLiveFormat(3));
    ASSERT_FALSE(Hardware()->LiveModeIsKindOne());
    struct Case {
        intptr_t data;
        bool onIcon;       // on the icon, else on the label
        double after;      // the value after the click (-1: the click is ignored)
        int icon;
    };
    // Vertical flip goes from 0 to 1 with a click on the label and back to 0 with one on the icon,
    // so both places count as hits. The spot exposure row is left at 1, which the zoom check after
    // the loop relies on.
    const Case cases[] = {
        {ICAP_FLIP_VERTICAL, false, 1, live::kIconBoolOn},
        {ICAP_FLIP_VERTICAL, true, 0, live::kIconBoolOff},
        {CAP_FIND_FOCUS, false, 1, live::kIconFocusOn},
        {CAP_FIND_FOCUS, false, 0, live::kIconFocusOff},
        {ICAP_CHECK_COLOR, true, 1, live::kIconCheckColorOn},
        {ICAP_USE_ROI, false, 1, live::kIconRoiOn},
        {ICAP_USE_ROI, false, 0, live::kIconRoiOff},
        {ICAP_USE_AE_RECT, true, 1, live::kIconSpotOn},
        // Zoom focus cannot be had in a live format that cannot zoom.
        {CAP_USE_ZOOM_FOCUS, false, -1, live::kIconFocusOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // Read before the click, as an ignored click is expected to leave just this value.
        const double before = Value(uint32_t(c.data));
        if (c.onIcon) ClickIcon(c.data);
        else ClickLabel(c.data);
        EXPECT_EQ(Value(uint32_t(c.data)), c.after < 0 ? before : c.after);
        EXPECT_EQ(Image(c.data), c.icon);
        // The clicked row becomes the context even when the click changes nothing, as in the zoom
        // focus case.
        EXPECT_EQ(Fields(Dlg()).m_ContextCapId, uint32_t(c.data));
    }
    // Spot exposure is left alone while the image is zoomed.
    Fields(Dlg()).m_Zoom = 1.0;
    ClickLabel(ICAP_USE_AE_RECT);
    EXPECT_EQ(Value(ICAP_USE_AE_RECT), 1);
    Fields(Dlg()).m_Zoom = 0.0;
    // A click on "About..." opens the about panel in the tree's place.
    ClickLabel(kAbout);
    EXPECT_EQ(Dlg()->PanelId(), CSetupDlg3::kAboutPanel);
    Dlg()->ClosePanel();
    // Right of the label is no hit on the item.
    RECT label = Label(ICAP_FLIP_HORIZONTAL);
    // Twenty pixels past the label's end, at the same height, is still on the row but not on its
    // icon or text, so the flip must stay at 0.
    driver_.clickAt(Tree(), POINT{label.right + 20, (label.top + label.bottom) / 2});
    driver_.run();
    EXPECT_EQ(Value(ICAP_FLIP_HORIZONTAL), 0);
    EXPECT_FALSE(Beeped());
}

// Sets two refusals side by side: a capability withheld from the user answers a click with a beep,
// while a read-only one stays silent and is shown dimmed.
TEST_F(CapTree, ACapabilityTheUserMayNotChangeOnlyBeeps) {
    ASSERT_NO_FATAL_FAILURE(Open());
    OpenGroups();
    // Taking the id out of the list of user-changeable capabilities is enough to make IsChangeable
    // false; the capability itself is not altered.
    ASSERT_TRUE(source_->SetCapValue(CAP_USER_CHANGEABLE_CAPS, ICAP_FLIP_VERTICAL, CAPITEM_REMOVE | CAPITEM_CURRENT,
                                     true));
    ASSERT_FALSE(source_->GetCap(ICAP_FLIP_VERTICAL)->IsChangeable());
    ClickLabel(ICAP_FLIP_VERTICAL);
    EXPECT_EQ(Value(ICAP_FLIP_VERTICAL), 0);
    EXPECT_TRUE(Beeped());
    RightClick(ICAP_FLIP_VERTICAL);
    EXPECT_TRUE(driver_.popupMenus().empty());
    // One beep from the left click and one from the right click, as the record keeps both.
    EXPECT_EQ(driver_.beeps().size(), 2u);
    // A right click beside every item beeps too: nothing to offer.
    driver_.rightClickAt(Tree(), POINT{5, 690});
    driver_.run();
    EXPECT_EQ(driver_.beeps().size(), 3u);
    EXPECT_TRUE(driver_.popupMenus().empty());

    // A read-only quality mode ignores the click without a sound, and the
    // tree shows it dimmed.
    CTWAINCap* qvora = lctest::AddHardwareCap(Hardware(), source_.get(), ICAP_USE_QVORA, 0, TWTY_BOOL);
    Dlg()->FillCapabilityTree();
    OpenGroups();
    Dlg()->UpdateTreeStates();
    EXPECT_FALSE(Rows().empty());
    EXPECT_EQ(SendMessage(Tree(), TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(Find(ICAP_USE_QVORA)), TVIS_CUT), 0);
    // Built by hand with read-only access. Notifications are off while its value is set, so the
    // dialog hears nothing of an object that is not yet in the hardware's list.
    CTWAINCap* readOnly = CTWAINCap::CreateOneValue(ICAP_USE_QVORA, TWTY_BOOL, 0, source_.get(), true,
                                                    CAPACCESS_READONLY);
    readOnly->SetNotify(false);
    readOnly->SetValue(0, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
    readOnly->SetNotify(true);
    // Both objects have the same id, so the old one leaves the list before the new one enters. The
    // test added it itself and deletes it here; going through Replace would make TearDown put it
    // back.
    Hardware()->Records().m_caps.Remove(qvora);
    delete qvora;
    Hardware()->Records().m_caps.Add(readOnly);
    Dlg()->FillCapabilityTree();
    OpenGroups();
    Dlg()->UpdateTreeStates();
    EXPECT_EQ(SendMessage(Tree(), TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(Find(ICAP_USE_QVORA)), TVIS_CUT),
              intptr_t(TVIS_CUT));
    // Earlier steps have already beeped, so silence is shown by an unchanged count, not by an
    // empty record.
    const size_t beeps = driver_.beeps().size();
    ClickLabel(ICAP_USE_QVORA);
    RightClick(ICAP_USE_QVORA);
    EXPECT_EQ(Value(ICAP_USE_QVORA), 0);
    EXPECT_EQ(driver_.beeps().size(), beeps);
    EXPECT_TRUE(driver_.popupMenus().empty());
}

// Shows that the periodic update writes the exposure text only while automatic brightness is off.
TEST_F(CapTree, TheTreeStatesTickShowsTheExposureOnlyWhileItIsSetByHand) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::string exposure;
    ASSERT_TRUE(source_->GetCap(ICAP_EXPOSURETIME)->GetItemText(&exposure, CAPITEM_CURRENT, nullptr));
    ASSERT_FALSE(exposure.empty());
    struct Case {
        double autoBright;
        bool refreshed;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.autoBright);
        ASSERT_TRUE(source_->SetCapValue(ICAP_AUTOBRIGHT, c.autoBright, CAPITEM_CURRENT, false));
        ASSERT_EQ(Value(ICAP_AUTOBRIGHT), c.autoBright);
        // A text the update would not produce tells the two outcomes apart: it survives when the
        // field is left alone and is overwritten when it is refreshed.
        SetDlgItemText(Dlg()->handle(), setupdlg::kExposureText, "stale");
        Dlg()->UpdateTreeStates();
        EXPECT_EQ(GetDlgItemText(Dlg()->handle(), setupdlg::kExposureText), c.refreshed ? exposure : "stale");
    }
}

// Opens one value menu after another in a single window. Menu positions 0 to 4 in the driver's
// record follow the order of the right clicks, so an added click shifts the later ones.
TEST_F(CapTree, ValueMenusOfferTheSelectableValuesAndSetTheChosenOne) {
    ASSERT_NO_FATAL_FAILURE(Open());
    OpenGroups();
    // An enumeration: one item per selectable value, the current one marked.
    CTWAINCap* sharpen = source_->GetCap(ICAP_SHARPEN2);
    const std::vector<std::string> texts = Selectable(sharpen);
    // The third text is chosen below, so fewer than three would read past the end of the list.
    ASSERT_GE(texts.size(), 3u);
    // The answer is queued before the click, because the menu opens and closes while RightClick
    // runs the driver.
    driver_.answerPopupMenus({PopupAnswer{0, texts[2]}});
    RightClick(ICAP_SHARPEN2);
    ASSERT_EQ(driver_.popupMenus().size(), 1u);
    EXPECT_EQ(driver_.popupMenus()[0].items, texts);
    // Value commands are numbered from kFirstValueCommand in menu order, so the third entry, index
    // 2, is the first command plus 2.
    EXPECT_EQ(driver_.popupMenus()[0].chosen, setupdlg::kFirstValueCommand + 2);
    EXPECT_EQ(sharpen->GetCurrentIndex(), 2);

    // A boolean: "On" and "Off"; the choice shows in the icon at once.
    driver_.answerPopupMenus({PopupAnswer{0, "On"}});
    RightClick(ICAP_FLIP_HORIZONTAL);
    ASSERT_EQ(driver_.popupMenus().size(), 2u);
    EXPECT_EQ(driver_.popupMenus()[1].items, (std::vector<std::string>{"On", "Off"}));
    EXPECT_EQ(Value(ICAP_FLIP_HORIZONTAL), 1);
    EXPECT_EQ(Image(ICAP_FLIP_HORIZONTAL), live::kIconBoolOn);
    // A rectangle row's menu works on its rectangle, which has no values:
    // the menu holds its one command and nothing is added to it.
    RightClick(ICAP_USE_ROI);
    ASSERT_EQ(driver_.popupMenus().size(), 3u);
    EXPECT_EQ(driver_.popupMenus()[2].items, (std::vector<std::string>{"Set &Rectangle..."}));
    // The context is the rectangle's capability and not the boolean of the clicked row, so the
    // menu's command acts on the rectangle.
    EXPECT_EQ(Fields(Dlg()).m_pContextCap, source_->GetCap(ICAP_ROI));

    // "Off" chosen for zoom focus shows the plain boolean's off box, not
    // the focus icon (a live format that can zoom lets the menu open).
    ASSERT_NO_FATAL_FAILURE(GiveLiveFormat(1));
    // Starts from 1, so that choosing "Off" is a real change of value and of icon.
    ASSERT_TRUE(source_->SetCapValue(CAP_USE_ZOOM_FOCUS, 1, CAPITEM_CURRENT, false));
    OpenGroups();
    ASSERT_EQ(Image(CAP_USE_ZOOM_FOCUS), live::kIconFocusOn);
    driver_.answerPopupMenus({PopupAnswer{0, "Off"}});
    RightClick(CAP_USE_ZOOM_FOCUS);
    ASSERT_EQ(driver_.popupMenus().size(), 4u);
    EXPECT_EQ(driver_.popupMenus()[3].items, (std::vector<std::string>{"On", "Off"}));
    EXPECT_EQ(Value(CAP_USE_ZOOM_FOCUS), 0);
    EXPECT_EQ(Image(CAP_USE_ZOOM_FOCUS), live::kIconBoolOff);

    // The camera list is offered greyed while changing cameras is not
    // allowed, and nothing greyed can be chosen.
    ASSERT_TRUE(source_->SetCapValue(CAP_CHANGE_CAMERA_ALLOWED, 0, CAPITEM_CURRENT, false));
    const std::string camera = source_->GetCapString(CAP_DEVICE, "", CAPITEM_CURRENT);
    // This answer names a command instead of a text; it points at the first camera, which is
    // greyed.
    driver_.answerPopupMenus({PopupAnswer{setupdlg::kFirstValueCommand, ""}});
    RightClick(CAP_DEVICE);
    ASSERT_EQ(driver_.popupMenus().size(), 5u);
    const std::vector<std::string> devices = driver_.popupMenus()[4].items;
    ASSERT_FALSE(devices.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix with which the driver marks greyed entries.
    for (const std::string& d : devices) EXPECT_EQ(d.rfind("[grey]", 0), 0u) << d;
    EXPECT_EQ(driver_.popupMenus()[4].chosen, 0u);
    EXPECT_EQ(source_->GetCapString(CAP_DEVICE, "", CAPITEM_CURRENT), camera);

    // A value command without a context does nothing.
    Fields(Dlg()).m_pContextCap = nullptr;
    // This command would select the second value if sharpening were still the context. The index
    // left at 2 by the first menu shows that nothing was set.
    Dlg()->OnValueCommand(setupdlg::kFirstValueCommand + 1);
    EXPECT_EQ(sharpen->GetCurrentIndex(), 2);
}

// Goes through the right-click menus row by row. A case may change the source or the hardware's
// records first, and such changes stay in force for the cases after it.
TEST_F(CapTree, EachRowRightClickedOffersItsMenuWithItsEnablingsAndContext) {
    ASSERT_NO_FATAL_FAILURE(Open());
    OpenGroups();
    // The rows' own capabilities made the user's, as a camera with saved
    // settings lists them.
    for (uint32_t id : {uint32_t(ICAP_WHITE_BALANCE), uint32_t(CAP_CONFIGURATION), uint32_t(ICAP_SHADING_REFERENCE),
                        uint32_t(ICAP_LIVE_SHADING)})
        ASSERT_TRUE(source_->SetCapValue(CAP_USER_CHANGEABLE_CAPS, id, CAPITEM_VALUE | CAPITEM_CURRENT, true));
    // Adds an id to the user-changeable list or takes it out. A failed assertion only leaves the
    // lambda, so the loop calls prepare inside a macro that stops the test as well.
    auto mayChange = [this](uint32_t id, bool may) {
        ASSERT_TRUE(source_->SetCapValue(CAP_USER_CHANGEABLE_CAPS, id,
                                         may ? CAPITEM_VALUE | CAPITEM_CURRENT : CAPITEM_REMOVE | CAPITEM_CURRENT,
                                         true));
    };
    const std::vector<std::string> onOff = {"On", "Off"}, greyOnOff = {"[grey]On", "[grey]Off"};
    struct Case {
        const char* name;
        intptr_t row;
        std::function<void()> prepare;
        std::vector<std::string> first;   // the menu's own items
        bool values;                      // the capability's selectable values follow
        uint32_t context;
    };
    // The two grey-image cases stand last because the first of them switches the pixel type for
    // good; cases that need a colour image have to come before them. Where row and context differ,
    // the menu belongs to the row's rectangle.
    const Case cases[] = {
        {"white balance, its files not the user's", ICAP_WHITE_BALANCE, [&] { mayChange(0x8040, false); },
         {"[grey]&Save / Delete...", "&Reset", "-"}, true, ICAP_WHITE_BALANCE},
        {"white balance, its files the user's", ICAP_WHITE_BALANCE, [&] { mayChange(0x8040, true); },
         {"&Save / Delete...", "&Reset", "-"}, true, ICAP_WHITE_BALANCE},
        {"configuration, its files not the user's", CAP_CONFIGURATION, [&] { mayChange(0x8041, false); },
         {"[grey]Save &Current", "[grey]&Save / Delete...", "&Reset", "-"}, true, CAP_CONFIGURATION},
        {"configuration, its files the user's", CAP_CONFIGURATION, [&] { mayChange(0x8041, true); },
         {"Save &Current", "&Save / Delete...", "&Reset", "-"}, true, CAP_CONFIGURATION},
        {"shading without a black reference", ICAP_SHADING_REFERENCE, [&] { Hardware()->Records().m_bBlackRefValid = false; },
         {"&Save / Delete...", "Get &black Reference...", "[grey]Get &white Reference...", "-"}, true,
         ICAP_SHADING_REFERENCE},
        {"shading with a black reference", ICAP_SHADING_REFERENCE, [&] { Hardware()->Records().m_bBlackRefValid = true; },
         {"&Save / Delete...", "Get &black Reference...", "Get &white Reference...", "-"}, true,
         ICAP_SHADING_REFERENCE},
        {"find focus works on the focus rectangle", CAP_FIND_FOCUS, [] {}, {"Set &Rectangle..."}, false,
         ICAP_FOCUS_RECT},
        {"region of interest", ICAP_USE_ROI, [] {}, {"Set &Rectangle..."}, false, ICAP_ROI},
        {"spot exposure unzoomed", ICAP_USE_AE_RECT, [] {}, {"Set &Rectangle..."}, false, ICAP_AE_RECT},
        {"check colour of a colour image", ICAP_CHECK_COLOR, [] {}, {"Set &Rectangle..."}, false, ICAP_COLOR_RECT},
        {"colour wheel of a colour image, no separator", CAP_SHOW_COLOR_WHEEL, [] {}, onOff, false,
         CAP_SHOW_COLOR_WHEEL},
        {"live shading without a white reference", ICAP_LIVE_SHADING, [&] { Hardware()->Records().m_bWhiteRefValid = false; },
         greyOnOff, false, ICAP_LIVE_SHADING},
        {"live shading with a white reference", ICAP_LIVE_SHADING, [&] { Hardware()->Records().m_bWhiteRefValid = true; },
         onOff, false, ICAP_LIVE_SHADING},
        {"any other boolean", ICAP_FLIP_VERTICAL, [] {}, onOff, false, ICAP_FLIP_VERTICAL},
        {"check colour of a grey image", ICAP_CHECK_COLOR,
         [&] {
             ASSERT_TRUE(source_->SetCapValue(ICAP_PIXELTYPE, TWPT_GRAY, CAPITEM_CURRENT, false));
             // A row in a closed group cannot be clicked. OpenGroups clicks only groups that are
             // closed, so calling it again does not close an open one.
             OpenGroups();
         },
         {"[grey]Set &Rectangle..."}, false, ICAP_COLOR_RECT},
        {"colour wheel of a grey image", CAP_SHOW_COLOR_WHEEL, [] {}, greyOnOff, false, CAP_SHOW_COLOR_WHEEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.prepare());
        // Comparing the count before and after proves that this click opened a menu; otherwise the
        // last record could still be that of the previous case.
        const size_t shown = driver_.popupMenus().size();
        RightClick(c.row);
        ASSERT_EQ(driver_.popupMenus().size(), shown + 1);
        std::vector<std::string> expected = c.first;
        // The selectable values follow the menu's own items, after the "-" that stands for the
        // separator. Menus whose own items are already the values, such as "On" and "Off", get
        // nothing appended.
        if (c.values)
            for (const std::string& value : Selectable(source_->GetCap(c.context))) expected.push_back(value);
        EXPECT_EQ(driver_.popupMenus().back().items, expected);
        EXPECT_EQ(Fields(Dlg()).m_ContextCapId, c.context);
        EXPECT_EQ(Fields(Dlg()).m_pContextCap, source_->GetCap(c.context));
        EXPECT_EQ(driver_.popupMenus().back().owner, Dlg()->handle());
    }
    Hardware()->Records().m_bBlackRefValid = false;
    Hardware()->Records().m_bWhiteRefValid = false;

    // The Extra group opens its own menu, a little up and left of the
    // pointer.
    POINT at = LabelPoint(kExtra);
    // The driver records a menu's position in screen coordinates, so the clicked point is
    // converted from the tree's client area before the two are compared.
    ClientToScreen(Tree(), &at);
    const size_t shown = driver_.popupMenus().size();
    RightClick(kExtra);
    ASSERT_EQ(driver_.popupMenus().size(), shown + 1);
    const PopupRecord extra = driver_.popupMenus().back();
    ASSERT_FALSE(extra.items.empty());
    EXPECT_EQ(extra.items[0], "2800K");
    // The menu opens three pixels up and left of the pointer: a click at 100, 200 on the screen
    // gives 97, 197.
    EXPECT_EQ(extra.pt.x, at.x - 3);
    EXPECT_EQ(extra.pt.y, at.y - 3);
    EXPECT_FALSE(Beeped());
}

// Saves a configuration with one setting changed, changes the setting back and expects the menu
// choice to bring it in again, both in the capability and in the refilled tree.
TEST_F(CapTree, AConfigurationChosenFromItsMenuIsLoaded) {
    ASSERT_NO_FATAL_FAILURE(Open());
    OpenGroups();
    // The hardware layer lists only saved capabilities as the user's: the
    // configuration joins the list here.
    ASSERT_TRUE(source_->SetCapValue(CAP_USER_CHANGEABLE_CAPS, CAP_CONFIGURATION, CAPITEM_VALUE | CAPITEM_CURRENT,
                                     true));
    ASSERT_TRUE(source_->GetCap(CAP_CONFIGURATION)->IsChangeable());
    ASSERT_TRUE(source_->SetCapValue(ICAP_FLIP_VERTICAL, 1, CAPITEM_CURRENT, false));
    ASSERT_EQ(source_->SaveConfiguration("Upside", true, true), 0);
    // Brings the newly saved name into the configuration's values, from which the menu below is
    // built.
    source_->UpdateConfigurationList();
    // Back to 0 after saving, so that a 1 at the end can only come from loading "Upside".
    ASSERT_TRUE(source_->SetCapValue(ICAP_FLIP_VERTICAL, 0, CAPITEM_CURRENT, false));
    Dlg()->FillCapabilityTree();
    OpenGroups();
    ASSERT_EQ(Image(ICAP_FLIP_VERTICAL), live::kIconBoolOff);

    driver_.answerPopupMenus({PopupAnswer{0, "Upside"}});
    RightClick(CAP_CONFIGURATION);
    ASSERT_EQ(driver_.popupMenus().size(), 1u);
    // A command of 0 means that no entry was chosen, so this confirms that "Upside" was on offer
    // before its effect is checked.
    ASSERT_NE(driver_.popupMenus()[0].chosen, 0u);
    EXPECT_EQ(source_->GetCapString(CAP_CONFIGURATION, "", CAPITEM_CURRENT), "Upside");
    EXPECT_EQ(Value(ICAP_FLIP_VERTICAL), 1);
    // The tree was filled again and shows the loaded value.
    OpenGroups();
    EXPECT_EQ(Image(ICAP_FLIP_VERTICAL), live::kIconBoolOn);
}

} // namespace
