// The combo box, the tree view and the list view: their messages as tables,
// notifications, hit tests, custom draw and pictures.
#include "UiFixture.h"

#include "ui/Lists.h"

#include <cstring>
#include <functional>
#include <string>

namespace uitest {
namespace {

using ListTest = UiTest;

// Passes a string through the lParam of a message. The pointer has to stay valid just for the
// call, as SendMessage returns after the message was handled.
intptr_t Text(const char* s) { return reinterpret_cast<intptr_t>(s); }

// Gives the notification codes one control sent its parent, in arrival order. WM_COMMAND holds the
// sender's handle in lParam and the code in the high word of wParam, so notices of other controls
// and menu commands drop out.
std::vector<int> Notices(const Recorder& r, HWND from) {
    std::vector<int> out;
    for (const Message& m : r.only(WM_COMMAND))
        if (reinterpret_cast<HWND>(m.lParam) == from) out.push_back(HIWORD(m.wParam));
    return out;
}

// A parent that copies what its notifications carry while they are alive.
class NotifyRecorder : public Recorder {
public:
    struct Notice {
        HWND from;
        uint32_t code;
        // Filled for TVN_ITEMEXPANDED and TVN_SELCHANGED and 0 for other codes, TVN_ITEMEXPANDING
        // included.
        intptr_t itemData;   // tree notices: the new item's data
        // Filled for clicks in a list view and all zero otherwise, so look at the code before
        // reading it.
        NMITEMACTIVATE activate;
    };
    std::vector<Notice> notices;

    // Copies the parts the tests need, then hands the message to Recorder in every case, so a
    // test's answer function still decides the reply.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == WM_NOTIFY) {
            const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
            Notice n{hdr->hwndFrom, hdr->code, 0, {}};
            if (hdr->code == TVN_ITEMEXPANDED || hdr->code == TVN_SELCHANGED)
                n.itemData = reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew.lParam;
            // The class is checked because a tree view sends NM_CLICK with a bare NMHDR; reading
            // the larger NMITEMACTIVATE there would run past its end.
            if ((hdr->code == NM_CLICK || hdr->code == NM_RCLICK) && GetClassName(hdr->hwndFrom) == WC_LISTVIEW)
                n.activate = *reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            // Custom draw comes with painting and info tips with hovering. Keeping them out lets
            // tests compare whole sequences of codes without counting repaints.
            if (hdr->code != NM_CUSTOMDRAW && hdr->code != TVN_GETINFOTIP) notices.push_back(n);
        }
        return Recorder::WindowProc(message, wParam, lParam);
    }
};

// The WM_NOTIFY counterpart of Notices: the codes kept from one sender, in order.
std::vector<uint32_t> NotifyCodes(const NotifyRecorder& r, HWND from) {
    std::vector<uint32_t> out;
    for (const auto& n : r.notices)
        if (n.from == from) out.push_back(n.code);
    return out;
}

// ---- combo box --------------------------------------------------------------------

HWND MakeCombo(HWND parent, uint32_t style = CBS_DROPDOWN | CBS_SORT) {
    HWND combo = MakeChild(parent, WC_COMBOBOX, "", style | WS_TABSTOP, RECT{10, 10, 160, 32}, 40);
    // The strings go in unsorted. With the default CBS_SORT they end up as Bayer 0, mono 8 1, RGB
    // 24 2, rgb 48 3 and YUV 4, and the tests below count on these indexes.
    for (const char* s : {"mono 8", "RGB 24", "Bayer", "rgb 48", "YUV"}) SendMessage(combo, CB_ADDSTRING, 0, Text(s));
    return combo;
}

std::string Item(HWND combo, intptr_t i) {
    char buffer[64] = {0};
    // The buffer holds 63 characters and the terminator, so a longer item gives "?" instead of
    // being copied. CB_ERR is negative and passes this check; the zeroed buffer then yields an
    // empty string.
    if (SendMessage(combo, CB_GETLBTEXTLEN, uintptr_t(i)) >= intptr_t(sizeof buffer)) return "?";
    SendMessage(combo, CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(buffer));
    return buffer;
}

TEST_F(ListTest, ComboSortsWithoutCase) {
    Recorder frame;
    HWND combo = MakeCombo(MakeFrame(&frame));
    ASSERT_EQ(SendMessage(combo, CB_GETCOUNT), 5);
    std::vector<std::string> items;
    for (int i = 0; i < 5; ++i) items.push_back(Item(combo, i));
    // Sorting by byte value would put the capitals first: Bayer, RGB 24, YUV, mono 8, rgb 48.
    EXPECT_EQ(items, (std::vector<std::string>{"Bayer", "mono 8", "RGB 24", "rgb 48", "YUV"}));
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 9), CB_ERR);
    // The null buffer shows that the index is checked before anything is written.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 9, reinterpret_cast<intptr_t>(nullptr)), CB_ERR);
}

// One search: the message, the row after which it starts, the text, and the row expected or
// CB_ERR.
struct FindCase {
    uint32_t message;
    // The search looks at the row after this one first, so -1 starts at the top.
    intptr_t start;
    const char* text;
    intptr_t expected;
};

class ComboFind : public UiTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ComboFind, PrefixAndExactSearchIgnoreCaseAndWrap) {
    const FindCase& c = GetParam();
    Recorder frame;
    HWND combo = MakeCombo(MakeFrame(&frame));
    EXPECT_EQ(SendMessage(combo, c.message, uintptr_t(c.start), Text(c.text)), c.expected);
}

// With the sorted rows, "RGB" after row 2 finds row 3 at once. After row 3 the search passes 4, 0
// and 1 and finds row 2. A start of 99 lies beyond the last row and counts as the top, so "b"
// gives Bayer at 0. The exact search refuses "rgb" because no whole item reads so.
INSTANTIATE_TEST_SUITE_P(
    Table, ComboFind,
    ::testing::Values(FindCase{CB_FINDSTRING, -1, "rgb", 2}, FindCase{CB_FINDSTRING, 2, "RGB", 3},
                      FindCase{CB_FINDSTRING, 3, "rgb", 2},   // wraps round
                      FindCase{CB_FINDSTRING, -1, "MONO", 1}, FindCase{CB_FINDSTRING, -1, "x", CB_ERR},
                      FindCase{CB_FINDSTRINGEXACT, -1, "rgb", CB_ERR}, FindCase{CB_FINDSTRINGEXACT, -1, "RGB 48", 3},
                      FindCase{CB_FINDSTRINGEXACT, -1, "yuv", 4}, FindCase{CB_FINDSTRING, 99, "b", 0}));

