#pragma once
// What the capability tree's tests share: the live window of a device
// source over the scripted camera API (DialogSupport.h), its tree read back
// row by row, and the points a user clicks on an item.
#include "DialogSupport.h"
#include "../../TreeItems.h"

#include "live/TreeResources.h"

#include "Hardware.h"

#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Lists.h"
#include "ui/Raster.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace treetest {

using namespace pfui;

// One tree item as the tree holds it.
struct Row {
    int level = 0;
    std::string text;
    int image = -1;
    intptr_t data = 0;
    uint32_t state = 0;
};

inline std::string PicturePath(const std::string& name) {
    std::filesystem::create_directories(VXC_PICTURES_DIR);
    return (std::filesystem::path(VXC_PICTURES_DIR) / name).string();
}

class Fixture : public dlgtest::Fixture {
protected:
    HWND Tree() const { return Dlg() ? Dlg()->GetDlgItem(setupdlg::kTree) : nullptr; }

    // The window made tall enough that the whole tree, all groups open,
    // shows without scrolling.
    void MakeRoomy() {
        MoveWindow(Dlg()->handle(), 0, 0, 640, 1000, true);
        RECT r{};
        GetWindowRect(Tree(), &r);
        POINT topLeft{r.left, r.top};
        ScreenToClient(Dlg()->handle(), &topLeft);
        MoveWindow(Tree(), topLeft.x, topLeft.y, 213, 700, true);
    }

