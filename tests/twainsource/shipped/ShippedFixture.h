#pragma once
// The shipped data source as an imaging application with a window drives
// it: the simulated VXC410 on the bus, the source manager loaded from the
// program's folder and told to look for sources in a folder of the test's
// own, which links every built module (so the source finds the camera API
// beside itself) and takes what the test puts beside the source. The
// application's window is a window of the window layer; its event loop
// offers every message to the source first, as TWAIN asks.
#include "../DataSourceFixture.h"
#include "../TreeItems.h"

#include "twainapp/Simulation.h"

#include "base/Clock.h"
#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"
#include "base/Delay.h"
#include "twain/Constants.h"
#include "ui/Lists.h"
#include "ui/Loop.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shipped {

namespace fs = std::filesystem;
using namespace pfui;

// The live window's controls.
constexpr int kAcquireButton = 216;
constexpr int kExposureText = 22009;
constexpr int kGainSlider = 361;
constexpr int kGainText = 22013;
constexpr int kTree = 22051;
// The tree's groups (their item data).
constexpr intptr_t kGroups[] = {65520, 65521, 65522};

class AppWindow : public Window {};

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulation_.ok()) << simulation_.error();
        ASSERT_TRUE(manager_.loaded());
        // Every built module, linked: loaded from here, the source finds its
        // camera API, the camera core and the transport beside itself.
        for (const auto& entry : fs::directory_iterator(dstest::ProgramFolder()))
            if (entry.is_regular_file()) fs::create_symlink(entry.path(), folder_ / entry.path().filename().string());
        manager_.setFolder(folder_.path().c_str());
        ASSERT_TRUE(window_.CreateEx(0, WC_DIALOG, "Imaging application", WS_POPUP | WS_VISIBLE, RECT{0, 0, 90, 60},
                                     nullptr, 0));
        std::memset(&app_, 0, sizeof app_);
        app_.ProtocolMajor = 2;
        app_.ProtocolMinor = 5;
        app_.SupportedGroups = DG_IMAGE | DG_CONTROL;
        pfbase::CopyUtf8ToField(app_.ProductName, sizeof app_.ProductName, "Imaging application");
    }

    void TearDown() override {
        if (sourceOpen_) {
            if (State() >= 5) Disable();
            CloseSource();
        }
        if (managerOpen_) call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
        window_.DestroyWindow();
        manager_.setFolder(dstest::ProgramFolder().c_str());
    }

    // Puts the German satellite built for these tests beside the source.
    void AddGermanSatellite() {
        const std::string name = "VemorVXC410.Ger.Resource.so";
        fs::create_symlink(fs::path(VXC_SATELLITE_DIR) / name, folder_ / name);
    }

    TW_UINT16 call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return manager_.entry(&app_, dest, dg, dat, msg, data);
    }
    TW_UINT16 toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return call(&source_, dg, dat, msg, data);
    }
    TW_UINT16 Condition() {
        TW_STATUS status{};
        if (toSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) return 0xFFFF;
        return status.ConditionCode;
    }

    // Opens the manager and the source; the source initialises the camera
    // while it opens.
    void Open() {
        if (!managerOpen_) {
            HWND parent = window_.handle();
            ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), TWRC_SUCCESS);
            managerOpen_ = true;
        }
        std::memset(&source_, 0, sizeof source_);
        pfbase::CopyUtf8ToField(source_.ProductName, sizeof source_.ProductName, dstest::kProductName);
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
        sourceOpen_ = true;
        state_ = 4;
    }
    TW_UINT16 Enable(TW_BOOL showUI = TW_TRUE) {
        TW_USERINTERFACE ui{showUI, TW_FALSE, window_.handle()};
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        if (rc == TWRC_SUCCESS) state_ = 5;
        return rc;
    }
    TW_UINT16 Disable() {
        TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, window_.handle()};
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        if (rc == TWRC_SUCCESS) state_ = 4;
        return rc;
    }
    TW_UINT16 CloseSource() {
        const TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
        if (rc == TWRC_SUCCESS) sourceOpen_ = false;
        return rc;
    }
    // The state the test believes the source in (the source does not tell).
    int State() const { return state_; }
    void SetState(int state) { state_ = state; }

    // The application's event loop until `done` holds, for at most a
    // minute: each message goes to the source first while it is enabled.
    bool Pump(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            MSG msg{};
            if (!PeekMessage(&msg, nullptr, PM_REMOVE)) {
                pfbase::Delay(1);
                continue;
            }
            if (state_ >= 5) {
                TW_EVENT event{&msg, MSG_NULL};
                if (toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT) continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return true;
    }

    // The source's live window, once it is shown.
    HWND LiveWindow() const {
        for (HWND top : GetTopLevelWindows())
            if (top != window_.handle() && GetParent(top) == window_.handle() && IsWindowVisible(top)) return top;
        return nullptr;
    }
    // Enables the source with its window and waits until the window has
    // the camera: its Acquire button is enabled.
    void OpenWindow() {
        ASSERT_EQ(Enable(), TWRC_SUCCESS) << Condition();
        ASSERT_TRUE(Pump([this] {
            HWND live = LiveWindow();
            return live && IsWindowEnabled(GetDlgItem(live, kAcquireButton));
        })) << "the live window never showed the camera";
        // The tree tall enough that every row shows, every group open.
        MoveWindow(LiveWindow(), 0, 0, 640, 1000, true);
        HWND tree = Tree();
        RECT r{};
        GetWindowRect(tree, &r);
        POINT topLeft{r.left, r.top};
        ScreenToClient(LiveWindow(), &topLeft);
        MoveWindow(tree, topLeft.x, topLeft.y, 213, 700, true);
        for (intptr_t group : kGroups)
            if (HTREEITEM item = Find(group))
                SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<intptr_t>(item));
        driver_.run();
    }

    HWND Tree() const { return GetDlgItem(LiveWindow(), kTree); }
    std::string Text(int id) const { return GetWindowText(GetDlgItem(LiveWindow(), id)); }

    static TVITEM Item(HWND tree, HTREEITEM item, char* text = nullptr, int size = 0) {
        TVITEM tv{};
        tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = size;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&tv));
        return tv;
    }
    // The tree item of a capability (its data is the id) or group.
    HTREEITEM Find(intptr_t data) const { return treeitems::Find(Tree(), data); }
    std::string ItemText(intptr_t data) const {
        HTREEITEM item = Find(data);
        char text[512] = {0};
        if (item) Item(Tree(), item, text, int(sizeof text));
        return text;
    }
    // The value menu a right click on a capability's row opens: its items'
    // texts ("[grey]" before a greyed one); empty when none opened.
    std::vector<std::string> ValueMenu(intptr_t data) {
        HTREEITEM item = Find(data);
        RECT r{};
        std::memcpy(&r, &item, sizeof item);
        if (!item || !SendMessage(Tree(), TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&r))) return {};
        const size_t before = driver_.popupMenus().size();
        driver_.rightClickAt(Tree(), POINT{r.left + 4, (r.top + r.bottom) / 2});
        driver_.run();
        const auto menus = driver_.popupMenus();
        if (menus.size() == before) return {};
        return menus.back().items;
    }

    // A one-value or enumeration capability as the application gets it:
    // the values, and the index of the current one.
    struct Values {
        TW_UINT16 conType = 0;
        std::vector<uint32_t> values;
        uint32_t current = 0;
    };
    TW_UINT16 Get(TW_UINT16 id, Values* out) {
        TW_CAPABILITY cap{id, 0, nullptr};
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
        if (rc != TWRC_SUCCESS) return rc;
        out->conType = cap.ConType;
        auto* p = static_cast<uint8_t*>(twainmem::Lock(cap.hContainer));
        auto u16 = [](const uint8_t* q) { uint16_t v; std::memcpy(&v, q, 2); return uint32_t(v); };
        auto u32 = [](const uint8_t* q) { uint32_t v; std::memcpy(&v, q, 4); return v; };
        // Only 16-bit items are read here.
        if (cap.ConType == TWON_ARRAY) {
            const uint32_t n = u32(p + 2);
            for (uint32_t i = 0; i < n; ++i) out->values.push_back(u16(p + 6 + 2 * i));
        } else if (cap.ConType == TWON_ENUMERATION) {
            const uint32_t n = u32(p + 2);
            out->current = u32(p + 6);
            for (uint32_t i = 0; i < n; ++i) out->values.push_back(u16(p + 14 + 2 * i));
        } else if (cap.ConType == TWON_ONEVALUE) {
            out->values.push_back(u16(p + 2));
        }
        twainmem::Unlock(cap.hContainer);
        twainmem::Free(cap.hContainer);
        return rc;
    }
    // The current value of a TW_FIX32 capability, as MSG_GETCURRENT gives
    // it in a one-value container.
    TW_UINT16 GetCurrentFix32(TW_UINT16 id, TW_FIX32* out) {
        TW_CAPABILITY cap{id, 0, nullptr};
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap);
        if (rc != TWRC_SUCCESS) return rc;
        if (cap.ConType == TWON_ONEVALUE)
            std::memcpy(out, static_cast<uint8_t*>(twainmem::Lock(cap.hContainer)) + 2, sizeof *out);
        twainmem::Unlock(cap.hContainer);
        twainmem::Free(cap.hContainer);
        return cap.ConType == TWON_ONEVALUE ? rc : TWRC_FAILURE;
    }
    TW_UINT16 SetOne(TW_UINT16 id, TW_UINT16 type, uint32_t value) {
        TW_CAPABILITY cap{id, TWON_ONEVALUE, twainmem::Allocate(sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(cap.hContainer));
        one->ItemType = type;
        one->Item = value;
        twainmem::Unlock(cap.hContainer);
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        twainmem::Free(cap.hContainer);
        return rc;
    }

    twainapp::Simulation simulation_;
    dstest::Manager manager_;
    pftest::TestFolder folder_{"vxc410shipped"};
    TestDriver driver_;
    AppWindow window_;
    TW_IDENTITY app_{};
    TW_IDENTITY source_{};

private:
    bool managerOpen_ = false;
    bool sourceOpen_ = false;
    int state_ = 3;
};

} // namespace shipped