TEST_F(ListTest, ComboSelectByPrefixFillsTheFieldWithoutAnEditNotice) {
    Recorder frame;
    HWND combo = MakeCombo(MakeFrame(&frame));
    // Drops what filling the combo may have sent, so that the later check for no notices covers
    // the selection messages alone.
    frame.messages.clear();
    EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, uintptr_t(-1), Text("bay")), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL), 0);
    EXPECT_EQ(GetWindowText(combo), "Bayer");
    EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, uintptr_t(-1), Text("zzz")), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL), 0);   // a failed search keeps the selection
    EXPECT_TRUE(Notices(frame, combo).empty());
    // Deleting before the selection moves it; deleting it clears it.
    SendMessage(combo, CB_SETCURSEL, 3);
    // CB_DELETESTRING returns how many items are left. Row 3 was selected, so removing row 1
    // leaves 4 items and moves the selection to 2; removing row 2 then leaves 3 and no selection.
    EXPECT_EQ(SendMessage(combo, CB_DELETESTRING, 1), 4);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL), 2);
    EXPECT_EQ(SendMessage(combo, CB_DELETESTRING, 2), 3);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_DELETESTRING, 7), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 7), CB_ERR);
}

TEST_F(ListTest, ComboTypingAndArrowKeysNotifyTheParent) {
    Recorder frame;
    HWND combo = MakeCombo(MakeFrame(&frame));
    // The field of a drop-down combo is an edit control of its own. Focus given to the combo must
    // pass on to it, or typed characters would miss the field.
    HWND edit = GetDlgItem(combo, kComboEditId);
    ASSERT_NE(edit, nullptr);
    SetFocus(combo);
    EXPECT_EQ(GetFocus(), edit);
    frame.messages.clear();
    TestDriver driver;
    driver.type("b");
    driver.run();
    // One typed character gives both edit notices in this order: the update first, the change
    // after it.
    EXPECT_EQ(Notices(frame, combo), (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
    frame.messages.clear();
    driver.key(VK_DOWN);
    driver.key(VK_DOWN);
    driver.key(VK_UP);
    driver.run();
    // Typing selected nothing, so the keys go from no selection to 0, then 1, then back to 0. Each
    // step changes the selection and is told to the parent.
    EXPECT_EQ(Notices(frame, combo), (std::vector<int>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL), 0);
    EXPECT_EQ(GetWindowText(combo), "Bayer");
    // The value needs more than 32 bits, which shows that item data keeps the full width of a
    // pointer.
    SendMessage(combo, CB_SETITEMDATA, 0, intptr_t(0x1234567890));
    EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 0), intptr_t(0x1234567890));
}

// ---- tree view ------------------------------------------------------------------------

HTREEITEM Insert(HWND tree, HTREEITEM parent, const char* text, int image, intptr_t data, uint32_t state = 0) {
    TVINSERTSTRUCT ins{};
    ins.hParent = parent;
    // Items are appended, so the order of the calls is the order of the siblings.
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    // pszText is not const because the same structure also serves to read text back; for an insert
    // it is input.
    ins.item.pszText = const_cast<char*>(text);
    ins.item.iImage = image;
    // Both images are the same, so selecting an item does not change its icon.
    ins.item.iSelectedImage = image;
    ins.item.lParam = data;
    ins.item.state = state;
    // The mask names just the bits that are to be set, so a state of 0 leaves the item's state
    // alone.
    ins.item.stateMask = state;
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&ins)));
}

// Builds three 16 by 16 images, red 0, green 1 and blue 2, each a filled square inside a
// transparent edge 3 pixels wide. The caller owns the list and has to destroy it.
HIMAGELIST MakeImages() {
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 4);
    HDC screen = GetDC(nullptr);
    for (COLORREF c : {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200)}) {
        // The bitmap is made compatible with the screen and not with the memory DC, since a new
        // memory DC holds a monochrome bitmap and would give one without colours.
        HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bmp);
        RECT all{0, 0, 16, 16}, inner{3, 3, 13, 13};
        GdiObject<HBRUSH> magenta(CreateSolidBrush(RGB(255, 0, 255))), fill(CreateSolidBrush(c));
        FillRect(dc, &all, magenta);
        FillRect(dc, &inner, fill);
        // A bitmap has to be out of its DC before the image list can take it, and the DC must not
        // be deleted with it still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        // Pixels in magenta become the transparent part. The list takes a copy, so the bitmap can
        // be deleted right after.
        ImageList_AddMasked(list, bmp, RGB(255, 0, 255));
        DeleteObject(bmp);
    }
    ReleaseDC(nullptr, screen);
    return list;
}

// A small tree shared by the tests: a group with two children, and a second root item. The group
// starts closed, so until a test opens it the second row on screen is the other root item and not
// child1.
struct TreeFixture {
    NotifyRecorder frame;
    HWND tree = nullptr;
    HIMAGELIST images = nullptr;
    HTREEITEM group = nullptr, child1 = nullptr, child2 = nullptr, other = nullptr;

    explicit TreeFixture(uint32_t extra = 0) {
        HWND h = MakeFrame(&frame, 260, 200);
        tree = MakeChild(h, WC_TREEVIEW, "",
                         TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_INFOTIP | WS_BORDER | extra,
                         RECT{8, 8, 248, 168}, 22051);
        images = MakeImages();
        SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<intptr_t>(images));
        // The item data, 100 to 102 and 200, let a test name the item a notification was about.
        group = Insert(tree, TVI_ROOT, "Exposure", 0, 100, TVIS_BOLD);
        child1 = Insert(tree, group, "Auto exposure", 1, 101);
        child2 = Insert(tree, group, "Shutter", 2, 102, TVIS_CUT);
        other = Insert(tree, TVI_ROOT, "Colour", 0, 200);
    }
    // A tree view does not destroy the image list it was given, so the fixture does.
    ~TreeFixture() { ImageList_Destroy(images); }
};

