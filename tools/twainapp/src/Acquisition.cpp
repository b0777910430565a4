#include "twainapp/Acquisition.h"

#include "twainapp/BitmapFile.h"

#include "CurrentItem.h"
#include "ManagerMemory.h"

#include "base/Clock.h"
#include "base/GlobalMemory.h"
#include "base/Module.h"
#include "base/Path.h"
#include "base/Sync.h"
#include "base/Text.h"
#include "base/WindowMessage.h"
#include "fw1394/Vhpd.h"
#include "twain/Constants.h"
#include "twain/Names.h"
#include "twain/SourceManager.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/Raster.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <mutex>

namespace twainapp {
namespace {

std::string CodeText(const char* name, TW_UINT16 value) {
    return std::string(name ? name : "unknown") + " (" + std::to_string(value) + ")";
}

std::string Millis(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f ms", ms);
    return buf;
}

const char* NotificationName(TW_UINT16 msg) {
    switch (msg) {
    case MSG_XFERREADY: return "MSG_XFERREADY";
    case MSG_CLOSEDSREQ: return "MSG_CLOSEDSREQ";
    case MSG_CLOSEDSOK: return "MSG_CLOSEDSOK";
    case MSG_DEVICEEVENT: return "MSG_DEVICEEVENT";
    default: return "unknown message";
    }
}

TW_UINT16 MechanismValue(Mechanism m) {
    switch (m) {
    case Mechanism::Memory: return TWSX_MEMORY;
    case Mechanism::File: return TWSX_FILE;
    default: return TWSX_NATIVE;
    }
}

const char* MechanismValueName(TW_UINT32 v) {
    switch (v) {
    case TWSX_NATIVE: return "native";
    case TWSX_FILE: return "file";
    case TWSX_MEMORY: return "memory";
    default: return "an unknown mechanism";
    }
}

// Reads an integer item of the given type from the start of `item`.
bool ReadInteger(TW_UINT16 itemType, const uint8_t* item, TW_UINT32* out) {
    switch (itemType) {
    case TWTY_INT8: *out = static_cast<TW_UINT32>(static_cast<int8_t>(item[0])); return true;
    case TWTY_UINT8: *out = item[0]; return true;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: {
        uint16_t v;
        std::memcpy(&v, item, 2);
        *out = itemType == TWTY_INT16 ? static_cast<TW_UINT32>(static_cast<int16_t>(v)) : v;
        return true;
    }
    case TWTY_INT32:
    case TWTY_UINT32: std::memcpy(out, item, 4); return true;
    default: return false;
    }
}

// The application's parent window in user-interface mode. The source
// manager's notification only wakes the loop: a posted message carries it
// through event processing, where the source manager hands it over.
class AppWindow : public pfui::Window {
public:
    static constexpr uint32_t kWake = pfui::WM_APP + 1;
    static constexpr uintptr_t kScriptTimer = 1;

    std::function<void()> onScriptTick;

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == kDsmNotifyMessage) {
            pfui::PostMessage(handle(), kWake, 0, 0);
            return 0;
        }
        if (message == kWake) return 0;
        if (message == pfui::WM_TIMER && wParam == kScriptTimer) {
            if (onScriptTick) onScriptTick();
            return 0;
        }
        return DefWindowProc(message, wParam, lParam);
    }
};

// The Acquire button of the source's window.
constexpr int kAcquireButton = 216;

// The source's window: the top-level window our parent window owns, or
// with no parent of ours, the one with the Acquire button.
pfui::HWND FindSourceWindow(pfui::HWND owner) {
    for (pfui::HWND top : pfui::GetTopLevelWindows())
        if (top != owner && pfui::IsWindowVisible(top) &&
            (pfui::GetParent(top) == owner || (!pfui::GetParent(top) && pfui::GetDlgItem(top, kAcquireButton))))
            return top;
    return nullptr;
}

// The picture of a window, taken on the window's own thread (the source's
// window may have one of its own, drawing while it is read).
bool TakePicture(pfui::HWND window, pfui::Picture* picture) {
    bool taken = false;
    pfui::RunOnWindowThread(window, [&] { taken = pfui::RenderWindow(window, picture); });
    return taken;
}

bool SavePicture(pfui::HWND window, const std::string& path) {
    bool saved = false;
    pfui::RunOnWindowThread(window, [&] { saved = pfui::SaveWindowPicture(window, path); });
    return saved;
}

// The window's image area (control 229) shows a picture: more than a
// handful of colours where an empty area shows one.
bool ShowsLiveFrame(pfui::HWND window) {
    constexpr int kImageArea = 229;
    pfui::HWND area = pfui::GetDlgItem(window, kImageArea);
    pfui::RECT frame{}, inner{};
    pfui::Picture picture;
    if (!area || !pfui::GetWindowRect(window, &frame) || !pfui::GetWindowRect(area, &inner) ||
        !TakePicture(window, &picture))
        return false;
    std::vector<uint32_t> colours;
    for (int32_t y = inner.top - frame.top; y < inner.bottom - frame.top; y += 3)
        for (int32_t x = inner.left - frame.left; x < inner.right - frame.left; x += 3) {
            const uint32_t c = picture.pixel(x, y);
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
            if (colours.size() > 32) return true;
        }
    return false;
}