    static TVITEM Item(HWND tree, HTREEITEM item, char* text = nullptr, int size = 0) {
        TVITEM tv{};
        tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE;
        tv.hItem = item;
        tv.stateMask = 0xFFFFFFFFu;
        tv.pszText = text;
        tv.cchTextMax = size;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&tv));
        return tv;
    }

    // Every item, children after their parent, open or not.
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        Walk(Tree(), reinterpret_cast<HTREEITEM>(SendMessage(Tree(), TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, &rows);
        return rows;
    }
    static void Walk(HWND tree, HTREEITEM item, int level, std::vector<Row>* rows) {
        for (; item; item = reinterpret_cast<HTREEITEM>(
                         SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<intptr_t>(item)))) {
            char text[512] = {0};
            const TVITEM tv = Item(tree, item, text, int(sizeof text));
            rows->push_back(Row{level, text, tv.iImage, tv.lParam, tv.state});
            Walk(tree,
                 reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<intptr_t>(item))),
                 level + 1, rows);
        }
    }

    // The item with this data; null when there is none.
    HTREEITEM Find(intptr_t data) const { return treeitems::Find(Tree(), data); }
    int Image(intptr_t data) const {
        HTREEITEM item = Find(data);
        return item ? Item(Tree(), item).iImage : -1;
    }
    bool IsOpen(intptr_t data) const {
        HTREEITEM item = Find(data);
        return item && (SendMessage(Tree(), TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(item), TVIS_EXPANDED) &
                        TVIS_EXPANDED);
    }

    // The label's rectangle of a shown item (empty when hidden).
    RECT Label(intptr_t data) const {
        RECT r{};
        HTREEITEM item = Find(data);
        std::memcpy(&r, &item, sizeof item);
        if (!item || !SendMessage(Tree(), TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&r))) return RECT{};
        return r;
    }
    POINT IconPoint(intptr_t data) const {
        const RECT r = Label(data);
        return POINT{r.left - 9, (r.top + r.bottom) / 2};
    }
    POINT LabelPoint(intptr_t data) const {
        const RECT r = Label(data);
        return POINT{r.left + 4, (r.top + r.bottom) / 2};
    }
    void ClickIcon(intptr_t data) {
        driver_.clickAt(Tree(), IconPoint(data));
        driver_.run();
    }
    void ClickLabel(intptr_t data) {
        driver_.clickAt(Tree(), LabelPoint(data));
        driver_.run();
    }
    void RightClick(intptr_t data) {
        driver_.rightClickAt(Tree(), LabelPoint(data));
        driver_.run();
    }
    // Every group open, as the user would open them.
    void OpenGroups() {
        for (intptr_t group : {live::kTreeDataCaptured, live::kTreeDataLive, live::kTreeDataExtra})
            if (!IsOpen(group)) ClickIcon(group);
    }

    // Puts a string enumeration with `text` current in place of the
    // hardware object's capability `id` (the scripted camera's formats have
    // no texts); the original comes back at the end of the test.
    CTWAINCap* ReplaceWithText(uint32_t id, const std::string& label, const std::string& text) {
        CTWAINCap* cap = CTWAINCap::CreateEnumeration(id, TWTY_STR255, 0, source_.get(), false, CAPACCESS_RESTRICT);
        cap->SetLabel(label);
        cap->SetNotify(false);
        cap->SetString(text, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, nullptr, false);
        cap->SetNotify(true);
        return Replace(cap);
    }
    // Puts `cap` (owned from here on) in place of the hardware object's
    // capability of its id, until the end of the test.
    CTWAINCap* Replace(CTWAINCap* cap) {
        CHardware* hardware = Hardware();
        if (CTWAINCap* original = hardware->Records().m_caps.Find(cap->GetId())) {
            hardware->Records().m_caps.Remove(original);
            replaced_.push_back(original);
        }
        hardware->Records().m_caps.Add(cap);
        return cap;
    }
    void TearDown() override {
        CHardware* hardware = Hardware();
        // A live run reads the capabilities on the camera's thread: it ends
        // before they are put back.
        if (hardware && !replaced_.empty()) hardware->SetLiveMode(false);
        if (hardware)
            for (CTWAINCap* original : replaced_) {
                if (CTWAINCap* stand = hardware->Records().m_caps.Find(original->GetId())) {
                    hardware->Records().m_caps.Remove(stand);
                    delete stand;
                }
                hardware->Records().m_caps.Add(original);
            }
        replaced_.clear();
        dlgtest::Fixture::TearDown();
    }

    double Value(uint32_t id) const { return source_->GetCapValue(id, -1, CAPITEM_CURRENT); }

    // Puts a format of the one mode `mode` (the caller keeps it until the
    // end of the test) in place of the format capability `id`.
    void GiveFormat(uint32_t id, CMode* mode) {
        CTWAINCap* format = CTWAINCap::CreateEnumeration(id, TWTY_UINT16, 0, source_.get(), false, CAPACCESS_RESTRICT);
        format->SetNotify(false);
        CCapItem* item = nullptr;
        format->SetValue(mode->m_ModeId, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true,
                         &item, false);
        format->SetNotify(true);
        ASSERT_NE(item, nullptr);
        item->SetUserData(mode);
        Replace(format);
    }
    // A live format of one mode of 64 x 48 (the scripted camera has no mode
    // definitions of its own): the overlay rectangles get a live image to
    // lie on, as they have with a real camera. Mode 1 is the full frame,
    // the one that can zoom.
    void GiveLiveFormat(uint16_t modeId) {
        liveMode_.m_ModeId = modeId;
        liveMode_.m_Position = modeId;
        liveMode_.m_Live = true;
        liveMode_.m_Width = 64;
        liveMode_.m_Height = 48;
        liveMode_.m_Channels = 3;
        liveMode_.m_Bits = 8;
        liveMode_.m_BytesPerSample = 1;
        ASSERT_NO_FATAL_FAILURE(GiveFormat(ICAP_LIVE_FORMAT_ID, &liveMode_));
        ASSERT_EQ(Hardware()->GetLiveMode(), &liveMode_);
    }

    // A format of one mode of the given size and names, whose value text
    // the source makes from the mode ("w x h<tab>name").
    void GiveNamedFormat(uint32_t id, double width, double height, const std::string& name) {
        formatMode_.m_ModeId = 1;
        formatMode_.m_Position = 1;
        formatMode_.m_Capture = id == ICAP_CAPT_FORMAT_ID;
        formatMode_.m_Live = id == ICAP_LIVE_FORMAT_ID;
        formatMode_.m_Width = width;
        formatMode_.m_Height = height;
        formatMode_.m_Channels = 3;
        formatMode_.m_Bits = 8;
        formatMode_.m_BytesPerSample = 1;
        formatMode_.m_CaptureName = formatMode_.m_LiveName = name;
        formatMode_.m_LongName = "long " + name;
        ASSERT_NO_FATAL_FAILURE(GiveFormat(id, &formatMode_));
    }

    pfui::TestDriver driver_;
    std::vector<CTWAINCap*> replaced_;
    CMode liveMode_;
    CMode formatMode_;
};

} // namespace treetest
