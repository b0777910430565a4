// The application's own settings show in the live window: the TWAIN test
// application acquires through the window of the source over the simulated
// VXC410 and, with an image announced, sets capabilities the way any
// application does; the window's tree shows the new values at once.
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"

#include "live/TreeResources.h"

#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"
#include "twain/SetOneValue.h"
#include "twain/Constants.h"
#include "ui/Lists.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pfui;

// The window's capability tree.
constexpr int kTreeControl = 22051;

// The image of the tree item whose data is `data`, -1 when there is none.
int ItemImage(HWND tree, HTREEITEM item, intptr_t data) {
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<intptr_t>(item)))) {
        TVITEM tv{};
        tv.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_IMAGE;
        tv.hItem = item;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&tv));
        if (tv.lParam == data) return tv.iImage;
        const int inside = ItemImage(
            tree,
            reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<intptr_t>(item))),
            data);
        if (inside >= 0) return inside;
    }
    return -1;
}

int TreeImage(intptr_t data) {
    const HWND tree = TestDriver::findById(nullptr, kTreeControl);
    if (!tree) return -1;
    return ItemImage(tree, reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), data);
}

// MSG_SET of a one-value boolean, as the application sends it.
TW_UINT16 SetBool(const twainapp::SourceCall& call, TW_UINT16 id, bool on) {
    TW_CAPABILITY cap{id, TWON_ONEVALUE, twainmem::Allocate(sizeof(TW_ONEVALUE))};
    auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(cap.hContainer));
    one->ItemType = TWTY_BOOL;
    one->Item = on ? 1 : 0;
    twainmem::Unlock(cap.hContainer);
    const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    twainmem::Free(cap.hContainer);
    return rc;
}

TEST(ApplicationSet, TheApplicationsSettingShowsInTheOpenWindow) {
#ifdef VXC_LIVE_DISPLAY_STAND_IN
    GTEST_SKIP() << "the live display is not built in this tree: the window shows no live frame";
#endif
    twainapp::Simulation simulation;
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    twainapp::Options options;
    options.productName = "Vemor VXC410";
    options.showUI = true;
    options.mechanism = twainapp::Mechanism::Memory;
    options.pixelType = TWPT_RGB;
    options.bitDepth = 8;
    options.outputFile = (fs::path(simulation.folder()) / "set.bmp").string();
    options.timeoutMs = 60000;
    struct Step {
        TW_UINT16 id;
        bool on;
        int icon;   // in the tree afterwards
    };
    const Step steps[] = {
        {ICAP_FLIP_VERTICAL, true, live::kIconBoolOn},
        {ICAP_CHECK_COLOR, true, live::kIconCheckColorOn},
        {ICAP_FLIP_VERTICAL, false, live::kIconBoolOff},
    };
    int before = -1;
    std::vector<TW_UINT16> results;
    std::vector<int> icons;
    std::vector<TW_UINT16> extended;
    options.atState = [&](int state, const twainapp::SourceCall& call) {
        // Set while enabled are only the capabilities negotiated as
        // extended before.
        if (state == 4)
            extended.push_back(twainsupport::SetUint16Array(call, CAP_EXTENDEDCAPS, {ICAP_FLIP_VERTICAL, ICAP_CHECK_COLOR}));
        if (state != 6) return;
        before = TreeImage(ICAP_FLIP_VERTICAL);
        for (const Step& s : steps) {
            results.push_back(SetBool(call, s.id, s.on));
            icons.push_back(TreeImage(s.id));
        }
    };
    std::vector<std::string> lines;
    const twainapp::Outcome outcome =
        twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
    const std::string log = ::testing::PrintToString(lines);
    ASSERT_TRUE(outcome.windowShown) << log;
    ASSERT_EQ(outcome.images, 1) << log;
    EXPECT_EQ(before, live::kIconBoolOff) << log;
    EXPECT_EQ(extended, std::vector<TW_UINT16>{TWRC_SUCCESS}) << log;
    ASSERT_EQ(results.size(), std::size(steps)) << log;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], TWRC_SUCCESS);
        EXPECT_EQ(icons[i], steps[i].icon);
    }
}

} // namespace