class Session {
public:
    Session(const Options& options, const Reporter& report, Outcome* outcome)
        : options_(options), report_(report), outcome_(outcome), wake_(std::make_shared<pfbase::Event>(false, false)) {
        std::memset(&app_, 0, sizeof app_);
        std::memset(&source_, 0, sizeof source_);
        app_.Version.MajorNum = 1;
        app_.Version.Language = TWLG_ENGLISH;
        app_.Version.Country = TWCY_SWITZERLAND;
        pfbase::CopyUtf8ToField(app_.Version.Info, sizeof app_.Version.Info, "1.0");
        app_.ProtocolMajor = 2;
        app_.ProtocolMinor = 5;
        // A TWAIN 2 application: it takes the manager's entry points and
        // hears the source through its callback.
        app_.SupportedGroups = DG_IMAGE | DG_CONTROL | DF_APP2;
        pfbase::CopyUtf8ToField(app_.Manufacturer, sizeof app_.Manufacturer, "Bexora");
        pfbase::CopyUtf8ToField(app_.ProductFamily, sizeof app_.ProductFamily, "Test tools");
        pfbase::CopyUtf8ToField(app_.ProductName, sizeof app_.ProductName, "TWAIN test application");
        pfbase::QueryPerformanceFrequency(&frequency_);
    }

    ~Session() {
        // The receiver may still be called by a notification on its way; it
        // holds the event itself, not this object.
        if (!appWindow_) pfbase::SetWindowMessageReceiver(window(), nullptr);
        UseManagerMemory(nullptr);
        if (manager_) pfbase::FreeModule(manager_);
    }

    void run();

private:
    pfbase::WindowHandle window() { return appWindow_ ? appWindow_->handle() : this; }

    // The time since the last mark, and a new mark.
    double lap() {
        int64_t now = 0;
        pfbase::QueryPerformanceCounter(&now);
        double ms = frequency_ > 0 ? static_cast<double>(now - mark_) * 1000.0 / static_cast<double>(frequency_) : 0;
        mark_ = now;
        return ms;
    }
    void startTimer() { lap(); }
    double sinceMs(int64_t from) const {
        int64_t now = 0;
        pfbase::QueryPerformanceCounter(&now);
        return frequency_ > 0 ? static_cast<double>(now - from) * 1000.0 / static_cast<double>(frequency_) : 0;
    }
    void step(const std::string& text) { report_(text + " (" + Millis(lap()) + ")"); }
    void note(const std::string& text) { report_(text); }

