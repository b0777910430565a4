// Classes, creation and destruction, the tree, and program window objects.
#include "core/State.h"

#include "ui/Controls.h"
#include "ui/Gdi.h"

#include <algorithm>

namespace pfui {

using namespace detail;

namespace detail {
// The object that Window::CreateEx is creating a window for: attached before
// the first message reaches the window, so it sees WM_NCCREATE and WM_CREATE.
thread_local Window* t_creating = nullptr;
// Dialog data meant for the next window created on this thread. CreateWindowEx moves it into the
// new record before it sends the first message, so windows created from that window's handlers
// find nothing here.
thread_local std::shared_ptr<DialogData> t_pendingDialog;
} // namespace detail

// Lets the free functions below write a Window's hwnd_. Creation sets it before the first message,
// and Unlink clears it just before PostNcDestroy.
struct WindowAccess {
    static void SetHandle(Window* w, HWND h) { w->hwnd_ = h; }
};

bool RegisterClass(const WNDCLASS& wc) {
    if (!wc.lpszClassName || !*wc.lpszClassName || !wc.lpfnWndProc) return false;
    Global& g = G();
    Lock lock(g.m);
    // The table is keyed by the lowered name, so "Panel" and "PANEL" are one class and the second
    // registration is refused. The name keeps its own spelling in ClassInfo for GetClassName.
    std::string key = Lower(wc.lpszClassName);
    if (g.classes.count(key)) return false;
    auto info = std::make_shared<ClassInfo>();
    info->name = wc.lpszClassName;
    info->style = wc.style;
    info->proc = wc.lpfnWndProc;
    info->instance = wc.hInstance;
    info->background = wc.hbrBackground;
    g.classes[key] = info;
    return true;
}

bool UnregisterClass(const char* className) {
    if (!className) return false;
    Global& g = G();
    Lock lock(g.m);
    auto it = g.classes.find(Lower(className));
    if (it == g.classes.end() || it->second->builtIn) return false;
    // A class with living windows stays: the windows still need it.
    for (auto& w : g.windows)
        if (w.second->cls == it->second) return false;
    g.classes.erase(it);
    return true;
}

bool GetClassInfo(const char* className, WNDCLASS* wc) {
    if (!className || !wc) return false;
    Global& g = G();
    Lock lock(g.m);
    auto it = g.classes.find(Lower(className));
    if (it == g.classes.end()) return false;
    wc->style = it->second->style;
    wc->lpfnWndProc = it->second->proc;
    wc->hInstance = it->second->instance;
    wc->hbrBackground = it->second->background;
    // This points into the ClassInfo itself and is no copy. The caller must not use it once the
    // class has been unregistered.
    wc->lpszClassName = it->second->name.c_str();
    return true;
}

std::string GetClassName(HWND hwnd) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return "";
    Lock lock(G().m);
    return rec->cls->name;
}

HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* text, uint32_t style, int32_t x,
                    int32_t y, int32_t cx, int32_t cy, HWND parent, intptr_t id, pfbase::ModuleHandle instance,
                    void* param) {
    // Taken and cleared at once: a window created from this one's WM_NCCREATE or WM_CREATE handler
    // must not attach to the same object, and an early return must not leave the object for a
    // later call.
    Window* object = t_creating;
    t_creating = nullptr;
    // Dialog data meant for this window never outlives the call.
    struct DropPending {
        ~DropPending() { t_pendingDialog = nullptr; }
    } dropPending;
    if (!className) return nullptr;
    Global& g = G();
    RecordPtr rec;
    // The record is stored without WS_VISIBLE. The wish is kept here and met by ShowWindow at the
    // end, once the creation messages have been accepted.
    const bool visible = (style & WS_VISIBLE) != 0;
    try {
        Lock lock(g.m);
        auto cls = g.classes.find(Lower(className));
        if (cls == g.classes.end()) return nullptr;
        RecordPtr parentRec = parent ? FindLocked(parent) : nullptr;
        if ((style & WS_CHILD) && !parentRec) return nullptr;
        // A parent that is given must exist, even for a window without WS_CHILD, where it only
        // serves to find the owner.
        if (parent && !parentRec) return nullptr;
        rec = std::make_shared<WindowRecord>();
        // The handle is a counter value that serves as the key in g.windows. It is not the address
        // of the record and must not be dereferenced.
        rec->handle = reinterpret_cast<HWND>(g.nextHandle);
        g.nextHandle += 0x10;
        rec->cls = cls->second;
        rec->text = text && !IS_INTRESOURCE(text) ? text : "";
        rec->style = style & ~WS_VISIBLE;
        rec->exStyle = exStyle;
        if (rec->cls->builtIn && rec->cls->name == WC_DIALOG) rec->exStyle |= WS_EX_CONTROLPARENT;
        rec->instance = instance;
        rec->module = pfres::ThreadModule();
        rec->thread = ThisThread();
        if (style & WS_CHILD) {
            rec->parent = parent;
            rec->id = id;
        } else {
            // Without WS_CHILD the parent argument names an owner, raised to its top-level window:
            // a popup given a button as parent is owned by the window that the button is in.
            // rec->parent stays null, which is how the rest of the code knows a top-level window.
            rec->owner = parent ? TopLevelOf(parent) : nullptr;
            rec->style |= WS_CLIPSIBLINGS;
        }
        // The default in the first value of a pair replaces both: x = CW_USEDEFAULT with y = 10
        // gives 64, 64, not 64, 10.
        if (x == CW_USEDEFAULT) x = 64, y = 64;
        if (cx == CW_USEDEFAULT) cx = 640, cy = 480;
        rec->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
        RECT in = FrameInsets(rec->style, rec->exStyle);
        // The client area is kept relative to the window's own corner. A 200 x 100 window with
        // insets 3, 22, 3, 3 gets {3, 22, 197, 97}. In a window 4 wide the right side would be 1,
        // so it is held at 3 and the client is empty rather than inside out.
        rec->client = RECT{in.left, in.top, std::max(in.left, Width(rec->rect) - in.right),
                           std::max(in.top, Height(rec->rect) - in.bottom)};
        rec->normalRect = rec->rect;
        // Only a window without a parent gets a surface of its own, filled with the button face
        // colour to begin with.
        if (!rec->parent) {
            rec->surface = std::make_shared<Surface>();
            rec->surface->resize(Width(rec->rect), Height(rec->rect), ToPixel(g.colours[COLOR_BTNFACE]));
        }
        if (t_pendingDialog) {
            rec->dialog = std::move(t_pendingDialog);
            t_pendingDialog = nullptr;
        }
        if (rec->cls->make) rec->state = rec->cls->make();
        if (object) rec->layers.push_back(Layer{g.nextLayerKey++, object, nullptr, rec->module});
        g.windows[rec->handle] = rec;
        if (parentRec)
            if (style & WS_CHILD) parentRec->children.push_back(rec->handle);
        if (!(style & WS_CHILD)) g.topLevels.push_back(rec->handle);
        QueueOf(rec->thread);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    HWND h = rec->handle;
    // The object needs its handle before the first message. With a null hwnd_
    // Window::DefWindowProc finds no record and returns 0, which as the answer to WM_NCCREATE
    // would end the creation.
    if (object) WindowAccess::SetHandle(object, h);

    CREATESTRUCT cs{param, instance, nullptr, parent, cy, cx, y, x, style, text, className, exStyle};
    // Messages go out with the lock released, as handlers call back into these functions.
    // WM_NCCREATE refuses with 0 and WM_CREATE with -1. A refused window still goes through
    // DestroyWindow, so it gets WM_DESTROY and WM_NCDESTROY too.
    if (!Deliver(h, WM_NCCREATE, 0, reinterpret_cast<intptr_t>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    // A handler may destroy the window it is called for, so the handle is looked up again after
    // each message. rec keeps the record's memory alive, but says nothing of whether the window
    // still exists.
    if (!IsWindow(h) || Deliver(h, WM_CREATE, 0, reinterpret_cast<intptr_t>(&cs)) == -1) {
        if (IsWindow(h)) DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h)) return nullptr;
    {
        Lock lock(g.m);
        rec->created = true;
    }
    RECT client;
    GetClientRect(h, &client);
    // The first size and position are sent for hidden windows as well, so a handler that lays out
    // its controls in WM_SIZE has run before the window is shown.
    Deliver(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    if (!IsWindow(h)) return nullptr;
    Deliver(h, WM_MOVE, 0, MAKELPARAM(rec->rect.left + rec->client.left, rec->rect.top + rec->client.top));
    if (!IsWindow(h)) return nullptr;
    if (visible) ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : nullptr;
}

namespace {

// Lists a window and then its descendants, a parent always before its children: P with children A
// and B, where A holds C, gives P, A, C, B. The caller holds the lock. An unknown handle adds
// nothing, so an empty list means that there is no such window.
void CollectPreOrder(HWND h, std::vector<HWND>* out) {
    RecordPtr rec = FindLocked(h);
    if (!rec) return;
    out->push_back(h);
    for (HWND c : rec->children) CollectPreOrder(c, out);
}

// Takes a window out of every table once its WM_NCDESTROY has run.
void Unlink(HWND h) {
    // The tables are changed in one hold of the lock, while objects, menus and dialog data are
    // only copied out. Their cleanup comes after it, because PostNcDestroy is program code that
    // may call back in here.
    Global& g = G();
    std::vector<Window*> objects;
    HMENU systemMenu = nullptr;
    HMENU menuBar = nullptr;
    std::shared_ptr<DialogData> dialog;
    {
        Lock lock(g.m);
        RecordPtr rec = FindLocked(h);
        if (!rec) return;
        if (rec->parent) {
            RecordPtr p = FindLocked(rec->parent);
            if (p) p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
        }
        g.topLevels.erase(std::remove(g.topLevels.begin(), g.topLevels.end(), h), g.topLevels.end());
        g.timers.erase(std::remove_if(g.timers.begin(), g.timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
                       g.timers.end());
        // Messages still posted to the window would otherwise be fetched later with a handle that
        // no longer names anything. Every thread's queue is searched.
        for (auto& q : g.queues) {
            auto& posted = q.second->posted;
            posted.erase(std::remove_if(posted.begin(), posted.end(), [h](const MSG& m) { return m.hwnd == h; }),
                         posted.end());
        }
        for (const Layer& l : rec->layers)
            if (l.object) objects.push_back(l.object);
        rec->layers.clear();
        systemMenu = rec->systemMenu;
        rec->systemMenu = nullptr;
        menuBar = rec->menuBar;
        rec->menuBar = nullptr;
        dialog = rec->dialog;
        g.windows.erase(h);
    }
    if (systemMenu) DestroyMenu(systemMenu);
    if (menuBar) DestroyMenu(menuBar);
    if (dialog && dialog->font) DeleteObject(dialog->font);
    // Newest first, as they were stacked; each may delete itself.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        // Cleared first, so that an object deleting itself in PostNcDestroy reaches its destructor
        // with no window left to destroy or detach.
        WindowAccess::SetHandle(*it, nullptr);
        (*it)->PostNcDestroy();
    }
}

} // namespace

bool DestroyWindow(HWND hwnd) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return false;
    bool result = true;
    if (!RunOnOwner(rec, [&] {
            Global& g = G();
            std::vector<HWND> owned;
            {
                Lock lock(g.m);
                // A handler may call DestroyWindow again for a window that is already going. The
                // second call stops here, and this alone does not make its result false.
                if (rec->destroying) return;
                rec->destroying = true;
                // Owned windows are gathered under the lock and destroyed after it: each
                // DestroyWindow takes its window out of g.topLevels, which would upset this loop.
                for (HWND t : g.topLevels) {
                    RecordPtr r = FindLocked(t);
                    if (r && r->owner == hwnd) owned.push_back(t);
                }
            }
            // Owned popups go first, as their owner's end takes them along.
            for (HWND o : owned) DestroyWindow(o);
            bool wasVisible;
            {
                Lock lock(g.m);
                // Remembered because the bit is cleared before the messages go out, while the
                // choice of the next active window at the end still depends on it.
                wasVisible = (rec->style & WS_VISIBLE) != 0;
                rec->style &= ~WS_VISIBLE;
            }
            if (wasVisible) {
                if (rec->parent) InvalidateParentArea(hwnd);
            }
            ForgetWindow(hwnd);
            std::vector<HWND> all;
            {
                Lock lock(g.m);
                // One list serves both passes. For P with children A and B, WM_DESTROY goes to P,
                // A, B, and WM_NCDESTROY to B, A, P, so a parent's record outlives those of its
                // children.
                CollectPreOrder(hwnd, &all);
                for (HWND h : all) {
                    RecordPtr r = FindLocked(h);
                    // Marks the descendants too. From here on a DestroyWindow on a child from
                    // inside a handler does nothing, and SubclassWindow refuses it.
                    if (r) r->destroying = true;
                }
            }
            // WM_DESTROY parents first, WM_NCDESTROY children first.
            for (HWND h : all) {
                if (IsWindow(h)) Deliver(h, WM_DESTROY, 0, 0);
                ForgetWindow(h);
            }
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                if (!IsWindow(*it)) continue;
                Deliver(*it, WM_NCDESTROY, 0, 0);
                Unlink(*it);
            }
            // The window is out of the tables by now, but the captured rec still holds its record,
            // so the parent can be read.
            if (wasVisible && !rec->parent) ActivateNext(hwnd);
        }))
        result = false;
    return result;
}

bool IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

HWND GetParent(HWND hwnd) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return nullptr;
    Lock lock(G().m);
    // A top-level window answers with its owner, so a non-null result does not prove that the
    // window is a child. IsChild follows real parents only.
    return rec->parent ? rec->parent : rec->owner;
}

