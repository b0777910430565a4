// What showing the windows on a desktop costs, under Xvfb: the time from a
// paint until the screen shows it, beside the same paint in the layer alone
// (all a headless run pays), and the live window's frames per second on the
// screen while the simulated camera runs.
#include "modules/ProgramFolder.h"
#include "screen/XScreen.h"
#include "twain/LoadedSourceManager.h"
#include "twainapp/Simulation.h"

#include "base/Delay.h"
#include "base/Text.h"
#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/Loop.h"
#include "ui/Screen.h"
#include "ui/System.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using namespace pfui;

screentest::XServer* g_server = nullptr;

constexpr RECT kWindow{100, 100, 780, 612};   // the live image's size on the window

// Fills the window's client area with a colour of the iteration.
COLORREF PaintOnce(HWND w, int i) {
    const COLORREF colour = RGB(uint8_t(i * 37), uint8_t(i * 11), uint8_t(128 + i));
    HDC dc = GetDC(w);
    RECT r{};
    GetClientRect(w, &r);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(w, dc);
    return colour;
}

HWND ShownWindow() {
    HWND w = CreateWindowEx(0, WC_DIALOG, "Paint", WS_POPUP | WS_VISIBLE, kWindow.left, kWindow.top,
                            kWindow.right - kWindow.left, kWindow.bottom - kWindow.top, nullptr, 0);
    ProcessPendingMessages();
    return w;
}

// The paint in the layer only.
void BM_PaintInTheLayer(benchmark::State& state) {
    HWND w = ShownWindow();
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(PaintOnce(w, ++i));
    DestroyWindow(w);
    ProcessPendingMessages();
}

// The paint until the screen shows its colour.
void BM_PaintToTheScreen(benchmark::State& state) {
    screentest::XPerson eyes(g_server->display());
    HWND w = ShownWindow();
    const POINT probe{(kWindow.left + kWindow.right) / 2, (kWindow.top + kWindow.bottom) / 2};
    int i = 0;
    for (auto _ : state) {
        const COLORREF c = PaintOnce(w, ++i);
        const uint32_t want = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        for (;;) {
            ProcessPendingMessages();
            if (eyes.Grab(RECT{probe.x, probe.y, probe.x + 1, probe.y + 1}).pixel(0, 0) == want) break;
        }
    }
    DestroyWindow(w);
    ProcessPendingMessages();
}

// The data source's live window over the paced simulated camera, at its
// first size (argument 0) and maximised (1): the pushes of its image area
// to the screen per second beside the frames the camera sent per second.
void BM_LiveWindowOnTheScreen(benchmark::State& state) {
    twainapp::Simulation simulation;
    simulation.SetPaced(true);
    twainsupport::LoadedSourceManager manager;
    if (!simulation.ok() || !manager.loaded()) {
        state.SkipWithError("no simulated camera or source manager");
        return;
    }
    manager.setFolder(testmodules::ProgramFolder().c_str());
    HWND parent = CreateWindowEx(0, WC_DIALOG, "Application", WS_POPUP | WS_VISIBLE, 0, 0, 90, 60, nullptr, 0);
    TW_IDENTITY app{}, source{};
    app.ProtocolMajor = 2;
    app.ProtocolMinor = 5;
    app.SupportedGroups = DG_IMAGE | DG_CONTROL;
    pfbase::CopyUtf8ToField(app.ProductName, sizeof app.ProductName, "Benchmark");
    pfbase::CopyUtf8ToField(source.ProductName, sizeof source.ProductName, "Vemor VXC410");
    auto call = [&](pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return manager.entry(&app, dest, dg, dat, msg, data);
    };
    TW_USERINTERFACE ui{TW_TRUE, TW_FALSE, parent};
    if (call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS ||
        call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS ||
        call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
        state.SkipWithError("the source did not open with its window");
        return;
    }
    auto pump = [&](double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            MSG msg{};
            if (!PeekMessage(&msg, nullptr, PM_REMOVE)) {
                pfbase::Delay(1);
                continue;
            }
            TW_EVENT event{&msg, MSG_NULL};
            if (call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT) continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    };
    HWND live = nullptr;
    for (int tries = 0; tries < 100 && !live; ++tries) {
        pump(0.1);
        for (HWND top : GetTopLevelWindows())
            if (top != parent && GetParent(top) == parent && IsWindowVisible(top)) live = top;
    }
    if (state.range(0) == 1) ShowWindow(live, SW_MAXIMIZE);
    constexpr int kImageArea = 229;
    HWND area = GetDlgItem(live, kImageArea);
    ScreenUpdateCount(area);   // counted from here on
    pump(2.0);   // the camera runs
    uint64_t updates = 0, frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const uint64_t before = ScreenUpdateCount(area), sent = simulation.FramesSent();
        const auto start = std::chrono::steady_clock::now();
        pump(1.0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        updates += ScreenUpdateCount(area) - before;
        frames += simulation.FramesSent() - sent;
    }
    state.counters["screen_fps"] = seconds > 0 ? double(updates) / seconds : 0;
    state.counters["camera_fps"] = seconds > 0 ? double(frames) / seconds : 0;
    ui.ShowUI = TW_FALSE;
    call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
    call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    DestroyWindow(parent);
    ProcessPendingMessages();
}

BENCHMARK(BM_PaintInTheLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintToTheScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LiveWindowOnTheScreen)->Arg(0)->Arg(1)->ArgName("maximised")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    std::string why;
    g_server = screentest::SharedServer(&why);
    if (!g_server) {
        std::fprintf(stderr, "no screen to measure on: %s\n", why.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