    TW_UINT16 call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return entry_(&app_, dest, dg, dat, msg, data);
    }
    TW_UINT16 toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        if (!afterWake_) return call(&source_, dg, dat, msg, data);
        afterWake_ = false;
        return firstAfterWake(dg, dat, msg, data);
    }
    // The first triplet to the source after a notification woke us.
    TW_UINT16 firstAfterWake(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // Reports a failed step with the condition code the failing side keeps.
    void failed(const std::string& what, TW_UINT16 rc, bool fromSource) {
        TW_STATUS status{};
        TW_UINT16 cc = TWCC_BUMMER;
        if (call(fromSource ? &source_ : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS)
            cc = status.ConditionCode;
        outcome_->lastCondition = cc;
        step(what + " failed: " + CodeText(ReturnCodeName(rc), rc) + ", condition " +
             CodeText(ConditionCodeName(cc), cc));
    }

    void atState(int state) {
        if (options_.atState)
            options_.atState(state, [this](TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
                return toSource(dg, dat, msg, data);
            });
    }

    bool loadManager();
    void takeEntryPoints();
    void registerCallback();
    // The source manager calls this with each notification of the source
    // (DAT_CALLBACK2): it is only noted, for the loop to act on, since no
    // triplet may go to the source from inside it.
    static TW_UINT16 TWAIN_CALL Heard(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                                      TW_UINT16 msg, TW_MEMREF data);
    // The oldest notification the callback heard, MSG_NULL for none.
    TW_UINT16 takeHeard();
    bool openManager();
    void listSources();
    bool openSource();
    bool setCapability(TW_UINT16 cap, const char* name, TW_UINT16 value, TW_UINT32* kept);
    bool negotiate();
    bool negotiateWish(TW_UINT16 cap, const char* name, const char* what, int wish);
    bool enable();
    void processEvents();
    void processWindowEvents();
    void scriptTick(pfui::TestDriver& driver);
    void noteManualAcquire(int64_t messageTaken);
    bool transferAll();
    bool transferOne(const std::string& file);
    bool nativeTransfer(const std::string& file);
    bool memoryTransfer(const std::string& file, const TW_IMAGEINFO& info);
    bool fileTransfer(const std::string& file);
    void endAfterFailure();
    void closeAll();

    const Options& options_;
    const Reporter& report_;
    Outcome* outcome_;
    std::shared_ptr<pfbase::Event> wake_;   // set by the parent window's receiver
    pfbase::ModuleHandle manager_ = nullptr;
    DSMENTRYPROC entry_ = nullptr;
    TW_IDENTITY app_;
    TW_IDENTITY source_;
    bool managerOpen_ = false;
    bool sourceOpen_ = false;
    bool enabled_ = false;
    bool closeRequested_ = false;
    int64_t frequency_ = 0;
    int64_t mark_ = 0;
    int64_t enableMark_ = 0;
    // User-interface mode: the parent window and where the person at the
    // screen is.
    enum class Stage { WaitFrame, WaitTransfer, WaitEnabled, WaitClose };
    std::unique_ptr<AppWindow> appWindow_;
    Stage stage_ = Stage::WaitFrame;
    std::chrono::steady_clock::time_point stageStart_;
    bool captureSeen_ = false;   // Acquire was seen disabled after the press
    bool gaveUp_ = false;
    std::mutex heardLock_;              // guards heard_; the callback may run on the source's threads
    std::vector<TW_UINT16> heard_;      // oldest first
    // Callbacks running now (on whichever thread the source notifies
    // from), and whether a notification was taken since the last triplet
    // to the source (the main thread's own).
    std::atomic<int> inCallback_{0};
    bool afterWake_ = false;
    // Images asked for over the whole run: each Acquire's images go on
    // from the last one's number, so none is written over.
    int imageNumber_ = 0;
    // --manual: whether the source's Acquire button was enabled after the
    // last message, to see the person's Acquire start.
    bool acquireWasEnabled_ = false;
};

bool Session::loadManager() {
    startTimer();
    // As an application loads it from the system's folder: ours is the
    // one every program and library of the system lands in. --dsm names
    // another, such as the TWAIN Working Group's libtwaindsm.so.2.
    std::string program;
    if (!options_.dsm.empty())
        manager_ = pfbase::LoadModule(options_.dsm);
    else if (pfbase::ModuleFilePath(nullptr, &program))
        manager_ = pfbase::LoadModule(pfbase::JoinPath(pfbase::DirName(program), "TWAIN_32.DLL"));
    if (!manager_ && options_.dsm.empty()) manager_ = pfbase::LoadModule("TWAIN_32.DLL");
    if (manager_) entry_ = reinterpret_cast<DSMENTRYPROC>(pfbase::ModuleSymbol(manager_, "DSM_Entry"));
    if (!entry_) {
        step("Loading the source manager failed: " + pfbase::LastModuleError());
        return false;
    }
    std::string path;
    pfbase::ModuleFilePath(manager_, &path);
    step("Loaded the source manager " + path);
    if (!options_.sourceFolder.empty()) {
        auto setFolder =
            reinterpret_cast<DSMSETSOURCEFOLDERPROC>(pfbase::ModuleSymbol(manager_, "DSM_SetSourceFolder"));
        if (!setFolder) {
            note("The source manager cannot take a source folder");
            return false;
        }
        setFolder(options_.sourceFolder.c_str());
        note("Sources are looked for in " + options_.sourceFolder);
    }
    return true;
}

bool Session::openManager() {
    if (options_.showUI) {
        appWindow_ = std::make_unique<AppWindow>();
        if (!appWindow_->CreateEx(0, pfui::WC_DIALOG, "TWAIN test application", pfui::WS_POPUP | pfui::WS_VISIBLE,
                                  pfui::RECT{0, 0, 90, 60}, nullptr, 0)) {
            appWindow_.reset();
            note("Opening the application's window failed");
            return false;
        }
    } else {
        std::shared_ptr<pfbase::Event> wake = wake_;
        pfbase::SetWindowMessageReceiver(window(), [wake](pfbase::WindowHandle, uint32_t, uintptr_t, intptr_t) {
            wake->set();
            return intptr_t{0};
        });
    }
    pfbase::WindowHandle parent = window();
    startTimer();
    TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
    if (rc != TWRC_SUCCESS) {
        failed("Opening the source manager", rc, false);
        return false;
    }
    managerOpen_ = true;
    step("Opened the source manager, application Id " + std::to_string(app_.Id));
    takeEntryPoints();
    return true;
}

// A TWAIN 2 manager (DF_DSM2 in our identity after the open) gives its
// memory functions, which every handle to and from the source goes through.
void Session::takeEntryPoints() {
    if (!(app_.SupportedGroups & DF_DSM2)) {
        note("The source manager is no TWAIN 2 manager: a handle is the block's address");
        return;
    }
    TW_ENTRYPOINT entry{};
    entry.Size = sizeof entry;
    startTimer();
    TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry);
    if (rc != TWRC_SUCCESS) {
        failed("Asking for the entry points", rc, false);
        return;
    }
    UseManagerMemory(&entry);
    step("Took the source manager's entry points");
}

void Session::registerCallback() {
    TW_CALLBACK2 callback{reinterpret_cast<TW_MEMREF>(&Session::Heard), reinterpret_cast<uintptr_t>(this), 0};
    startTimer();
    TW_UINT16 rc = toSource(DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &callback);
    if (rc == TWRC_SUCCESS)
        step("Registered the callback for the source's notifications");
    else
        failed("Registering the callback (notifications come by event processing)", rc, false);
}