// Tabbed to with nothing chosen, the tree marks where the keys go: its
// first row shows a focus mark that leaves with the keyboard.
TEST_F(ListTest, TreeWithTheKeyboardAndNoSelectionShowsAFocusMark) {
    TreeFixture t;
    // A second control gives the focus somewhere else to be, for the pictures before and after.
    HWND button = MakeChild(GetParent(t.tree), WC_BUTTON, "Other", WS_TABSTOP, RECT{8, 172, 80, 196}, 1);
    SetFocus(button);
    // Focus changes are drawn by paint messages; these must have run before the picture is taken.
    ProcessPendingMessages();
    Picture before;
    ASSERT_TRUE(RenderWindow(t.tree, &before));
    SetFocus(t.tree);
    ProcessPendingMessages();
    Picture focused;
    ASSERT_TRUE(RenderWindow(t.tree, &focused));
    // TVM_GETITEMRECT takes the item's handle in the first bytes of the very rectangle it fills,
    // hence the copy into row before the call.
    RECT row{};
    std::memcpy(&row, &t.group, sizeof t.group);
    ASSERT_TRUE(SendMessage(t.tree, TVM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&row)));
    long marked = 0, elsewhere = 0;
    // Compares the two pictures pixel by pixel. Differences from the top of the row to two pixels
    // below it count as the mark, others as elsewhere, so a repaint that changed another row would
    // fail the test.
    for (int32_t y = 0; y < before.height; ++y)
        for (int32_t x = 0; x < before.width; ++x)
            if (before.pixel(x, y) != focused.pixel(x, y)) ++(y >= row.top && y < row.bottom + 2 ? marked : elsewhere);
    EXPECT_GT(marked, 20);
    EXPECT_EQ(elsewhere, 0);
    SetFocus(button);
    ProcessPendingMessages();
    Picture after;
    ASSERT_TRUE(RenderWindow(t.tree, &after));
    long left = 0;
    for (int32_t y = 0; y < before.height; ++y)
        for (int32_t x = 0; x < before.width; ++x) left += before.pixel(x, y) != after.pixel(x, y);
    // Once the focus is back on the button, the picture must match the first one in every pixel.
    EXPECT_EQ(left, 0);
}

TEST_F(ListTest, TreeInsertsKeepOrderDataAndStates) {
    TreeFixture t;
    EXPECT_EQ(SendMessage(t.tree, TVM_GETCOUNT), 4);
    // Walks the tree from an item in the direction the TVGN code gives; null means there is
    // nothing that way.
    auto next = [&](uint32_t code, HTREEITEM h) {
        return reinterpret_cast<HTREEITEM>(SendMessage(t.tree, TVM_GETNEXTITEM, code, reinterpret_cast<intptr_t>(h)));
    };
    EXPECT_EQ(next(TVGN_ROOT, nullptr), t.group);
    EXPECT_EQ(next(TVGN_NEXT, t.group), t.other);
    EXPECT_EQ(next(TVGN_CHILD, t.group), t.child1);
    EXPECT_EQ(next(TVGN_NEXT, t.child1), t.child2);
    EXPECT_EQ(next(TVGN_PARENT, t.child2), t.group);
    EXPECT_EQ(next(TVGN_PREVIOUS, t.child1), nullptr);
    // Six bytes hold five characters and the terminator, so "Auto exposure" comes back as "Auto ".
    char buffer[6];
    TVITEM item{};
    item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE;
    item.hItem = t.child1;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    item.stateMask = 0xFFFF;
    ASSERT_TRUE(SendMessage(t.tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item)));
    EXPECT_STREQ(buffer, "Auto ");   // cut to the buffer
    EXPECT_EQ(item.lParam, 101);
    EXPECT_EQ(item.iImage, 1);
    EXPECT_EQ(SendMessage(t.tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(t.group), TVIS_BOLD), TVIS_BOLD);
    EXPECT_EQ(SendMessage(t.tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(t.child2), TVIS_CUT), TVIS_CUT);
    // An item that was never made, or is gone, is refused.
    item.hItem = reinterpret_cast<HTREEITEM>(uintptr_t(0xDEAD0));
    // The made-up handle must be looked up and refused, not followed as a pointer.
    EXPECT_EQ(SendMessage(t.tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item)), 0);
    EXPECT_TRUE(SendMessage(t.tree, TVM_DELETEITEM, 0, reinterpret_cast<intptr_t>(t.group)));
    // Deleting the group takes its two children with it, so one of four items is left, and
    // child1's handle below is stale and answers 0.
    EXPECT_EQ(SendMessage(t.tree, TVM_GETCOUNT), 1);
    EXPECT_EQ(SendMessage(t.tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(t.child1), 0xFFFF), 0);
    EXPECT_TRUE(SendMessage(t.tree, TVM_DELETEITEM, 0, reinterpret_cast<intptr_t>(TVI_ROOT)));
    EXPECT_EQ(SendMessage(t.tree, TVM_GETCOUNT), 0);
}

TEST_F(ListTest, TreeExpandsSilentlyByMessageAndNotifiesOnAButtonClick) {
    TreeFixture t;
    // Drops the notices from building the tree, so that the sequences below start with the test's
    // own actions.
    t.frame.notices.clear();
    EXPECT_TRUE(SendMessage(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<intptr_t>(t.group)));
    EXPECT_EQ(SendMessage(t.tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(t.group), TVIS_EXPANDED),
              TVIS_EXPANDED);
    // Expanding by message tells the parent nothing; the notices come when a person opens or
    // closes the group.
    EXPECT_TRUE(NotifyCodes(t.frame, t.tree).empty());
    // The button of the group: left of its icon.
    TVHITTESTINFO hit{POINT{8, 9}, 0, nullptr};
    SendMessage(t.tree, TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit));
    ASSERT_EQ(hit.hItem, t.group);
    ASSERT_EQ(hit.flags, uint32_t(TVHT_ONITEMBUTTON));
    TestDriver driver;
    // The click goes to the very point the hit test has just called the button. The group was
    // opened by message, so this click closes it.
    driver.clickAt(t.tree, hit.pt);
    driver.run();
    EXPECT_EQ(SendMessage(t.tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(t.group), TVIS_EXPANDED), 0);
    EXPECT_EQ(NotifyCodes(t.frame, t.tree), (std::vector<uint32_t>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED, NM_CLICK}));
    ASSERT_EQ(t.frame.notices.size(), 3u);
    // Notice 1 is TVN_ITEMEXPANDED, the one of the three for which the recorder keeps the item's
    // data; 100 is the group's.
    EXPECT_EQ(t.frame.notices[1].itemData, 100);
}

