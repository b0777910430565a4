// The single-document application: application object, document template,
// frame window and form view.
#include "ui/App.h"

#include "ui/Loop.h"
#include "ui/System.h"

#include "resources/Resources.h"

#include <atomic>

namespace pfui {

// ---- frame window -------------------------------------------------------------------

namespace {
constexpr const char* kFrameClass = "VxcFrameWindow";
}

// The frame owns its accelerator table from SetAccelerators() on.
FrameWindow::~FrameWindow() {
    if (accel_) DestroyAcceleratorTable(accel_);
}

// Called by LoadFrame() before the window exists. An override may change size, style or caption in
// cs, or return false to stop the creation.
bool FrameWindow::PreCreateWindow(CREATESTRUCT& cs) {
    (void)cs;
    return true;
}

bool FrameWindow::LoadFrame(pfbase::ModuleHandle module, uint32_t resourceId, uint32_t style, const std::string& title) {
    CREATESTRUCT cs{};
    cs.hInstance = module;
    cs.style = style;
    cs.x = CW_USEDEFAULT;
    cs.y = CW_USEDEFAULT;
    cs.cx = 640;
    cs.cy = 480;
    cs.lpszName = title.c_str();
    if (!PreCreateWindow(cs)) return false;
    // Turns position and size into edges: x 100 with cx 640 gives a right edge of 740. A default x
    // leads to the fixed place below, where y is not looked at; the standard 640 by 480 then ends
    // at 680,520.
    RECT r{cs.x, cs.y, cs.x == CW_USEDEFAULT ? CW_USEDEFAULT : cs.x + cs.cx,
           cs.y == CW_USEDEFAULT ? CW_USEDEFAULT : cs.y + cs.cy};
    if (cs.x == CW_USEDEFAULT) {
        // Placed where the platform would put a first window.
        r = RECT{40, 40, 40 + cs.cx, 40 + cs.cy};
    }
    const std::string caption = cs.lpszName ? cs.lpszName : title;
    // One class for every frame; registering it again is refused harmlessly.
    WNDCLASS wc{CS_DBLCLKS, &::pfui::DefWindowProc, nullptr, GetSysColorBrush(COLOR_BTNFACE), kFrameClass};
    RegisterClass(wc);
    // WS_VISIBLE is held back so that the frame does not appear before its view is in place;
    // OpenDocumentFile() shows it at the end.
    if (!CreateEx(cs.dwExStyle, kFrameClass, caption.c_str(), cs.style & ~uint32_t(WS_VISIBLE), r, nullptr, 0, module))
        return false;
    if (HMENU menu = LoadMenu(module, resourceId)) {
        // A menu attached to a window is destroyed with it, but one that was refused still belongs
        // to us and must be freed here.
        if (!SetMenu(handle(), menu)) DestroyMenu(menu);
    }
    SetAccelerators(LoadAccelerators(module, resourceId));
    return true;
}

void FrameWindow::SetAccelerators(HACCEL table) {
    // Passing the current table again must not destroy it, hence the comparison.
    if (accel_ && accel_ != table) DestroyAcceleratorTable(accel_);
    accel_ = table;
}

void FrameWindow::RecalcLayout() {
    // WM_SIZE can arrive while the frame is being created, before there is a view to place.
    if (!view_ || !view_->handle()) return;
    RECT c;
    GetClientRect(handle(), &c);
    MoveWindow(view_->handle(), 0, 0, Width(c), Height(c), true);
}

bool FrameWindow::OnCommand(uint32_t) { return false; }

intptr_t FrameWindow::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_SIZE: {
        const intptr_t r = DefWindowProc(message, wParam, lParam);
        RecalcLayout();
        return r;
    }
    case WM_COMMAND: {
        // The view sees commands first, as the routing of the class library
        // gives them.
        const uint32_t id = LOWORD(wParam);
        // A zero lParam marks a command from a menu or an accelerator; messages from controls
        // carry their window and skip the view. A nonzero answer from the view ends the routing.
        if (lParam == 0 && view_ && view_->handle() && SendMessage(view_->handle(), WM_COMMAND, wParam, lParam))
            return 0;
        if (OnCommand(id)) return 0;
        return DefWindowProc(message, wParam, lParam);
    }
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_DESTROY: {
        const intptr_t r = DefWindowProc(message, wParam, lParam);
        WinApp* app = WinApp::Current();
        // Only the main frame ends the message loop. While the first document is still being
        // opened no main frame is set, so a failed opening posts no quit.
        if (app && app->mainWindow() == this) PostQuitMessage(0);
        return r;
    }
    default: return DefWindowProc(message, wParam, lParam);
    }
}

bool FrameWindow::PreTranslateMessage(MSG* msg) {
    return accel_ && msg && TranslateAccelerator(handle(), accel_, msg);
}

// ---- form view -----------------------------------------------------------------------