TW_UINT16 Session::Heard(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    auto* self = static_cast<Session*>(data);
    if (!self) return TWRC_FAILURE;
    // Counted until the return, for the main thread to wait on it.
    struct Counted {
        std::atomic<int>& n;
        explicit Counted(std::atomic<int>& count) : n(count) { ++n; }
        ~Counted() { --n; }
    } counted(self->inCallback_);
    if (dg != DG_CONTROL || dat != DAT_NULL) return TWRC_FAILURE;
    {
        std::lock_guard<std::mutex> lock(self->heardLock_);
        self->heard_.push_back(msg);
    }
    self->wake_->set();
    if (self->appWindow_) pfui::PostMessage(self->appWindow_->handle(), AppWindow::kWake, 0, 0);
    return TWRC_SUCCESS;
}

TW_UINT16 Session::takeHeard() {
    std::lock_guard<std::mutex> lock(heardLock_);
    if (heard_.empty()) return MSG_NULL;
    const TW_UINT16 msg = heard_.front();
    heard_.erase(heard_.begin());
    afterWake_ = true;
    return msg;
}

// A TWAIN 2.2+ application may send the source nothing while its callback
// has not returned to the manager: both managers answer TWCC_SEQERROR then.
// The callback may run on the source's window thread and wake us before it
// returns, so we first wait for our own function to return. The manager
// takes the callback back only after that, a moment later: a TWCC_SEQERROR
// on this one triplet means only that, and it is sent again, for a bounded
// time, yielding between tries.
TW_UINT16 Session::firstAfterWake(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (inCallback_.load() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    for (;;) {
        const TW_UINT16 rc = call(&source_, dg, dat, msg, data);
        if (rc != TWRC_FAILURE) return rc;
        TW_STATUS status{};
        if (call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS ||
            status.ConditionCode != TWCC_SEQERROR || std::chrono::steady_clock::now() >= until)
            return rc;
        std::this_thread::yield();
    }
}

void Session::listSources() {
    startTimer();
    TW_IDENTITY id{};
    TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
    while (rc == TWRC_SUCCESS) {
        std::string name = pfbase::Utf8FromField(id.ProductName, sizeof id.ProductName);
        outcome_->sources.push_back(name);
        note("  source \"" + name + "\" by " + pfbase::Utf8FromField(id.Manufacturer, sizeof id.Manufacturer));
        rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
    }
    if (rc != TWRC_ENDOFLIST)
        failed("Listing the sources", rc, false);
    else
        step("Listed " + std::to_string(outcome_->sources.size()) + " source(s)");
}

bool Session::openSource() {
    std::memset(&source_, 0, sizeof source_);
    pfbase::CopyUtf8ToField(source_.ProductName, sizeof source_.ProductName, options_.productName);
    startTimer();
    TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
    const std::string wanted = options_.productName.empty() ? "the default source" : "\"" + options_.productName + "\"";
    if (rc != TWRC_SUCCESS) {
        failed("Opening " + wanted, rc, false);
        return false;
    }
    sourceOpen_ = true;
    step("Opened \"" + pfbase::Utf8FromField(source_.ProductName, sizeof source_.ProductName) + "\", source Id " +
         std::to_string(source_.Id));
    if (app_.SupportedGroups & DF_DSM2) registerCallback();
    return true;
}

// Sets a TWTY_UINT16 capability to one value and reads back what the source
// keeps. false only when the exchange itself failed.
bool Session::setCapability(TW_UINT16 cap, const char* name, TW_UINT16 value, TW_UINT32* kept) {
    startTimer();
    TW_CAPABILITY c{cap, TWON_ONEVALUE, ManagerAllocate(sizeof(TW_ONEVALUE))};
    auto* one = reinterpret_cast<TW_ONEVALUE*>(const_cast<uint8_t*>(ManagerLock(c.hContainer)));
    if (!one) {
        ManagerFree(c.hContainer);
        step(std::string("Setting ") + name + " failed: no memory");
        return false;
    }
    one->ItemType = TWTY_UINT16;
    one->Item = value;
    ManagerUnlock(c.hContainer);
    TW_UINT16 rc = toSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    ManagerFree(c.hContainer);   // the application's container stays its own
    if (rc != TWRC_SUCCESS && rc != TWRC_CHECKSTATUS) failed(std::string("Setting ") + name, rc, true);

    TW_CAPABILITY current{cap, 0, nullptr};
    rc = toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &current);
    if (rc != TWRC_SUCCESS || !current.hContainer) {
        failed(std::string("Reading ") + name + " back", rc, true);
        ManagerFree(current.hContainer);
        return false;
    }
    const uint8_t* block = ManagerLock(current.hContainer);
    TW_UINT16 type = 0;
    const uint8_t* item = CurrentItem(block, ContainerBytes(block, current.ConType), current.ConType, &type);
    const bool ok = item && ReadInteger(type, item, kept);
    ManagerUnlock(current.hContainer);
    ManagerFree(current.hContainer);
    if (!ok) {
        step(std::string("Reading ") + name + " back failed: no readable value in the answer");
        return false;
    }
    step(std::string("Set ") + name + " to " + std::to_string(value) + ", the source keeps " + std::to_string(*kept));
    return true;
}