// A client point with the item and the part of its row that TVM_HITTEST should report there.
struct HitCase {
    POINT pt;
    int item;   // 0 group, 1 child1, 3 other, -1 none
    uint32_t flags;
};

class TreeHits : public UiTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(TreeHits, PartsOfTheRowAreTold) {
    const HitCase& c = GetParam();
    TreeFixture t;
    // Opening the group makes the rows group, child1, child2, other. At 18 pixels a row, y 22
    // falls in row 1, y 58 in row 3 (54 to 72), and y 120 below the last row, which ends at 72.
    SendMessage(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<intptr_t>(t.group));
    TVHITTESTINFO hit{c.pt, 0, nullptr};
    SendMessage(t.tree, TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit));
    // Indexed by HitCase::item, so the order here has to match the numbers given there.
    const HTREEITEM items[] = {t.group, t.child1, t.child2, t.other};
    EXPECT_EQ(hit.hItem, c.item < 0 ? nullptr : items[c.item]);
    EXPECT_EQ(hit.flags, c.flags);
}

// Rows of 18 pixels, indent 19 with buttons at the root: the group's button
// at 0..19, its icon at 19..37, its label from 37; a child's from 38 on.
INSTANTIATE_TEST_SUITE_P(Table, TreeHits,
                         ::testing::Values(HitCase{{5, 5}, 0, TVHT_ONITEMBUTTON}, HitCase{{25, 5}, 0, TVHT_ONITEMICON},
                                           HitCase{{45, 5}, 0, TVHT_ONITEMLABEL},
                                           HitCase{{200, 5}, 0, TVHT_ONITEMRIGHT},
                                           HitCase{{10, 22}, 1, TVHT_ONITEMINDENT},
                                           HitCase{{30, 22}, 1, TVHT_ONITEMINDENT},
                                           HitCase{{45, 22}, 1, TVHT_ONITEMICON},
                                           HitCase{{60, 58}, 3, TVHT_ONITEMLABEL},
                                           HitCase{{60, 120}, -1, TVHT_NOWHERE},
                                           HitCase{{60, -3}, -1, TVHT_ABOVE}));

TEST_F(ListTest, TreeStateIconIsHitBeforeTheIcon) {
    TreeFixture t;
    // A separate list for state icons; the tree's normal images stay in place beside it.
    HIMAGELIST states = MakeImages();
    SendMessage(t.tree, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<intptr_t>(states));
    TVITEM item{};
    item.mask = TVIF_STATE;
    item.hItem = t.other;
    // The state image index lives in bits 12 to 15 of the state, so index 1 becomes 0x1000. Index
    // 0 means no state icon, and the mask keeps the item's other state bits as they are.
    item.state = INDEXTOSTATEIMAGEMASK(1);
    item.stateMask = TVIS_STATEIMAGEMASK;
    SendMessage(t.tree, TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&item));
    // Without a state icon, x 25 would fall on the normal icon at 19 to 37. The state icon takes
    // that place and pushes the normal one to the right, where x 40 finds it. With the group
    // closed, y 22 is the other root item.
    for (auto [x, flags] : {std::pair<int, uint32_t>{25, TVHT_ONITEMSTATEICON}, {40, TVHT_ONITEMICON}}) {
        TVHITTESTINFO hit{POINT{x, 22}, 0, nullptr};
        SendMessage(t.tree, TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit));
        EXPECT_EQ(hit.hItem, t.other);
        EXPECT_EQ(hit.flags, flags) << x;
    }
    // The list is taken away from the tree before it is destroyed, so the tree is not left with a
    // dead handle.
    SendMessage(t.tree, TVM_SETIMAGELIST, TVSIL_STATE, 0);
    ImageList_Destroy(states);
}

TEST_F(ListTest, TreeClickRightClickAndInfoTipReachTheParent) {
    TreeFixture t;
    // Answers info tip requests as the owner and returns false for the rest, so other
    // notifications take their ordinary way.
    t.frame.answer = [](uint32_t message, uintptr_t, intptr_t lParam, intptr_t*) {
        if (message != WM_NOTIFY) return false;
        // The cast comes before the check of the code, so just the header may be read until the
        // code is known to match.
        auto* tip = reinterpret_cast<NMTVGETINFOTIP*>(lParam);
        if (tip->hdr.code != TVN_GETINFOTIP) return false;
        // A tip longer than the buffer the tree gives is cut by the owner.
        std::string text = "Colour:\nvalue " + std::to_string(tip->lParam) + std::string(2000, 'x');
        // strncpy writes no terminator when the text is too long, so the last byte is set by hand
        // on the next line.
        std::strncpy(tip->pszText, text.c_str(), size_t(tip->cchTextMax) - 1);
        tip->pszText[tip->cchTextMax - 1] = 0;
        return true;
    };
    const std::string tip = TreeInfoTip(t.tree, t.other);
    EXPECT_EQ(tip.substr(0, 20), "Colour:\nvalue 200xxx");
    // The answer has 17 characters before its 2000 x's. The tree's buffer of 1024 leaves 1023 of
    // them after the terminator.
    EXPECT_EQ(tip.size(), 1023u);
    t.frame.notices.clear();
    TestDriver driver;
    driver.clickAt(t.tree, POINT{50, 22});
    driver.rightClickAt(t.tree, POINT{50, 5});
    driver.run();
    // The left click selects the other item, and the right click falls on the group's row. That
    // gives NM_RCLICK but no second TVN_SELCHANGED, so the caret stays where the left click put
    // it.
    EXPECT_EQ(NotifyCodes(t.frame, t.tree), (std::vector<uint32_t>{TVN_SELCHANGED, NM_CLICK, NM_RCLICK}));
    EXPECT_EQ(SendMessage(t.tree, TVM_GETNEXTITEM, TVGN_CARET), reinterpret_cast<intptr_t>(t.other));
}