bool FormView::PreTranslateMessage(MSG* msg) {
    // The dialog keys would take the frame's accelerators; the frame first.
    if (frame_ && frame_->PreTranslateMessage(msg)) return true;
    return Dialog::PreTranslateMessage(msg);
}

// ---- document template ----------------------------------------------------------------

DocTemplate::DocTemplate(pfbase::ModuleHandle module, uint32_t resourceId, std::function<Document*()> makeDocument,
                         std::function<FrameWindow*()> makeFrame, std::function<FormView*()> makeView,
                         uint32_t frameStyle)
    : module_(module), resourceId_(resourceId), makeDocument_(std::move(makeDocument)),
      makeFrame_(std::move(makeFrame)), makeView_(std::move(makeView)), frameStyle_(frameStyle) {}

DocTemplate::~DocTemplate() {
    // Views before their frames, documents last.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        // The view and document hold plain pointers to the frame and to each other, so the order
        // of these resets matters.
        it->view.reset();
        it->frame.reset();
        it->document.reset();
    }
}

// Returns null on failure, and the set joins open_ only after every step has worked. Until then
// the local object holds the parts and lets go of them on an early return.
Document* DocTemplate::OpenDocumentFile() {
    Open open;
    try {
        open.document.reset(makeDocument_ ? makeDocument_() : new Document);
        open.frame.reset(makeFrame_ ? makeFrame_() : new FrameWindow);
        // Unlike the document and the frame, the view has no default: without makeView_ nothing
        // opens.
        open.view.reset(makeView_ ? makeView_() : nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!open.document || !open.frame || !open.view) return nullptr;
    std::string title;
    if (!pfres::LoadOwnerString(module_, resourceId_, &title) || title.empty()) title = "Untitled";
    // "Title\nDocument\n..." as document strings are written: the first part.
    title = title.substr(0, title.find('\n'));
    if (!open.frame->LoadFrame(module_, resourceId_, frameStyle_, title)) return nullptr;
    // The links are set before the view's window is created, so that code running during creation
    // can already reach its document and frame.
    open.view->document_ = open.document.get();
    open.view->frame_ = open.frame.get();
    open.frame->SetView(open.view.get());
    open.document->frame_ = open.frame.get();
    open.document->view_ = open.view.get();
    if (!open.view->Create(open.frame->handle())) return nullptr;
    // A form shows whatever its template says, as the view of its frame.
    ShowWindow(open.view->handle(), SW_SHOW);
    // The frame got its size before the view had a window, so the view is fitted now.
    open.frame->RecalcLayout();
    // The document is set up before OnInitialUpdate(), so the view first reads a finished
    // document.
    if (!open.document->OnNewDocument()) return nullptr;
    open.view->OnInitialUpdate();
    ShowWindow(open.frame->handle(), SW_SHOW);
    UpdateWindow(open.frame->handle());
    // Moving the set leaves the objects at their addresses, so the plain pointers between them
    // stay valid.
    open_.push_back(std::move(open));
    return open_.back().document.get();
}

// ---- application ------------------------------------------------------------------------

namespace {
std::atomic<WinApp*> g_app{nullptr};
}

WinApp::WinApp(pfbase::ModuleHandle module) : module_(module) {
    WinApp* expected = nullptr;
    // The first application object becomes the current one; a later one leaves it in place.
    g_app.compare_exchange_strong(expected, this);
}

WinApp::~WinApp() {
    // Done while this object is still registered, because a frame handling WM_DESTROY asks for
    // Current().
    templates_.clear();
    WinApp* expected = this;
    g_app.compare_exchange_strong(expected, nullptr);
}

WinApp* WinApp::Current() { return g_app.load(); }

// ExitInstance() runs even when InitInstance() fails, and its result is what the caller gets.
int WinApp::Start() {
    if (!InitInstance()) return ExitInstance();
    Run();
    return ExitInstance();
}

int WinApp::Run() {
    exitCode_ = RunMessageLoop();
    return exitCode_;
}

void WinApp::AddDocTemplate(std::unique_ptr<DocTemplate> tpl) {
    if (tpl) templates_.push_back(std::move(tpl));
}

void WinApp::OnFileNew() {
    // Assumed failed until a document is open, so each early return leaves the right answer for
    // ProcessShellCommand().
    newFailed_ = true;
    if (templates_.empty()) return;
    Document* doc = templates_.front()->OpenDocumentFile();
    if (!doc) return;
    newFailed_ = false;
    // The first frame opened stays the main one; later documents do not replace it.
    if (!main_) main_ = doc->frame();
}

bool WinApp::ProcessShellCommand(const CommandLineInfo& info) {
    // Other commands do nothing here and count as success.
    if (info.shellCommand != CommandLineInfo::FileNew) return true;
    OnFileNew();
    return !newFailed_;
}

} // namespace pfui