HWND GetAncestorRoot(HWND hwnd) {
    Lock lock(G().m);
    return TopLevelOf(hwnd);
}

HWND GetWindow(HWND hwnd, uint32_t relation) {
    Global& g = G();
    Lock lock(g.m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return nullptr;
    if (relation == GW_CHILD) return rec->children.empty() ? nullptr : rec->children.front();
    if (relation == GW_OWNER) return rec->owner;
    // Siblings are the parent's children or, without a parent, the top-level windows. In a list
    // 0x10, 0x20, 0x30 the next after 0x20 is 0x30, and the next after 0x30 is null.
    const std::vector<HWND>* siblings = &g.topLevels;
    RecordPtr p = rec->parent ? FindLocked(rec->parent) : nullptr;
    if (p) siblings = &p->children;
    auto it = std::find(siblings->begin(), siblings->end(), hwnd);
    if (it == siblings->end()) return nullptr;
    switch (relation) {
    case GW_HWNDFIRST: return siblings->front();
    case GW_HWNDLAST: return siblings->back();
    case GW_HWNDNEXT: return it + 1 == siblings->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings->begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

// Looks at direct children only, not deeper ones. If two share an id, the one earlier in the
// parent's list is found.
HWND GetDlgItem(HWND parent, int id) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(parent);
    if (!rec) return nullptr;
    for (HWND c : rec->children) {
        RecordPtr r = FindLocked(c);
        if (r && int(r->id) == id) return c;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return 0;
    Lock lock(G().m);
    return int(rec->id);
}

// Climbs from hwnd through its parents. A window is not its own child, and owners are not
// followed, so a popup is no child of the window that owns it.
bool IsChild(HWND parent, HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    while (rec && rec->parent) {
        if (rec->parent == parent) return true;
        rec = FindLocked(rec->parent);
    }
    return false;
}

std::vector<HWND> GetChildren(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    return rec ? rec->children : std::vector<HWND>{};
}

bool EnumChildWindows(HWND parent, const std::function<bool(HWND)>& callback) {
    std::vector<HWND> all;
    {
        Lock lock(G().m);
        CollectPreOrder(parent, &all);
    }
    // The list begins with the parent itself, so empty means an unknown parent. A parent without
    // children gives a list of one and the result true. False can thus mean a bad handle or a
    // callback that stopped the walk.
    if (all.empty()) return false;
    // The callback may destroy windows: each is checked before it is given.
    for (size_t i = 1; i < all.size(); ++i)
        if (IsWindow(all[i]) && !callback(all[i])) return false;
    return true;
}

std::vector<HWND> GetTopLevelWindows() {
    Lock lock(G().m);
    return G().topLevels;
}

// ---- window objects -----------------------------------------------------------

Window::~Window() {
    // The derived part of the object is already gone here, so the messages this sends meet only
    // what Window itself defines. A class that handles WM_DESTROY must have its window destroyed
    // before its destructor ends.
    if (hwnd_ && IsWindow(hwnd_)) pfui::DestroyWindow(hwnd_);
    else if (hwnd_) Detach();
}

bool Window::CreateEx(uint32_t exStyle, const char* className, const char* text, uint32_t style, const RECT& rect,
                      HWND parent, intptr_t id, pfbase::ModuleHandle instance) {
    if (hwnd_) return false;
    // CreateWindowEx picks the object up from this thread variable, so nothing that creates a
    // window may come between this line and the call.
    t_creating = this;
    HWND h = pfui::CreateWindowEx(exStyle, className, text, style, rect.left, rect.top, Width(rect), Height(rect),
                                  parent, id, instance);
    t_creating = nullptr;
    // Tests h and not hwnd_: a failed creation may have run PostNcDestroy, in which the object may
    // have deleted itself.
    return h != nullptr;
}

bool Window::SubclassWindow(HWND hwnd) {
    if (hwnd_) return false;
    Global& g = G();
    Lock lock(g.m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec || rec->destroying) return false;
    for (const Layer& l : rec->layers)
        if (l.object) return false;   // one program object per window
    // Added at the end, above the hooks already there. The layer keeps the thread's current
    // module, which WalkPreTranslateTree switches to when it calls the object.
    rec->layers.push_back(Layer{g.nextLayerKey++, this, nullptr, pfres::ThreadModule()});
    hwnd_ = hwnd;
    return true;
}

bool Window::SubclassDlgItem(int id, HWND parent) { return SubclassWindow(pfui::GetDlgItem(parent, id)); }

// Takes the object off without ending the window, which lives on with its other layers. The caller
// gets the handle and with it the task of destroying the window.
HWND Window::Detach() {
    HWND h = hwnd_;
    if (!h) return nullptr;
    Lock lock(G().m);
    RecordPtr rec = FindLocked(h);
    if (rec)
        rec->layers.erase(std::remove_if(rec->layers.begin(), rec->layers.end(),
                                         [this](const Layer& l) { return l.object == this; }),
                          rec->layers.end());
    hwnd_ = nullptr;
    return h;
}

bool Window::DestroyWindow() { return hwnd_ ? pfui::DestroyWindow(hwnd_) : false; }

Window* Window::FromHandle(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return nullptr;
    for (auto it = rec->layers.rbegin(); it != rec->layers.rend(); ++it)
        if (it->object) return it->object;
    return nullptr;
}

intptr_t Window::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return DefWindowProc(message, wParam, lParam);
}

bool Window::PreTranslateMessage(MSG*) { return false; }

intptr_t Window::DefWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    HWND h = hwnd_;
    // The object's own place among the layers tells CallWindowChain where to go on from. The lock
    // is released before that call, since window procedures call back into this code.
    size_t level = 0;
    {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(h);
        if (!rec) return 0;
        for (size_t i = 0; i < rec->layers.size(); ++i)
            if (rec->layers[i].object == this) level = i;
    }
    return CallWindowChain(h, level, message, wParam, lParam);
}

// Offers the message to the objects from its target window up through the parents, and ends at the
// first that returns true. stop is still asked; with a null stop the walk goes on to the top-level
// window. Owners are not followed.
bool WalkPreTranslateTree(HWND stop, MSG* msg) {
    if (!msg) return false;
    for (HWND h = msg->hwnd; h;) {
        Window* object = Window::FromHandle(h);
        if (object) {
            // The object runs with the module that attached it, as its
            // window procedure does.
            pfbase::ModuleHandle module = nullptr;
            if (RecordPtr rec = Find(h)) {
                Lock lock(G().m);
                for (const Layer& l : rec->layers)
                    if (l.object == object) module = l.module;
            }
            pfres::ScopedThreadModule moduleState(module);
            if (object->PreTranslateMessage(msg)) return true;
        }
        if (h == stop) break;
        RecordPtr rec = Find(h);
        if (!rec) break;
        Lock lock(G().m);
        h = rec->parent;
    }
    return false;
}

uint64_t AddWindowHook(HWND hwnd, WindowHook hook) {
    if (!hook) return 0;
    Global& g = G();
    Lock lock(g.m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return 0;
    uint64_t key = g.nextLayerKey++;
    // Hooks sit below the program's object: inserted before the first
    // object layer.
    auto firstObject = std::find_if(rec->layers.begin(), rec->layers.end(), [](const Layer& l) { return l.object; });
    // A later hook goes above earlier ones but still below the object: layers A, object become A,
    // B, object. With no object layer the hook lands at the end.
    rec->layers.insert(firstObject, Layer{key, nullptr, std::move(hook), pfres::ThreadModule()});
    return key;
}

// Object layers draw their keys from the same counter, so a hook's key cannot match one of them.
// An unknown key removes nothing.
void RemoveWindowHook(HWND hwnd, uint64_t key) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return;
    rec->layers.erase(
        std::remove_if(rec->layers.begin(), rec->layers.end(), [key](const Layer& l) { return l.key == key; }),
        rec->layers.end());
}

} // namespace pfui