bool Session::negotiate() {
    const TW_UINT16 mechanism = MechanismValue(options_.mechanism);
    TW_UINT32 kept = 0;
    if (!setCapability(ICAP_XFERMECH, "ICAP_XFERMECH", mechanism, &kept)) return false;
    if (kept != mechanism) {
        outcome_->mechanismRefused = true;
        note(std::string("The source does not offer the ") + MechanismName(options_.mechanism) +
             " transfer: it keeps " + MechanismValueName(kept));
        return false;
    }
    // Pixel type first: the bit depths a source offers follow from it.
    return negotiateWish(ICAP_PIXELTYPE, "ICAP_PIXELTYPE", "pixel type", options_.pixelType) &&
           negotiateWish(ICAP_BITDEPTH, "ICAP_BITDEPTH", "bit depth", options_.bitDepth);
}

// A wish (-1: none) the source may answer with another value, which is
// reported and taken.
bool Session::negotiateWish(TW_UINT16 cap, const char* name, const char* what, int wish) {
    if (wish < 0) return true;
    TW_UINT32 kept = 0;
    if (!setCapability(cap, name, static_cast<TW_UINT16>(wish), &kept)) return false;
    if (kept != static_cast<TW_UINT32>(wish))
        note(std::string("The source does not offer ") + what + " " + std::to_string(wish) + "; going on with " +
             std::to_string(kept));
    return true;
}

bool Session::enable() {
    TW_USERINTERFACE ui{options_.showUI ? TW_BOOL(TW_TRUE) : TW_BOOL(TW_FALSE), TW_FALSE,
                        options_.showUI && options_.sourceWindowOnItsThread ? nullptr : window()};
    startTimer();
    pfbase::QueryPerformanceCounter(&enableMark_);
    TW_UINT16 rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    if (rc != TWRC_SUCCESS) {
        failed("Enabling the source", rc, true);
        return false;
    }
    enabled_ = true;
    step(options_.showUI ? "Enabled the source with its user interface" : "Enabled the source without its user interface");
    return true;
}

// Takes the source's notifications until it asks to be closed. Each wait for
// the next one is limited; a source that goes silent ends the session.
void Session::processEvents() {
    if (appWindow_) return processWindowEvents();
    startTimer();
    while (!closeRequested_) {
        TW_EVENT event{nullptr, takeHeard()};
        TW_UINT16 rc = event.TWMessage != MSG_NULL ? TWRC_DSEVENT
                                                   : toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        if (rc == TWRC_DSEVENT && event.TWMessage != MSG_NULL) {
            step(std::string("The source sent ") + NotificationName(event.TWMessage));
            switch (event.TWMessage) {
            case MSG_XFERREADY:
                if (outcome_->enableToReadyMs < 0) {
                    outcome_->enableToReadyMs = sinceMs(enableMark_);
                    note("MSG_ENABLEDS to MSG_XFERREADY: " + Millis(outcome_->enableToReadyMs));
                }
                atState(6);
                if (!transferAll()) endAfterFailure();
                break;
            case MSG_CLOSEDSREQ:
            case MSG_CLOSEDSOK:
                closeRequested_ = true;
                break;
            default:
                break;
            }
            startTimer();
            continue;
        }
        if (rc == TWRC_FAILURE) {
            failed("Processing events", rc, true);
            return;
        }
        if (wake_->wait(options_.timeoutMs) != pfbase::WaitResult::Signaled) {
            step("No word from the source within " + std::to_string(options_.timeoutMs) + " ms");
            return;
        }
    }
}