TEST_F(ListTest, TreeHorizontalScrollMovesHitsAndStopsAtTheWidest) {
    TreeFixture t;
    SendMessage(t.tree, WM_SIZE, 0, 0);
    // At 60 pixels the rows are wider than the tree, which gives the horizontal scroll something
    // to do.
    MoveWindow(t.tree, 8, 8, 60, 160, true);
    SendMessage(t.tree, WM_HSCROLL, SB_LINEDOWN);
    TVHITTESTINFO hit{POINT{25 - 8, 5}, 0, nullptr};
    SendMessage(t.tree, TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit));
    // One line scrolls 8 pixels, so the icon point at content x 25 is now at client x 17.
    // Unscrolled, 17 would still be on the button, which ends at 19.
    EXPECT_EQ(hit.flags, uint32_t(TVHT_ONITEMICON));
    SendMessage(t.tree, WM_HSCROLL, SB_BOTTOM);
    SendMessage(t.tree, WM_HSCROLL, SB_LINEDOWN);   // nothing beyond the end
    RECT label;
    std::memcpy(&label, &t.group, sizeof t.group);
    ASSERT_TRUE(SendMessage(t.tree, TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&label)));
    // At the far end the widest label ends inside the tree and at most one 8-pixel step from its
    // edge; a further line down must not move it past that.
    EXPECT_LE(label.right, 60);
    EXPECT_GE(label.right, 60 - 8);
    SendMessage(t.tree, WM_HSCROLL, SB_TOP);
    // The previous call replaced the handle with the rectangle, so the handle has to be copied in
    // again.
    std::memcpy(&label, &t.group, sizeof t.group);
    SendMessage(t.tree, TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&label));
    // The unscrolled label starts after the 19-pixel button column and the 18-pixel icon column.
    EXPECT_EQ(label.left, 37);
}

// A tree with more rows than its area: the vertical scroll bar at its right
// edge, the wheel and the keys move the rows, and the caret stays in view.
struct TallTree {
    NotifyRecorder frame;
    HWND tree = nullptr;
    // Handles in row order, so an index here is a row number; the rows are all roots and none is
    // hidden.
    std::vector<HTREEITEM> items;
    static constexpr int kRows = 20;

    TallTree() {
        HWND h = MakeFrame(&frame, 260, 200);
        // 8 rows of 18 pixels fit the client area of 150.
        tree = MakeChild(h, WC_TREEVIEW, "", TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                         RECT{8, 8, 208, 158}, 22051);
        for (int i = 0; i < kRows; ++i) items.push_back(Insert(tree, TVI_ROOT, ("Row " + std::to_string(i)).c_str(), 0, i));
    }
    // Turns the handle of the top row in view into its row number, or -1 when it matches no item.
    int firstShown() const {
        const auto first = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE));
        for (int i = 0; i < kRows; ++i)
            if (items[size_t(i)] == first) return i;
        return -1;
    }
    // The row number of the selected item, or -1 while nothing is selected, as in a new tree.
    int caret() const {
        const auto c = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET));
        for (int i = 0; i < kRows; ++i)
            if (items[size_t(i)] == c) return i;
        return -1;
    }
    // The scroll bar lies inside this rectangle at its right side, so the actions below reach it
    // with points counted back from right and bottom.
    RECT client() const {
        RECT c;
        GetClientRect(tree, &c);
        return c;
    }
};

// One way of moving the rows, with the top row and the caret expected after it. A value of -1
// leaves that check out for actions where it says nothing.
struct ScrollAction {
    const char* what;
    // Queues input on the driver or sends messages itself; queued input takes effect when the test
    // calls run().
    std::function<void(TallTree&, TestDriver&)> act;
    int firstShown;   // -1: not checked
    int caret;        // -1: not checked
};

// googletest finds this by its name and argument type and prints the action's description instead
// of the bytes of the structure.
void PrintTo(const ScrollAction& a, std::ostream* os) { *os << a.what; }

class TreeScroll : public UiTest, public ::testing::WithParamInterface<ScrollAction> {};

TEST_P(TreeScroll, RowsMoveAndTheCaretStaysInView) {
    const ScrollAction& a = GetParam();
    TallTree t;
    ASSERT_EQ(t.firstShown(), 0);
    TestDriver driver;
    // Points are worked out here, while the tree is still unscrolled, and the input built from
    // them runs afterwards.
    a.act(t, driver);
    driver.run();
    if (a.firstShown >= 0) {
        EXPECT_EQ(t.firstShown(), a.firstShown) << a.what;
    }
    if (a.caret >= 0) {
        EXPECT_EQ(t.caret(), a.caret) << a.what;
    }
    // Whatever moved, the caret is shown.
    const int caret = t.caret();
    if (caret >= 0) {
        EXPECT_GE(caret, t.firstShown()) << a.what;
        // The view has 150 / 18 = 8 whole rows, so the caret has to be among the 8 rows from the
        // first one shown.
        EXPECT_LT(caret, t.firstShown() + 8) << a.what;
    }
    // The bar's strip belongs to no row.
    TVHITTESTINFO hit{POINT{t.client().right - 4, 30}, 0, nullptr};
    SendMessage(t.tree, TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit));
    EXPECT_EQ(hit.hItem, nullptr) << a.what;
}

