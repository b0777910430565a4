/*
 * Holds the one shared state of the window layer and the helpers that look things up in it. Each
 * thread has a queue, and a call meant for a window of another thread is put on the owner's queue,
 * served there and waited for by the sender. The rest works out frames, positions and drawable
 * regions by walking from a window up through its parents, and carries key state with queued
 * input. Most helpers expect the caller to hold the lock already.
 */
#include "core/State.h"

#include "base/Text.h"
#include "base/Thread.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pfui {
namespace detail {
namespace {

// Ends the sends still waiting for a thread that is going away, so their
// senders return instead of waiting forever, and drops its queue.
struct QueueReaper {
    uint64_t thread = 0;
    ~QueueReaper() {
        if (!thread) return;
        Global& g = G();
        Lock lock(g.m);
        auto it = g.queues.find(thread);
        if (it == g.queues.end()) return;
        std::shared_ptr<ThreadQueue> q = it->second;
        for (auto& item : q->sent) {
            // The request's function is not called here; setting done only lifts the sender's
            // wait.
            item->done = true;
            // Looked up with find because QueueOf would make a queue for a sender that has none,
            // such as sender 0 of an item from RunOnThreadLater.
            auto s = g.queues.find(item->sender);
            if (s != g.queues.end()) s->second->cv.notify_all();
        }
        q->sent.clear();
        g.queues.erase(it);
        g.idle.erase(thread);
    }
};
thread_local QueueReaper t_reaper;

} // namespace

Global& G() {
    // Never destroyed: windows may still be torn down by static destructors
    // of other libraries.
    static Global* g = [] {
        auto* global = new Global;
        // Both fillers take the object by reference, since a call to G() from here would re-enter
        // the initialisation of the same static, which C++ leaves undefined.
        ResetSystemDefaults(*global);
        RegisterBuiltInClasses(*global);
        return global;
    }();
    return *g;
}

uint64_t ThisThread() { return pfbase::CurrentThreadId(); }

RecordPtr FindLocked(HWND hwnd) {
    if (!hwnd) return nullptr;
    Global& g = G();
    auto it = g.windows.find(hwnd);
    return it == g.windows.end() ? nullptr : it->second;
}

RecordPtr Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    Global& g = G();
    Lock lock(g.m);
    return FindLocked(hwnd);
}

ThreadQueue& QueueOf(uint64_t thread) {
    Global& g = G();
    auto it = g.queues.find(thread);
    if (it == g.queues.end()) {
        auto q = std::make_shared<ThreadQueue>();
        q->thread = thread;
        it = g.queues.emplace(thread, q).first;
        // t_reaper belongs to the calling thread, so it may only note that thread's own id; with
        // another id, this thread's end would drop a queue still in use.
        if (thread == ThisThread()) t_reaper.thread = thread;
    }
    return *it->second;
}

void WakeThread(uint64_t thread) {
    Global& g = G();
    auto it = g.queues.find(thread);
    if (it != g.queues.end()) it->second->cv.notify_all();
}

bool RunOnOwner(const RecordPtr& rec, const std::function<void()>& fn) {
    const uint64_t me = ThisThread();
    uint64_t owner;
    {
        Lock lock(G().m);
        owner = rec->thread;
    }
    if (owner == me) {
        fn();
        return true;
    }
    Global& g = G();
    auto item = std::make_shared<SentItem>();
    item->run = fn;
    item->sender = me;
    Lock lock(g.m);
    // Must come before QueueOf(owner), which would make a fresh queue for the ended thread and
    // leave the item waiting there unserved.
    if (g.queues.find(owner) == g.queues.end()) return false;   // the owner has ended
    // Made before waiting, because WakeThread does nothing for a thread without a queue. Both
    // references stay good while the lock is released, as adding to the map does not move the
    // queues.
    ThreadQueue& mine = QueueOf(me);
    ThreadQueue& theirs = QueueOf(owner);
    theirs.sent.push_back(item);
    theirs.cv.notify_all();
    // While waiting, serve what is sent to this thread, so two threads that
    // send to each other do not block for good.
    while (!item->done) {
        if (!mine.sent.empty()) {
            // Served functions call out to window code, so the lock is released first. Afterwards
            // done is tested again, since it may have been set meanwhile.
            lock.unlock();
            ServeSentMessages();
            lock.lock();
            continue;
        }
        // The wait gives up one level of the recursive lock; a caller already holding it would
        // keep the owner from ever serving the item.
        mine.cv.wait(lock);
    }
    return true;
}

void ServeSentMessages() {
    Global& g = G();
    const uint64_t me = ThisThread();
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            Lock lock(g.m);
            ThreadQueue& q = QueueOf(me);
            if (q.sent.empty()) return;
            item = q.sent.front();
            // Taken off before it runs, so a nested call to this function from within run does not
            // serve it twice.
            q.sent.pop_front();
        }
        item->run();
        Lock lock(g.m);
        // Set under the lock, so the sender cannot miss the wake between testing done and starting
        // to wait.
        item->done = true;
        WakeThread(item->sender);
    }
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