// The application's window loop. With the source's window on our thread
// (a parent handed over) it is the standard TWAIN event loop: every message
// goes to the source first and is dispatched when the source does not take
// it; with the source's window on its own thread the loop serves only our
// window and the callback's wakes. The person at the screen acts on the
// script timer.
void Session::processWindowEvents() {
    pfui::TestDriver driver;
    if (options_.testClock) driver.advanceClockWhenIdle(options_.testClock, int64_t(24) * 3600 * 1000);
    stage_ = Stage::WaitFrame;
    stageStart_ = std::chrono::steady_clock::now();
    if (!options_.manual) {
        appWindow_->onScriptTick = [this, &driver] { scriptTick(driver); };
        pfui::SetTimer(appWindow_->handle(), AppWindow::kScriptTimer, 50);
    } else {
        step("The source's window is left to the person at the screen until they close it");
    }
    startTimer();
    while (!closeRequested_ && !gaveUp_) {
        pfui::MSG msg{};
        const bool got = pfui::GetMessage(&msg);
        // When the message was taken: a click or key that starts an
        // Acquire counts from here.
        int64_t start = 0;
        pfbase::QueryPerformanceCounter(&start);
        if (!got) {
            step("The message loop ended before the source asked to be closed");
            break;
        }
        TW_EVENT event{&msg, MSG_NULL};
        // With the source's window on its own thread, its notifications
        // come by the callback alone and no message here is the source's.
        TW_UINT16 rc = options_.sourceWindowOnItsThread ? TW_UINT16(TWRC_NOTDSEVENT)
                                                        : toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        if (rc == TWRC_FAILURE) {
            failed("Processing events", rc, true);
            break;
        }
        if (rc == TWRC_NOTDSEVENT) {
            pfui::TranslateMessage(&msg);
            pfui::DispatchMessage(&msg);
        }
        if (options_.manual) noteManualAcquire(start);
        if (event.TWMessage == MSG_NULL) event.TWMessage = takeHeard();
        if (event.TWMessage == MSG_NULL) continue;
        step(std::string("The source sent ") + NotificationName(event.TWMessage));
        switch (event.TWMessage) {
        case MSG_XFERREADY:
            // Each Acquire of the person's is timed; the first is kept.
            if (outcome_->enableToReadyMs < 0 || options_.manual) {
                const double ms = sinceMs(enableMark_);
                if (outcome_->enableToReadyMs < 0) outcome_->enableToReadyMs = ms;
                note("Acquire to MSG_XFERREADY: " + Millis(ms));
            }
            atState(6);
            if (transferAll()) {
                stage_ = Stage::WaitEnabled;
                stageStart_ = std::chrono::steady_clock::now();
            } else {
                endAfterFailure();
            }
            break;
        case MSG_CLOSEDSREQ:
        case MSG_CLOSEDSOK:
            outcome_->closedByWindow = stage_ == Stage::WaitClose || options_.manual;
            closeRequested_ = true;
            break;
        default: break;
        }
        startTimer();
    }
    pfui::KillTimer(appWindow_->handle(), AppWindow::kScriptTimer);
    appWindow_->onScriptTick = nullptr;
}

// The source's Acquire turns its button off first: the message after which
// it went off is the person's click (or F3, or Return) that started it.
void Session::noteManualAcquire(int64_t messageTaken) {
    pfui::HWND live = FindSourceWindow(appWindow_->handle());
    pfui::HWND acquire = live ? pfui::GetDlgItem(live, kAcquireButton) : nullptr;
    const bool enabled = acquire && pfui::IsWindowEnabled(acquire);
    if (acquireWasEnabled_ && !enabled) enableMark_ = messageTaken;
    acquireWasEnabled_ = enabled;
}

void Session::scriptTick(pfui::TestDriver& driver) {
    // Given up, the loop ends once the source lets it (a capture it runs
    // pumps these ticks on): the wait is reported once.
    if (gaveUp_) return;
    if (std::chrono::steady_clock::now() - stageStart_ > std::chrono::milliseconds(options_.timeoutMs)) {
        static const char* const kWaits[] = {"The source's window showed no live frame",
                                             "The source announced no transfer",
                                             "The Acquire button was not enabled again",
                                             "The source did not ask to be closed"};
        step(std::string(kWaits[int(stage_)]) + " within " + std::to_string(options_.timeoutMs) + " ms");
        // The picture tells what the window showed instead.
        pfui::HWND live = FindSourceWindow(appWindow_->handle());
        if (live && !options_.windowPicture.empty() && !outcome_->windowPictureWritten &&
            SavePicture(live, options_.windowPicture))
            note("Wrote the window's picture " + options_.windowPicture);
        gaveUp_ = true;
        return;
    }
    pfui::HWND live = FindSourceWindow(appWindow_->handle());
    if (!live) return;
    pfui::HWND acquire = pfui::GetDlgItem(live, kAcquireButton);
    auto next = [this](Stage stage) {
        stage_ = stage;
        stageStart_ = std::chrono::steady_clock::now();
    };
    switch (stage_) {
    case Stage::WaitFrame:
        if (!acquire || !pfui::IsWindowEnabled(acquire) || !ShowsLiveFrame(live)) return;
        outcome_->windowShown = true;
        step("The source's window \"" + pfui::GetWindowText(live) + "\" shows a live frame");
        if (!options_.windowPicture.empty()) {
            outcome_->windowPictureWritten = SavePicture(live, options_.windowPicture);
            step((outcome_->windowPictureWritten ? "Wrote the window's picture " : "Writing the window's picture failed: ") +
                 options_.windowPicture);
        }
        pfbase::QueryPerformanceCounter(&enableMark_);
        outcome_->acquirePressed = driver.clickControl(live, kAcquireButton);
        step("Pressed Acquire in the source's window");
        next(Stage::WaitTransfer);
        break;
    case Stage::WaitTransfer:
        if (!acquire) return;
        if (!pfui::IsWindowEnabled(acquire)) {
            // The capture runs: the source pumps this thread's messages
            // meanwhile (or, its window on its own thread, our loop goes
            // on), so the application's triplets come from here.
            if (!captureSeen_) {
                captureSeen_ = true;
                atState(5);
            }
            return;
        }
        // Enabled again with no transfer announced: the capture ended
        // without an image, and the window is closed as after a transfer.
        if (!captureSeen_) return;
        outcome_->captureEndedWithoutImage = true;
        step("The capture ended without an image");
        [[fallthrough]];
    case Stage::WaitEnabled:
        if (!acquire || !pfui::IsWindowEnabled(acquire)) return;
        outcome_->windowEnabledAgain = true;
        step("Acquire is enabled again; closing the source's window");
        driver.clickCloseBox(live);
        next(Stage::WaitClose);
        break;
    case Stage::WaitClose: break;
    }
}