// With 20 rows and 8 in view, the last possible top row is 20 - 8 = 12, which is where the thumb's
// drag and the End key stop.
INSTANTIATE_TEST_SUITE_P(
    Table, TreeScroll,
    ::testing::Values(
        ScrollAction{"the bar's down arrow", [](TallTree& t, TestDriver& d) {
                         d.clickAt(t.tree, POINT{t.client().right - 8, t.client().bottom - 8}); }, 1, -1},
        ScrollAction{"the bar below its thumb: a page", [](TallTree& t, TestDriver& d) {
                         // This point is just above the bottom arrow and below the thumb, so the
                         // click moves a page of 8 rows.
                         d.clickAt(t.tree, POINT{t.client().right - 8, t.client().bottom - 24}); }, 8, -1},
        ScrollAction{"the bar's up arrow at the top does nothing", [](TallTree& t, TestDriver& d) {
                         d.clickAt(t.tree, POINT{t.client().right - 8, 4}); }, 0, -1},
        ScrollAction{"the thumb dragged to the bottom", [](TallTree& t, TestDriver& d) {
                         const int32_t x = t.client().right - 8;
                         // The drag ends 40 pixels below the tree, so it also needs the capture to
                         // hold and the position to stop at the last top row.
                         d.dragOn(t.tree, {POINT{x, 20}, POINT{x, 80}, POINT{x, t.client().bottom + 40}}); }, 12, -1},
        ScrollAction{"the wheel one notch towards the person", [](TallTree& t, TestDriver& d) {
                         POINT p{40, 40};
                         ClientToScreen(t.tree, &p);
                         // The wheel takes a screen point, hence the conversion before it. One
                         // notch moves three rows.
                         d.wheel(p, -1); }, 3, -1},
        ScrollAction{"the wheel away at the top does nothing", [](TallTree& t, TestDriver& d) {
                         POINT p{40, 40};
                         ClientToScreen(t.tree, &p);
                         d.wheel(p, 2); }, 0, -1},
        ScrollAction{"End selects the last row and shows it", [](TallTree& t, TestDriver& d) {
                         SetFocus(t.tree);
                         d.key(VK_END); }, 12, 19},
        ScrollAction{"Down past the page scrolls a row", [](TallTree& t, TestDriver& d) {
                         SetFocus(t.tree);
                         // With nothing selected, the first key only selects row 0; the other
                         // eight reach row 8. Showing that row as the last of eight puts row 8 - 8
                         // + 1 = 1 at the top.
                         for (int i = 0; i < 9; ++i) d.key(VK_DOWN); }, 1, 8},
        ScrollAction{"Page Down and Page Up (the first key only selects)", [](TallTree& t, TestDriver& d) {
                         // A page key moves the caret by 7 rows, one less than the view holds: 0,
                         // 7, 14, and back up to 7.
                         SetFocus(t.tree);
                         d.key(VK_NEXT);
                         d.key(VK_NEXT);
                         d.key(VK_NEXT);
                         d.key(VK_PRIOR); }, -1, 7},
        ScrollAction{"a selected item off the page is brought into view", [](TallTree& t, TestDriver&) {
                         // The tree scrolls just far enough to show row 15 at the bottom, which
                         // gives 15 - 8 + 1 = 8 as the top row.
                         SendMessage(t.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<intptr_t>(t.items[15])); }, 8, 15}));

TEST_F(ListTest, TreeWithRoomForItsRowsShowsNoBar) {
    TreeFixture t;
    SendMessage(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<intptr_t>(t.group));
    RECT c;
    GetClientRect(t.tree, &c);
    RECT row;
    std::memcpy(&row, &t.group, sizeof t.group);
    ASSERT_TRUE(SendMessage(t.tree, TVM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&row)));
    // A row that reaches the right edge of the client area shows that no strip was set aside for a
    // bar.
    EXPECT_EQ(row.right, c.right);
    TestDriver driver;
    POINT p{40, 10};
    ClientToScreen(t.tree, &p);
    // All rows are in view, so the wheel has nowhere to scroll and the group must stay on top.
    driver.wheel(p, -1);
    driver.run();
    EXPECT_EQ(SendMessage(t.tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE), reinterpret_cast<intptr_t>(t.group));
}

// The tree asks a dialog for the arrows (its navigation would take them
// otherwise): Right opens a group, then walks into it, Down moves on, Left
// goes back to the group and then closes it.
TEST_F(ListTest, TreeArrowKeysOpenWalkAndCloseGroups) {
    TreeFixture t;
    EXPECT_EQ(SendMessage(t.tree, WM_GETDLGCODE) & DLGC_WANTARROWS, DLGC_WANTARROWS);
    SetFocus(t.tree);
    // The caret is placed first, because in a tree without a selection the first key is spent on
    // selecting a row.
    SendMessage(t.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<intptr_t>(t.group));
    auto caret = [&] { return reinterpret_cast<HTREEITEM>(SendMessage(t.tree, TVM_GETNEXTITEM, TVGN_CARET)); };
    auto open = [&] { return SendMessage(t.tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(t.group), TVIS_EXPANDED) != 0; };
    TestDriver driver;
    // The queue is run after each key, since the meaning of Right and Left depends on the state
    // the key before it left: Right opens a closed group but enters an open one.
    driver.key(VK_RIGHT);
    driver.run();
    EXPECT_TRUE(open());
    driver.key(VK_RIGHT);
    driver.run();
    EXPECT_EQ(caret(), t.child1);
    driver.key(VK_DOWN);
    driver.run();
    EXPECT_EQ(caret(), t.child2);
    driver.key(VK_LEFT);
    driver.run();
    // From a child, Left goes to the parent and leaves the group open; it takes a second Left, on
    // the group itself, to close it.
    EXPECT_EQ(caret(), t.group);
    driver.key(VK_LEFT);
    driver.run();
    EXPECT_FALSE(open());
}