RECT FrameInsets(uint32_t style, uint32_t exStyle) {
    Global& g = G();
    int border = 0;
    if (style & WS_THICKFRAME)
        border = g.metrics[SM_CXSIZEFRAME];
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = g.metrics[SM_CXFIXEDFRAME];
    else if (style & WS_BORDER)
        border = g.metrics[SM_CXBORDER];
    if (exStyle & WS_EX_CLIENTEDGE) border += g.metrics[SM_CXEDGE];
    if (exStyle & WS_EX_STATICEDGE) border += 1;
    // With a sizing border of 4, a client edge of 2 and a caption of 19, the insets are 6, 25, 6,
    // 6.
    return RECT{border, border + CaptionHeight(style, exStyle), border, border};
}

int CaptionHeight(uint32_t style, uint32_t exStyle) {
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; either one alone gives no caption, hence
    // the comparison with the whole mask.
    if ((style & WS_CAPTION) != WS_CAPTION) return 0;
    return (exStyle & WS_EX_TOOLWINDOW) ? G().metrics[SM_CYSMCAPTION] : G().metrics[SM_CYCAPTION];
}

RECT WindowRectOnScreen(const WindowRecord& rec) {
    RECT r = rec.rect;
    if (rec.parent) {
        RecordPtr p = FindLocked(rec.parent);
        if (p) {
            // The two functions call each other up the parent chain. A child at (10, 10) in a
            // top-level at (100, 50) whose client starts at (4, 23) lands at (114, 83).
            POINT o = ClientOriginOnScreen(*p);
            OffsetRect(&r, o.x, o.y);
        }
    }
    return r;
}

POINT ClientOriginOnScreen(const WindowRecord& rec) {
    RECT w = WindowRectOnScreen(rec);
    return POINT{w.left + rec.client.left, w.top + rec.client.top};
}

HWND TopLevelOf(HWND hwnd) {
    RecordPtr rec = FindLocked(hwnd);
    while (rec && rec->parent) {
        RecordPtr p = FindLocked(rec->parent);
        if (!p) break;
        rec = p;
    }
    return rec ? rec->handle : nullptr;
}

POINT WindowOriginInSurface(const WindowRecord& rec) {
    POINT o{0, 0};
    const WindowRecord* r = &rec;
    RecordPtr hold;
    while (r->parent) {
        o.x += r->rect.left;
        o.y += r->rect.top;
        // hold keeps the parent's record alive while r points into it. The top-level's own screen
        // position is never added, so a child at (10, 10) under a client offset of (4, 23) gives
        // (14, 33).
        hold = FindLocked(r->parent);
        if (!hold) break;
        o.x += hold->client.left;
        o.y += hold->client.top;
        r = hold.get();
    }
    return o;
}

bool IsVisibleChain(const WindowRecord& rec) {
    const WindowRecord* r = &rec;
    RecordPtr hold;
    for (;;) {
        if (!(r->style & WS_VISIBLE) || !r->redraw) return false;
        if (!r->parent) return true;
        hold = FindLocked(r->parent);
        // A parent that can no longer be found counts as hidden.
        if (!hold) return false;
        r = hold.get();
    }
}

Region VisibleRegion(const WindowRecord& rec, bool client) {
    if (!IsVisibleChain(rec)) return Region();
    POINT o = WindowOriginInSurface(rec);
    RECT area = client ? rec.client : RECT{0, 0, Width(rec.rect), Height(rec.rect)};
    OffsetRect(&area, o.x, o.y);
    Region region(area);
    // Clipped by every ancestor's client area.
    const WindowRecord* r = &rec;
    RecordPtr hold;
    while (r->parent) {
        hold = FindLocked(r->parent);
        if (!hold) break;
        POINT po = WindowOriginInSurface(*hold);
        RECT pc = hold->client;
        OffsetRect(&pc, po.x, po.y);
        // Only ancestors clip; siblings lying over the window are not cut out here.
        region.intersect(pc);
        r = hold.get();
    }
    return region;
}

bool ThreadFor(HWND hwnd, uint64_t* thread) {
    if (!hwnd) {
        *thread = ThisThread();
        return true;
    }
    RecordPtr rec = FindLocked(hwnd);
    if (!rec || rec->destroying) return false;
    *thread = rec->thread;
    return true;
}

intptr_t CopyTextOut(const std::string& text, uintptr_t size, intptr_t buffer) {
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0) return 0;
    // One byte is kept for the closing zero: size 4 and "abcdef" copy "abc" and return 3.
    size_t n = pfbase::Utf8CutLength(text, size_t(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return intptr_t(n);
}

bool IsControlColourMessage(uint32_t message) {
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

void SnapshotKeys(InputEvent* ev) {
    Global& g = G();
    // The order is shared with ApplySnapshot and with MouseFlags, which reads the slots by index;
    // change all of them together.
    const uint32_t keys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_CONTROL, VK_MENU};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) ev->keys[i] = g.asyncKeys[keys[i]];
}

void ApplySnapshot(uint8_t* keys, const InputEvent& ev) {
    const uint32_t vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_CONTROL, VK_MENU};
    for (size_t i = 0; i < sizeof vks / sizeof vks[0]; ++i) keys[vks[i]] = ev.keys[i];
    // The snapshot covers six keys only, so the event's own key is set from its message. Clearing
    // with 0x7F drops the down bit and leaves the others.
    if (ev.message == WM_KEYDOWN || ev.message == WM_SYSKEYDOWN) keys[ev.vk & 0xFF] |= 0x80;
    if (ev.message == WM_KEYUP || ev.message == WM_SYSKEYUP) keys[ev.vk & 0xFF] &= 0x7F;
}

} // namespace detail
} // namespace pfui