bool Session::transferAll() {
    for (;;) {
        const int n = ++imageNumber_;
        std::string file = options_.outputFile;
        if (n > 1) {
            std::string::size_type dot = file.rfind('.');
            std::string::size_type slash = file.find_last_of("/\\");
            if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = file.size();
            file = file.substr(0, dot) + "-" + std::to_string(n) + file.substr(dot);
        }
        if (!transferOne(file)) return false;
        TW_PENDINGXFERS pending{};
        startTimer();
        TW_UINT16 rc = toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (rc != TWRC_SUCCESS) {
            failed("Ending the transfer", rc, true);
            return false;
        }
        step("Ended the transfer, " + std::to_string(pending.Count) + " more pending");
        if (pending.Count == 0) return true;
    }
}

bool Session::transferOne(const std::string& file) {
    TW_IMAGEINFO info{};
    startTimer();
    TW_UINT16 rc = toSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    if (rc != TWRC_SUCCESS) {
        failed("Reading the image information", rc, true);
        return false;
    }
    step("Image " + std::to_string(info.ImageWidth) + " x " + std::to_string(info.ImageLength) + ", " +
         std::to_string(info.BitsPerPixel) + " bits per pixel, pixel type " + std::to_string(info.PixelType) +
         ", " + std::to_string(info.XResolution.Whole) + " dpi");
    bool ok = false;
    int64_t transferStart = 0;
    pfbase::QueryPerformanceCounter(&transferStart);
    switch (options_.mechanism) {
    case Mechanism::Native: ok = nativeTransfer(file); break;
    case Mechanism::Memory: ok = memoryTransfer(file, info); break;
    case Mechanism::File: ok = fileTransfer(file); break;
    }
    if (ok) outcome_->transferMs.push_back(sinceMs(transferStart));
    if (ok) {
        ++outcome_->images;
        if (options_.imageReceived) options_.imageReceived();
        outcome_->files.push_back(file);
    }
    return ok;
}

bool Session::nativeTransfer(const std::string& file) {
    TW_HANDLE handle = nullptr;
    startTimer();
    TW_UINT16 rc = toSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    if (rc != TWRC_XFERDONE) {
        failed("Native transfer", rc, true);
        ManagerFree(handle);
        return false;
    }
    const uint8_t* dib = ManagerLock(handle);
    if (!dib) {
        note("The source handed over no block");
        return false;
    }
    // The block carries no size: its bitmap header says how long it is.
    const std::size_t size = PackedDibBytes(dib);
    step("Native transfer: a bitmap of " + std::to_string(size) + " bytes");
    std::string error = WritePackedDib(file, dib, size);
    ManagerUnlock(handle);
    // The block is ours now.
    ManagerFree(handle);
    if (!error.empty()) {
        step("Writing " + file + " failed: " + error);
        return false;
    }
    step("Wrote " + file);
    return true;
}

bool Session::memoryTransfer(const std::string& file, const TW_IMAGEINFO& info) {
    TW_SETUPMEMXFER setup{};
    startTimer();
    TW_UINT16 rc = toSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    if (rc != TWRC_SUCCESS) {
        failed("Memory transfer set-up", rc, true);
        return false;
    }
    uint32_t bytes = options_.bufferBytes;
    if (bytes == 0) bytes = setup.Preferred != 0xFFFFFFFFu ? setup.Preferred : setup.MinBufSize;
    step("Memory transfer set-up: minimum " + std::to_string(setup.MinBufSize) + ", preferred " +
         std::to_string(static_cast<int32_t>(setup.Preferred)) + "; buffer of " + std::to_string(bytes) + " bytes");
    const int bits = info.BitsPerPixel;
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 || !(bits == 8 || bits == 16 || bits == 24 || bits == 48)) {
        note("Only 8-, 16-, 24- and 48-bit images of known size can be assembled");
        return false;
    }
    const uint64_t height = static_cast<uint64_t>(info.ImageLength);
    std::vector<uint8_t> buffer(bytes);
    std::vector<uint8_t> image;
    uint64_t rowBytes = 0;
    uint64_t rowsReceived = 0;
    for (;;) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        xfer.Memory.Length = bytes;
        xfer.Memory.TheMem = buffer.data();
        rc = toSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
            failed("Memory transfer, strip " + std::to_string(outcome_->strips + 1), rc, true);
            return false;
        }
        ++outcome_->strips;
        if (rowBytes == 0) {
            rowBytes = xfer.BytesPerRow;
            image.assign(rowBytes * height, 0);
        }
        // A strip must fit the buffer, the image and the first strip's rows.
        if (xfer.BytesPerRow != rowBytes || rowBytes == 0 ||
            static_cast<uint64_t>(xfer.Rows) * rowBytes > bytes ||
            static_cast<uint64_t>(xfer.YOffset) + xfer.Rows > height || rowsReceived + xfer.Rows > height ||
            (xfer.Rows == 0 && rc == TWRC_SUCCESS)) {
            note("The source delivered a strip that does not fit the image");
            return false;
        }
        std::memcpy(image.data() + xfer.YOffset * rowBytes, buffer.data(), xfer.Rows * rowBytes);
        rowsReceived += xfer.Rows;
        if (rc == TWRC_XFERDONE) break;
    }
    step("Memory transfer: " + std::to_string(rowsReceived) + " rows in " + std::to_string(outcome_->strips) +
         " strips");
    // A memory transfer's colour pixels come red first; a bitmap keeps blue
    // first.
    const uint64_t sample = info.BitsPerSample[0] == 16 ? 2 : 1;
    if (info.SamplesPerPixel == 3 && rowBytes >= static_cast<uint64_t>(info.ImageWidth) * 3 * sample) {
        for (uint64_t y = 0; y < height; ++y) {
            uint8_t* row = image.data() + y * rowBytes;
            for (uint64_t x = 0; x < static_cast<uint64_t>(info.ImageWidth); ++x)
                for (uint64_t b = 0; b < sample; ++b) std::swap(row[(x * 3) * sample + b], row[(x * 3 + 2) * sample + b]);
        }
    }
    std::string error = WriteTopDownRows(file, info.ImageWidth, info.ImageLength, info.BitsPerPixel, image,
                                         static_cast<std::size_t>(rowBytes));
    if (!error.empty()) {
        step("Writing " + file + " failed: " + error);
        return false;
    }
    step("Wrote " + file);
    return true;
}