// A two-column tree: the parent draws every leaf itself and skips the
// tree's own drawing of it.
TEST_F(ListTest, TreeItemPrePaintDrawsItsOwnTextAndSkipsTheDefault) {
    TreeFixture t;
    SendMessage(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<intptr_t>(t.group));
    // A known white background lets the pixel checks at the end tell drawn from undrawn places.
    SendMessage(t.tree, TVM_SETBKCOLOR, 0, intptr_t(RGB(255, 255, 255)));
    // Each custom draw call as its stage and item level, in the order the tree made them.
    std::vector<std::pair<uint32_t, int>> stages;
    const HWND tree = t.tree;
    t.frame.answer = [&stages, tree](uint32_t message, uintptr_t, intptr_t lParam, intptr_t* result) {
        if (message != WM_NOTIFY) return false;
        // Just the header may be read through this pointer until the code has been found to be
        // NM_CUSTOMDRAW.
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
        if (cd->nmcd.hdr.code != NM_CUSTOMDRAW) return false;
        stages.push_back({cd->nmcd.dwDrawStage, cd->iLevel});
        // The reply to the first stage asks for a call before each item. Without it the tree would
        // draw all rows by itself and the item branch below would not be reached.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
            *result = CDRF_NOTIFYITEMDRAW;
            return true;
        }
        // Level 1 is the children. Root rows fall through to false, so the tree draws them in its
        // own way.
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->iLevel == 1) {
            RECT c;
            GetClientRect(tree, &c);
            // The name column takes five ninths of the width. A client width of 238, for example,
            // gives 238 * 5 / 9 = 132, so the value field starts at 136 and its text at 138.
            const int32_t column = c.right * 5 / 9;
            RECT name{cd->iLevel * 18 + 22, cd->nmcd.rc.top, column + 2, cd->nmcd.rc.bottom};
            SetTextColor(cd->nmcd.hdc, RGB(56, 56, 56));
            SetBkMode(cd->nmcd.hdc, TRANSPARENT);
            // The item data picks the text: 101 is the first child, and the other level 1 item is
            // "Shutter".
            DrawText(cd->nmcd.hdc, cd->nmcd.lItemlParam == 101 ? "Auto" : "Shutter", &name,
                     DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            RECT value{column + 4, cd->nmcd.rc.top, cd->nmcd.rc.right, cd->nmcd.rc.bottom};
            GdiObject<HBRUSH> field(CreateSolidBrush(RGB(252, 248, 240)));
            FillRect(cd->nmcd.hdc, &value, field);
            TextOut(cd->nmcd.hdc, column + 6, cd->nmcd.rc.top + 3, cd->nmcd.lItemlParam == 101 ? "On" : "1/60 s");
            *result = CDRF_SKIPDEFAULT;
            return true;
        }
        return false;
    };
    UpdateWindow(GetParent(t.tree));
    // The whole tree is marked for painting, so the pass covers all its rows, and UpdateWindow
    // paints at once without a message loop.
    InvalidateRect(t.tree, nullptr, true);
    UpdateWindow(t.tree);
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages[0], (std::pair<uint32_t, int>{CDDS_PREPAINT, 0}));
    using Stage = std::pair<uint32_t, int>;
    ASSERT_GE(stages.size(), 5u);
    // The four calls after the first are the rows from top to bottom: the group, its two children
    // and the other root. The size check above keeps this range inside the vector.
    const std::vector<Stage> items(stages.begin() + 1, stages.begin() + 5);
    const std::vector<Stage> expected{{CDDS_ITEMPREPAINT, 0}, {CDDS_ITEMPREPAINT, 1}, {CDDS_ITEMPREPAINT, 1},
                                      {CDDS_ITEMPREPAINT, 0}};
    EXPECT_EQ(items, expected);
    ASSERT_TRUE(SaveWindowPicture(GetParent(t.tree), PicturePath("tree-two-columns.png")));
    // The value field of the first child is the parent's colour; the tree's
    // own label ("Auto exposure" at x 38) was not drawn over it.
    HDC dc = GetDC(t.tree);
    // Row 1 starts at y 18. Two pixels below that the field is already filled, but the text, which
    // starts at 3, has not begun.
    EXPECT_EQ(GetPixel(dc, 200, 18 + 2), RGB(252, 248, 240));
    bool dark = false;
    // This strip spans the start of the value text. A pixel that is neither the field's colour nor
    // white has to come from the letters.
    for (int x = 135; x < 150; ++x)
        for (int y = 19; y < 35; ++y) dark |= GetPixel(dc, x, y) != RGB(252, 248, 240) && GetPixel(dc, x, y) != RGB(255, 255, 255);
    EXPECT_TRUE(dark);   // "On" in the value field
    bool ownLabel = false;
    // This strip lies between the end of the short name and the value field, so it stays white
    // unless the tree has drawn its longer label.
    for (int x = 100; x < 118; ++x)
        for (int y = 19; y < 35; ++y) ownLabel |= GetPixel(dc, x, y) != RGB(255, 255, 255);
    EXPECT_FALSE(ownLabel);   // "Auto exposure" would reach here; "Auto" does not
    ReleaseDC(t.tree, dc);
}

// ---- list view --------------------------------------------------------------------------

struct ListFixture {
    NotifyRecorder frame;
    HWND list = nullptr;
    HIMAGELIST images = nullptr;

    ListFixture() {
        HWND h = MakeFrame(&frame, 360, 160);
        list = MakeChild(h, WC_LISTVIEW, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER,
                         RECT{8, 8, 352, 128}, 1010);
        // A mask of 0 in wParam means that the given styles replace the whole extended style.
        SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                    LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
        images = MakeImages();
        SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<intptr_t>(images));
        // Column 1 covers x 150 to 270, which is why a click at x 200 further down lands on a
        // sub-item. The trailing blanks in two titles are there to be read back.
        const std::pair<const char*, int> columns[] = {{"Controller  ", 150}, {"Provider  ", 120}, {"Devices", 70}};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMN col{LVCF_TEXT | LVCF_WIDTH, 0, columns[i].second, const_cast<char*>(columns[i].first), 0, i};
            SendMessage(list, LVM_INSERTCOLUMN, uintptr_t(i), reinterpret_cast<intptr_t>(&col));
        }
        for (int r = 0; r < 4; ++r) {
            std::string name = "Host " + std::to_string(r);
            // Row r gets image r % 2 and data 1000 + r, so row 3 has image 1 and data 1003.
            LVITEM item{LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, r, 0, 0, 0, name.data(), 0, r % 2, 1000 + r};
            SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&item));
            std::string provider = r % 2 ? "Vendor" : "Legacy";
            // LVM_INSERTITEM fills column 0 only, so the second column is set by a separate
            // message once the row exists. The third is left empty.
            LVITEM sub{LVIF_TEXT | LVIF_IMAGE, r, 1, 0, 0, provider.data(), 0, 2, 0};
            SendMessage(list, LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&sub));
        }
    }
    ~ListFixture() { ImageList_Destroy(images); }

    // Reads one cell. The buffer starts as zeros, so a cell without text gives an empty string,
    // and longer texts are cut to fit its 32 bytes.
    std::string text(int row, int sub) {
        char buffer[32] = {0};
        LVITEM item{};
        item.iSubItem = sub;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        SendMessage(list, LVM_GETITEMTEXT, uintptr_t(row), reinterpret_cast<intptr_t>(&item));
        return buffer;
    }
    // Selects and focuses a row. The mask equals the state, so these two bits are set and the
    // row's others are left alone.
    void select(int row) {
        LVITEM state{};
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessage(list, LVM_SETITEMSTATE, uintptr_t(row), reinterpret_cast<intptr_t>(&state));
    }
};

TEST_F(ListTest, ListRowsColumnsAndSubItems) {
    ListFixture l;
    EXPECT_EQ(SendMessage(l.list, LVM_GETITEMCOUNT), 4);
    EXPECT_EQ(SendMessage(l.list, LVM_GETCOLUMNCOUNT), 3);
    EXPECT_EQ(SendMessage(l.list, LVM_GETCOLUMNWIDTH, 1), 120);
    EXPECT_EQ(l.text(2, 0), "Host 2");
    EXPECT_EQ(l.text(3, 1), "Vendor");
    EXPECT_EQ(l.text(3, 2), "");
    // The image starts at -1 and the data at 0, neither of which is right for row 3, so the checks
    // show that the call has filled them.
    LVITEM item{LVIF_IMAGE | LVIF_PARAM, 3, 0, 0, 0, nullptr, 0, -1, 0};
    ASSERT_TRUE(SendMessage(l.list, LVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item)));
    EXPECT_EQ(item.iImage, 1);
    EXPECT_EQ(item.lParam, 1003);
    char title[32] = {0};
    LVCOLUMN col{LVCF_TEXT | LVCF_WIDTH, 0, 0, title, sizeof title, 0};
    ASSERT_TRUE(SendMessage(l.list, LVM_GETCOLUMN, 0, reinterpret_cast<intptr_t>(&col)));
    EXPECT_STREQ(title, "Controller  ");   // trailing blanks kept
    EXPECT_TRUE(SendMessage(l.list, LVM_DELETECOLUMN, 1));
    EXPECT_EQ(SendMessage(l.list, LVM_GETCOLUMNCOUNT), 2);
    // Deleting column 1 moves the cells after it to the left: column 1 is now the old column 2,
    // which had no text.
    EXPECT_EQ(l.text(3, 1), "");
    EXPECT_FALSE(SendMessage(l.list, LVM_DELETECOLUMN, 5));
    EXPECT_FALSE(SendMessage(l.list, LVM_DELETEITEM, 9));
    LVITEM bad{LVIF_TEXT, 9, 0, 0, 0, nullptr, 0, 0, 0};
    EXPECT_FALSE(SendMessage(l.list, LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&bad)));
}

// A selected row, the row then deleted, and where the selection has to be afterwards; -1 is none.
struct MarkCase {
    int selected;
    int deleted;
    int mark;   // after the deletion
};

class ListMark : public UiTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ListMark, SelectionMarkFollowsItsRowWhenRowsAreDeleted) {
    const MarkCase& c = GetParam();
    ListFixture l;
    l.select(c.selected);
    EXPECT_EQ(SendMessage(l.list, LVM_GETSELECTIONMARK), c.selected);
    ASSERT_TRUE(SendMessage(l.list, LVM_DELETEITEM, uintptr_t(c.deleted)));
    EXPECT_EQ(SendMessage(l.list, LVM_GETSELECTIONMARK), c.mark);
    // Searching from -1 begins at row 0. The selected state and the mark have to agree, as a
    // caller may use either to find the chosen row.
    EXPECT_EQ(SendMessage(l.list, LVM_GETNEXTITEM, uintptr_t(-1), LVNI_SELECTED), c.mark);
}

// Deleting above the selection moves it up by one, as from 2 to 1, and deleting below leaves it.
// When the selected row itself goes, the selection is cleared and does not pass to a neighbour.
INSTANTIATE_TEST_SUITE_P(Table, ListMark,
                         ::testing::Values(MarkCase{2, 0, 1}, MarkCase{2, 3, 2}, MarkCase{2, 2, -1},
                                           MarkCase{0, 0, -1}, MarkCase{3, 1, 2}));

TEST_F(ListTest, ListSingleSelectionClickAndRightClick) {
    ListFixture l;
    // Row 0 is selected first, so the click on row 2 has to take the selection away from it and
    // not merely add one.
    l.select(0);
    l.frame.notices.clear();
    RECT row;
    ASSERT_TRUE(SendMessage(l.list, LVM_GETITEMRECT, 2, reinterpret_cast<intptr_t>(&row)));
    TestDriver driver;
    driver.clickAt(l.list, POINT{200, row.top + 4});   // a sub-item: the whole row selects
    driver.run();
    EXPECT_EQ(SendMessage(l.list, LVM_GETSELECTEDCOUNT), 1);
    EXPECT_EQ(SendMessage(l.list, LVM_GETSELECTIONMARK), 2);
    std::vector<NMITEMACTIVATE> clicks;
    for (const auto& n : l.frame.notices)
        if (n.code == NM_CLICK || n.code == NM_RCLICK) clicks.push_back(n.activate);
    // The click gives one notice with the row and the column under the pointer, even though the
    // selection covers the full row.
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].iItem, 2);
    EXPECT_EQ(clicks[0].iSubItem, 1);
    l.frame.notices.clear();
    driver.rightClickAt(l.list, POINT{20, 110});   // below the rows
    driver.run();
    clicks.clear();
    for (const auto& n : l.frame.notices)
        if (n.code == NM_RCLICK) clicks.push_back(n.activate);
    ASSERT_EQ(clicks.size(), 1u);
    // A right click on the empty area is still told to the parent, with item -1, and leaves the
    // selected row as it was.
    EXPECT_EQ(clicks[0].iItem, -1);
    EXPECT_EQ(SendMessage(l.list, LVM_GETSELECTIONMARK), 2);
    ASSERT_TRUE(SaveWindowPicture(GetParent(l.list), PicturePath("list-report.png")));
}

TEST_F(ListTest, TreeAndComboPictures) {
    TreeFixture t;
    SendMessage(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<intptr_t>(t.group));
    SendMessage(t.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<intptr_t>(t.child1));
    // The tree is shortened to end at y 128, which makes room for the combo at 134.
    MoveWindow(t.tree, 8, 8, 240, 120, true);
    HWND combo = MakeCombo(GetParent(t.tree));
    MoveWindow(combo, 8, 134, 150, 22, true);
    // Index 2 counts in sorted order, so the field shows "RGB 24".
    SendMessage(combo, CB_SETCURSEL, 2);
    UpdateWindow(GetParent(t.tree));
    ASSERT_TRUE(SaveWindowPicture(GetParent(t.tree), PicturePath("tree-and-combo.png")));
}

} // namespace
} // namespace uitest