bool Session::fileTransfer(const std::string& file) {
    TW_SETUPFILEXFER setup{};
    if (pfbase::CopyUtf8ToField(setup.FileName, sizeof setup.FileName, file) != file.size()) {
        note("The file name is too long for a file transfer: " + file);
        return false;
    }
    setup.Format = TWFF_BMP;
    startTimer();
    TW_UINT16 rc = toSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
    if (rc != TWRC_SUCCESS) {
        failed("File transfer set-up", rc, true);
        return false;
    }
    step("File transfer set-up: " + file);
    rc = toSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    if (rc != TWRC_XFERDONE) {
        failed("File transfer", rc, true);
        return false;
    }
    if (!pfbase::FileExists(file)) {
        step("File transfer: the source wrote no file " + file);
        return false;
    }
    step("File transfer: the source wrote " + file);
    return true;
}

// After a failed transfer the pending images are given up, so the source
// returns to state 5 and can be disabled.
void Session::endAfterFailure() {
    TW_PENDINGXFERS pending{};
    TW_UINT16 rc = toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    if (rc == TWRC_SUCCESS && pending.Count != 0) rc = toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    if (rc != TWRC_SUCCESS) failed("Giving up the pending transfers", rc, true);
    closeRequested_ = true;
}

void Session::closeAll() {
    if (enabled_) {
        TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, window()};
        startTimer();
        TW_UINT16 rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        if (rc == TWRC_SUCCESS)
            step("Disabled the source");
        else
            failed("Disabling the source", rc, true);
        enabled_ = false;
    }
    if (sourceOpen_) {
        startTimer();
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
        if (rc == TWRC_SUCCESS)
            step("Closed the source");
        else
            failed("Closing the source", rc, true);
        sourceOpen_ = rc != TWRC_SUCCESS;
    }
    if (managerOpen_) {
        pfbase::WindowHandle parent = window();
        startTimer();
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        if (rc == TWRC_SUCCESS)
            step("Closed the source manager");
        else
            failed("Closing the source manager", rc, false);
        managerOpen_ = false;
    }
}

void Session::run() {
    int64_t start = 0;
    pfbase::QueryPerformanceCounter(&start);
    if (!loadManager() || !openManager()) return closeAll();
    if (options_.listSources) {
        // A listing is all that was asked for.
        listSources();
        return closeAll();
    }
    if (openSource() && negotiate()) {
        atState(4);
        if (enable()) processEvents();
    }
    closeAll();
    int64_t end = 0;
    pfbase::QueryPerformanceCounter(&end);
    const double total = frequency_ > 0 ? static_cast<double>(end - start) * 1000.0 / static_cast<double>(frequency_) : 0;
    note(std::to_string(outcome_->images) + " image(s) received in " + Millis(total));
    // The source answers "no camera" by TWAIN's codes alone; the bus driver,
    // in this process with it, knows why.
    const std::string why = outcome_->images == 0 ? fw1394::BackendStatusText() : std::string();
    if (!why.empty()) note("Why no image: " + why);
}

} // namespace

Outcome Acquire(const Options& options, const Reporter& report) {
    Outcome outcome;
    Session session(options, report, &outcome);
    session.run();
    return outcome;
}

bool ParseMechanism(const std::string& text, Mechanism* out) {
    if (text == "native") *out = Mechanism::Native;
    else if (text == "memory") *out = Mechanism::Memory;
    else if (text == "file") *out = Mechanism::File;
    else return false;
    return true;
}

const char* MechanismName(Mechanism m) {
    switch (m) {
    case Mechanism::Memory: return "memory";
    case Mechanism::File: return "file";
    default: return "native";
    }
}

} // namespace twainapp
