// Handle tables, object creation and the state of device contexts.
#include "gdi/Objects.h"

#include "ui/System.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace pfui {
namespace detail {
namespace {

struct Tables {
    // std::mutex is not recursive, so code that holds it must not call FindObject, AddObject,
    // FindDc or another function here that locks.
    std::mutex m;   // guards every field
    std::unordered_map<const void*, ObjPtr> objects;
    std::unordered_map<const void*, DcPtr> dcs;
    // Objects and contexts draw from this one counter, so a value names an entry in at most one of
    // the two tables.
    uintptr_t next = 0x20000;
    ObjPtr stock[20];
    HGDIOBJ stockHandle[20]{};
    ObjPtr sysBrush[COLOR_COUNT];
    HBRUSH sysBrushHandle[COLOR_COUNT]{};
};

// The caller holds the lock, or is still building the tables inside T(). Handles run 0x20000,
// 0x20010, 0x20020 and so on; they are plain numbers for lookup and are not to be dereferenced.
void* NewHandle(Tables& t) {
    void* h = reinterpret_cast<void*>(t.next);
    t.next += 0x10;
    return h;
}

ObjPtr MakePen(int style, int width, COLORREF c) {
    auto o = std::make_shared<GdiObj>();
    o->type = OBJ_PEN;
    o->penStyle = style;
    // Widths of zero or less become one pixel, so a stored pen is at least 1 wide.
    o->penWidth = width < 1 ? 1 : width;
    o->colour = c & 0xFFFFFF;
    return o;
}

// sysColour keeps its default of -1 here, which makes BrushColour use the colour stored in the
// object.
ObjPtr MakeBrush(COLORREF c, bool null) {
    auto o = std::make_shared<GdiObj>();
    o->type = OBJ_BRUSH;
    o->colour = c & 0xFFFFFF;
    o->nullBrush = null;
    return o;
}

ObjPtr MakeFont(const LOGFONT& lf) {
    auto o = std::make_shared<GdiObj>();
    o->type = OBJ_FONT;
    o->logFont = lf;
    // The caller's face name may fill the whole array without a terminator, so the copy is closed
    // before ResolveFont reads it.
    o->logFont.lfFaceName[sizeof lf.lfFaceName - 1] = '\0';
    o->font = ResolveFont(o->logFont);
    return o;
}

// Builds the tables on first use. Initialising a local static makes other threads wait, so the
// filling needs no lock, but nothing called in the initialiser may come back to T(). The tables
// are never freed and so remain usable while other statics are being destroyed.
Tables& T() {
    static Tables* t = [] {
        auto* tables = new Tables;
        // Each stock object is reachable two ways: by handle through objects, like any other, and
        // by index through stock and stockHandle. The stock flag makes DeleteObject leave it in
        // place.
        auto stock = [&](int i, ObjPtr o) {
            o->stock = true;
            void* h = NewHandle(*tables);
            o->handle = h;
            tables->objects[h] = o;
            tables->stock[i] = o;
            tables->stockHandle[i] = h;
        };
        stock(WHITE_BRUSH, MakeBrush(RGB(255, 255, 255), false));
        stock(LTGRAY_BRUSH, MakeBrush(RGB(192, 192, 192), false));
        stock(GRAY_BRUSH, MakeBrush(RGB(128, 128, 128), false));
        stock(DKGRAY_BRUSH, MakeBrush(RGB(64, 64, 64), false));
        stock(BLACK_BRUSH, MakeBrush(RGB(0, 0, 0), false));
        stock(NULL_BRUSH, MakeBrush(0, true));
        stock(WHITE_PEN, MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
        stock(BLACK_PEN, MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
        stock(NULL_PEN, MakePen(PS_NULL, 1, 0));
        stock(SYSTEM_FONT, MakeFont(DialogLogFont()));
        stock(DEFAULT_GUI_FONT, MakeFont(DialogLogFont()));
        auto palette = std::make_shared<GdiObj>();
        palette->type = OBJ_PAL;
        stock(DEFAULT_PALETTE, palette);
        auto bitmap = std::make_shared<GdiObj>();
        bitmap->type = OBJ_BITMAP;
        bitmap->surface = std::make_shared<Surface>();
        bitmap->surface->resize(1, 1, 0);
        // Index 19 holds the 1 x 1 bitmap of fresh memory contexts.
        stock(19, bitmap);
        for (int i = 0; i < COLOR_COUNT; ++i) {
            // The black passed here is not what gets painted: with sysColour set, BrushColour asks
            // GetSysColor each time.
            ObjPtr b = MakeBrush(0, false);
            b->stock = true;
            b->sysColour = i;
            void* h = NewHandle(*tables);
            b->handle = h;
            tables->objects[h] = b;
            tables->sysBrush[i] = b;
            tables->sysBrushHandle[i] = static_cast<HBRUSH>(h);
        }
        return tables;
    }();
    return *t;
}

} // namespace

// Hands out the same mutex the functions below take for themselves, so a holder must release it
// before calling them.
std::mutex& ObjectLock() { return T().m; }

// Returns null for a null, unknown or deleted handle and for one of another type. The shared
// pointer keeps the object alive after the lock is released, even if another call deletes the
// handle meanwhile.
ObjPtr FindObject(const void* handle, uint32_t type) {
    if (!handle) return nullptr;
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) return nullptr;
    if (type && it->second->type != type) return nullptr;
    return it->second;
}

// Stores the handle in the object as well, because SelectTyped and GetCurrentObject have to answer
// with a handle when all they hold is the object.
void* AddObject(const ObjPtr& object) {
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.m);
    void* h = NewHandle(t);
    object->handle = h;
    t.objects[h] = object;
    return h;
}

// As with FindObject, the result keeps the context alive for its user even if RemoveDc drops the
// table entry meanwhile.
DcPtr FindDc(HDC hdc) {
    if (!hdc) return nullptr;
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.dcs.find(hdc);
    return it == t.dcs.end() ? nullptr : it->second;
}

HDC AddDc(const DcPtr& dc) {
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.m);
    void* h = NewHandle(t);
    t.dcs[h] = dc;
    // Fills only the empty slots, so a caller may preset some. The stock array is read directly
    // because the lock is already held and FindObject would take it again.
    if (!dc->s.pen) dc->s.pen = t.stock[BLACK_PEN];
    if (!dc->s.brush) dc->s.brush = t.stock[WHITE_BRUSH];
    if (!dc->s.font) dc->s.font = t.stock[SYSTEM_FONT];
    if (!dc->s.palette) dc->s.palette = t.stock[DEFAULT_PALETTE];
    // Only memory contexts get a bitmap. CreateCompatibleDC reads s.bitmap straight after this
    // call and relies on it being set.
    if (dc->memory && !dc->s.bitmap) dc->s.bitmap = t.stock[19];
    return static_cast<HDC>(h);
}

// Only lists the contexts and leaves their marks set; the caller clears each one with TakeDrawn.
// The shared pointers keep the listed contexts valid once the lock is released.
std::vector<DcPtr> DrawnWindowDcs() {
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.m);
    std::vector<DcPtr> drawn;
    for (auto& [h, dc] : t.dcs)
        if (dc->window && !dc->memory && dc->drawn.load()) drawn.push_back(dc);
    return drawn;
}

// Reads and clears the mark in one atomic step. With a separate load and store, a mark set by a
// Painter in between would be lost.
bool TakeDrawn(DcData& dc) { return dc.drawn.exchange(false); }

void RemoveDc(HDC hdc) {
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.m);
    t.dcs.erase(hdc);
}

// The memory flag stays false, so AddDc gives the context no bitmap, SelectTyped refuses to select
// one and DeleteDC refuses to delete it.
HDC MakeWindowDc(HWND window, const std::shared_ptr<Surface>& surface, POINT base, const Region& clip) {
    auto dc = std::make_shared<DcData>();
    dc->window = window;
    dc->surface = surface;
    dc->base = base;
    dc->clip = clip;
    return AddDc(dc);
}

Region DcData::effectiveClip() const {
    Region r = clip;
    // Painter::fill writes pixels without a bounds check of its own and depends on this cut to
    // stay inside the surface.
    if (surface) r.intersect(RECT{0, 0, surface->width, surface->height});
    if (s.hasUserClip) r.intersect(s.userClip);
    return r;
}

COLORREF BrushColour(const GdiObj& brush) {
    // Index 0 is a system colour too, so the test is for zero or above, and -1 means the brush has
    // its own colour.
    return brush.sysColour >= 0 ? GetSysColor(brush.sysColour) : brush.colour;
}

LOGFONT DialogLogFont() {
    LOGFONT lf{};
    // 8 * 96 / 72 is 10.67, rounded to 11. The negative sign asks for character height rather than
    // cell height.
    lf.lfHeight = -11;   // 8 points at 96 pixels per inch
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "MS Shell Dlg");
    return lf;
}

// The index is not checked and must lie in 0 to COLOR_COUNT - 1. No lock is needed, as the array
// is not written again once T() has built it.
HBRUSH SysColorBrushInternal(int index) { return T().sysBrushHandle[index]; }

// System brushes read their colour when they paint; nothing to refresh.
void RefreshSysColorBrushes() {}

} // namespace detail

using namespace detail;

HPEN CreatePen(int style, int width, COLORREF colour) {
    // An unknown style falls back to a solid pen instead of failing the call.
    if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
    return static_cast<HPEN>(AddObject(MakePen(style, width, colour)));
}

HBRUSH CreateSolidBrush(COLORREF colour) { return static_cast<HBRUSH>(AddObject(MakeBrush(colour, false))); }

// Copies the description, so the caller's structure need not outlive the call.
HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font) return nullptr;
    return static_cast<HFONT>(AddObject(MakeFont(*font)));
}

HFONT CreateFont(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight, bool italic,
                 bool underline, bool strikeOut, uint32_t charSet, uint32_t outPrecision, uint32_t clipPrecision,
                 uint32_t quality, uint32_t pitchAndFamily, const char* face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = uint8_t(charSet);
    lf.lfOutPrecision = uint8_t(outPrecision);
    lf.lfClipPrecision = uint8_t(clipPrecision);
    lf.lfQuality = uint8_t(quality);
    lf.lfPitchAndFamily = uint8_t(pitchAndFamily);
    // Copies at most one byte less than the array holds. The zeroed structure supplies the
    // terminator, and longer names are cut.
    if (face) std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return CreateFontIndirect(&lf);
}

HBITMAP CreateCompatibleBitmap(HDC, int32_t cx, int32_t cy) {
    // The product is taken in 64 bits so that it cannot overflow. The limit is 2^28 pixels: 16384
    // x 16384 just passes, and at four bytes a pixel that is 1 GiB.
    if (cx < 0 || cy < 0 || int64_t(cx) * int64_t(cy) > (int64_t(1) << 28)) return nullptr;
    try {
        auto o = std::make_shared<GdiObj>();
        o->type = OBJ_BITMAP;
        o->surface = std::make_shared<Surface>();
        // A zero width or height becomes 1, so a bitmap has at least one pixel; new pixels are
        // black.
        o->surface->resize(std::max(cx, 1), std::max(cy, 1), 0);
        return static_cast<HBITMAP>(AddObject(o));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HBITMAP CreateBitmapFromPixels(int32_t cx, int32_t cy, const uint32_t* pixels) {
    HBITMAP b = CreateCompatibleBitmap(nullptr, cx, cy);
    // A failed creation gives a null handle, which FindObject turns into a null object, so this
    // one test covers refused sizes and lack of memory. Without pixels the bitmap stays black.
    ObjPtr o = FindObject(b, OBJ_BITMAP);
    if (!o) return nullptr;
    if (pixels)
        for (size_t i = 0; i < size_t(cx) * size_t(cy); ++i) o->surface->px[i] = pixels[i] & 0xFFFFFF;
    return b;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0) return nullptr;
    auto o = std::make_shared<GdiObj>();
    o->type = OBJ_PAL;
    // The entries follow the header in memory, and the caller must supply as many as palNumEntries
    // says.
    o->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(AddObject(o));
}

bool DeleteObject(HGDIOBJ object) {
    if (!object) return false;
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.m);
    // Lookup, stock test and removal happen under one lock, so two calls for the same handle
    // cannot both erase it.
    auto it = t.objects.find(object);
    if (it == t.objects.end()) return false;
    if (it->second->stock) return true;   // stock objects stay
    t.objects.erase(it);   // a context that has it selected keeps it alive
    return true;
}

HGDIOBJ GetStockObject(int index) {
    // Index 19 is left out because it holds the internal default bitmap. Indices in range that
    // have no stock object give null from the zeroed array.
    if (index < 0 || index >= 19) return nullptr;
    return T().stockHandle[index];
}

// Returns the number of bytes written. Only bitmaps and fonts are described; other types, or a
// size too small for the whole structure, give 0 and leave the output untouched.
int GetObject(HGDIOBJ object, int size, void* out) {
    ObjPtr o = FindObject(object, 0);
    if (!o || !out) return 0;
    if (o->type == OBJ_BITMAP && size >= int(sizeof(BITMAP))) {
        BITMAP bm{};
        bm.bmWidth = o->surface->width;
        bm.bmHeight = o->surface->height;
        // Rows are reported as 24-bit pixels padded to an even number of bytes: a width of 5 needs
        // 15 bytes and gives (120 + 15) / 16 = 8 words, so 16. The surface itself stores one
        // 32-bit word per pixel.
        bm.bmWidthBytes = ((o->surface->width * 24 + 15) / 16) * 2;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 24;
        std::memcpy(out, &bm, sizeof bm);
        return sizeof bm;
    }
    if (o->type == OBJ_FONT && size >= int(sizeof(LOGFONT))) {
        std::memcpy(out, &o->logFont, sizeof(LOGFONT));
        return sizeof(LOGFONT);
    }
    return 0;
}

namespace {

// An icon keeps its pixels whole, with alpha in the top byte. A bitmap goes into a surface, which
// holds 24-bit colour, so the top byte is masked off.
ObjPtr ImageObject(const pfres::ImageResource& image, bool icon) {
    auto o = std::make_shared<GdiObj>();
    if (icon) {
        o->type = OBJ_ICON;
        o->iconWidth = image.width;
        o->iconHeight = image.height;
        o->argb = image.pixels;
    } else {
        o->type = OBJ_BITMAP;
        o->surface = std::make_shared<Surface>();
        o->surface->resize(image.width, image.height, 0);
        for (size_t i = 0; i < image.pixels.size() && i < o->surface->px.size(); ++i)
            o->surface->px[i] = image.pixels[i] & 0xFFFFFF;
    }
    return o;
}

} // namespace

HBITMAP LoadBitmap(pfbase::ModuleHandle module, const pfres::ResourceName& name) {
    const pfres::ImageResource* image = pfres::FindOwnerImage(module, pfres::ResourceKind::Bitmap, name);
    // The pixel count must match the size exactly, so an image with missing or surplus pixels is
    // refused rather than loaded in part.
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() != size_t(image->width) * size_t(image->height))
        return nullptr;
    return static_cast<HBITMAP>(AddObject(ImageObject(*image, false)));
}

// Applies the same size checks as LoadBitmap, but keeps the alpha.
HICON LoadIcon(pfbase::ModuleHandle module, const pfres::ResourceName& name) {
    const pfres::ImageResource* image = pfres::FindOwnerImage(module, pfres::ResourceKind::Icon, name);
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() != size_t(image->width) * size_t(image->height))
        return nullptr;
    return static_cast<HICON>(AddObject(ImageObject(*image, true)));
}

HICON CreateIconFromPixels(int32_t cx, int32_t cy, const uint32_t* pixels) {
    if (cx <= 0 || cy <= 0 || !pixels) return nullptr;
    // Copies cx * cy words, so the caller's array must hold that many and may be released
    // afterwards.
    pfres::ImageResource image{pfres::ResourceName(0u), cx, cy, std::vector<uint32_t>(pixels, pixels + size_t(cx) * size_t(cy))};
    return static_cast<HICON>(AddObject(ImageObject(image, true)));
}

bool DestroyIcon(HICON icon) {
    // DeleteObject accepts handles of every type, so the type is checked first to keep a pen or
    // bitmap from being deleted here.
    if (!FindObject(icon, OBJ_ICON)) return false;
    return DeleteObject(icon);
}

bool GetIconSize(HICON icon, SIZE* size) {
    ObjPtr o = FindObject(icon, OBJ_ICON);
    if (!o || !size) return false;
    *size = SIZE{o->iconWidth, o->iconHeight};
    return true;
}

// ---- contexts -------------------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<DcData>();
    dc->memory = true;
    // AddDc has to come first, since it selects the default 1 x 1 bitmap whose surface and size
    // are read next.
    HDC h = AddDc(dc);
    dc->surface = dc->s.bitmap->surface;
    dc->clip = Region(RECT{0, 0, dc->surface->width, dc->surface->height});
    return h;
}

bool DeleteDC(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !dc->memory) return false;
    RemoveDc(hdc);
    return true;
}

// Saves only the DcState part; surface, base and clip are not in the copy. The result is the level
// counted from 1, which RestoreDC accepts.
int SaveDC(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->s);
    return int(dc->saved.size());
}

bool RestoreDC(HDC hdc, int saved) {
    DcPtr dc = FindDc(hdc);
    if (!dc || dc->saved.empty()) return false;
    // Negative values count back from the newest state, positive ones are levels from SaveDC. With
    // three states saved, -1 gives index 2 and level 1 gives index 0; 0 gives -1 and is refused.
    int index = saved < 0 ? int(dc->saved.size()) + saved : saved - 1;
    if (index < 0 || index >= int(dc->saved.size())) return false;
    dc->s = dc->saved[size_t(index)];
    // Drops the restored state and those saved after it. The copy above must come first, because
    // this destroys its source.
    dc->saved.resize(size_t(index));
    if (dc->memory) {
        // The restored state may name another bitmap, so the surface and clip, which are not
        // saved, are derived from it again.
        dc->surface = dc->s.bitmap->surface;
        dc->clip = Region(RECT{0, 0, dc->surface->width, dc->surface->height});
    }
    return true;
}

namespace {

// Shared by the typed SelectObject overloads and SelectPalette; slot says which member of DcState
// is exchanged. A bad handle, a wrong type or a bitmap for a window context returns null and
// changes nothing.
template <class H>
H SelectTyped(HDC hdc, H handle, uint32_t type, ObjPtr DcState::*slot) {
    DcPtr dc = FindDc(hdc);
    ObjPtr o = FindObject(handle, type);
    if (!dc || !o) return nullptr;
    if (type == OBJ_BITMAP && !dc->memory) return nullptr;
    ObjPtr old = dc->s.*slot;
    dc->s.*slot = o;
    if (type == OBJ_BITMAP) {
        // Drawing goes through dc->surface, not the selected bitmap object, so the surface and its
        // full-size clip must move along with the selection.
        dc->surface = o->surface;
        dc->clip = Region(RECT{0, 0, o->surface->width, o->surface->height});
    }
    return old ? static_cast<H>(old->handle) : nullptr;
}

} // namespace

HPEN SelectObject(HDC hdc, HPEN pen) { return SelectTyped(hdc, pen, OBJ_PEN, &DcState::pen); }
HBRUSH SelectObject(HDC hdc, HBRUSH brush) { return SelectTyped(hdc, brush, OBJ_BRUSH, &DcState::brush); }
HFONT SelectObject(HDC hdc, HFONT font) { return SelectTyped(hdc, font, OBJ_FONT, &DcState::font); }
HBITMAP SelectObject(HDC hdc, HBITMAP bitmap) { return SelectTyped(hdc, bitmap, OBJ_BITMAP, &DcState::bitmap); }

// Finds the kind from the stored object and passes the handle to the matching overload. Icons
// cannot be selected and give null.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    ObjPtr o = FindObject(object, 0);
    if (!o) return nullptr;
    switch (o->type) {
    case OBJ_PEN: return SelectObject(hdc, static_cast<HPEN>(object));
    case OBJ_BRUSH: return SelectObject(hdc, static_cast<HBRUSH>(object));
    case OBJ_FONT: return SelectObject(hdc, static_cast<HFONT>(object));
    case OBJ_BITMAP: return SelectObject(hdc, static_cast<HBITMAP>(object));
    case OBJ_PAL: return SelectPalette(hdc, static_cast<HPALETTE>(object), true);
    default: return nullptr;
    }
}

// The flag is ignored; the palette is only recorded in the context.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, bool) {
    return SelectTyped(hdc, palette, OBJ_PAL, &DcState::palette);
}

// Reports zero entries mapped for a known context, as pixels are stored as direct colour, and all
// ones for an unknown one.
uint32_t RealizePalette(HDC hdc) { return FindDc(hdc) ? 0 : 0xFFFFFFFF; }

HGDIOBJ GetCurrentObject(HDC hdc, uint32_t type) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return nullptr;
    ObjPtr o;
    switch (type) {
    case OBJ_PEN: o = dc->s.pen; break;
    case OBJ_BRUSH: o = dc->s.brush; break;
    case OBJ_FONT: o = dc->s.font; break;
    // Null for a window context, which has no bitmap selected.
    case OBJ_BITMAP: o = dc->s.bitmap; break;
    case OBJ_PAL: o = dc->s.palette; break;
    default: return nullptr;
    }
    return o ? o->handle : nullptr;
}

// Defines a setter and getter pair for one field of DcState, so SaveDC and RestoreDC cover it. The
// setter returns the previous value for the caller to put back; the value itself is not checked.
#define PFUI_DC_ATTRIBUTE(Type, Set, Get, field, invalid)        \
    Type Set(HDC hdc, Type value) {                              \
        DcPtr dc = FindDc(hdc);                                  \
        if (!dc) return invalid;                                 \
        Type old = dc->s.field;                                  \
        dc->s.field = value;                                     \
        return old;                                              \
    }                                                            \
    Type Get(HDC hdc) {                                          \
        DcPtr dc = FindDc(hdc);                                  \
        return dc ? dc->s.field : invalid;                       \
    }

// Each failure value lies outside the normal ones. Text alignment uses all ones because its
// default, TA_LEFT | TA_TOP, is itself 0.
PFUI_DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, textColour, CLR_INVALID)
PFUI_DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bkColour, CLR_INVALID)
PFUI_DC_ATTRIBUTE(int, SetBkMode, GetBkMode, bkMode, 0)
PFUI_DC_ATTRIBUTE(int, SetROP2, GetROP2, rop2, 0)
PFUI_DC_ATTRIBUTE(int, SetStretchBltMode, GetStretchBltMode, stretchMode, 0)
PFUI_DC_ATTRIBUTE(uint32_t, SetTextAlign, GetTextAlign, textAlign, 0xFFFFFFFF)
#undef PFUI_DC_ATTRIBUTE

bool SetViewportOrgEx(HDC hdc, int32_t x, int32_t y, POINT* old) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return false;
    if (old) *old = dc->s.viewport;
    // Moves the origin for later calls only. The user clip is kept in surface coordinates and so
    // stays where it is.
    dc->s.viewport = POINT{x, y};
    return true;
}

bool GetViewportOrgEx(HDC hdc, POINT* org) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !org) return false;
    *org = dc->s.viewport;
    return true;
}

namespace {

// Counts the stored pieces: cutting a strip off one edge of a rectangle leaves one piece and is
// simple, while a hole in its middle leaves four and is complex.
int RegionKind(const Region& r) {
    if (r.empty()) return NULLREGION;
    return r.rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace

int IntersectClipRect(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return ERROR_REGION;
    POINT o = dc->origin();
    // Logical coordinates become surface coordinates by adding the origin. With base (10, 20) and
    // viewport (5, 0), the rectangle 0, 0, 50, 30 becomes 15, 20, 65, 50.
    RECT r{left + o.x, top + o.y, right + o.x, bottom + o.y};
    // The first clip call starts from the context's own clip, because intersecting with an empty
    // user clip would leave nothing to draw in.
    if (!dc->s.hasUserClip) {
        dc->s.userClip = dc->clip;
        dc->s.hasUserClip = true;
    }
    dc->s.userClip.intersect(r);
    return RegionKind(dc->effectiveClip());
}

int ExcludeClipRect(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return ERROR_REGION;
    POINT o = dc->origin();
    if (!dc->s.hasUserClip) {
        dc->s.userClip = dc->clip;
        dc->s.hasUserClip = true;
    }
    // The hole is cut only from the user clip, so dc->clip stays as it was and RestoreDC can bring
    // back the earlier clipping.
    dc->s.userClip.subtract(RECT{left + o.x, top + o.y, right + o.x, bottom + o.y});
    return RegionKind(dc->effectiveClip());
}

int GetClipBox(HDC hdc, RECT* rect) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !rect) return ERROR_REGION;
    Region r = dc->effectiveClip();
    *rect = r.bounds();
    POINT o = dc->origin();
    // Takes the origin off again, so the caller gets logical coordinates like those
    // IntersectClipRect accepts.
    OffsetRect(rect, -o.x, -o.y);
    return RegionKind(r);
}

int GetDeviceCaps(HDC hdc, int index) {
    if (!FindDc(hdc)) return 0;
    switch (index) {
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    // Agrees with the 24 bits and one plane that GetObject reports for bitmaps.
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    // The same 96 pixels per inch on which the height in DialogLogFont is based.
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}

HWND WindowFromDC(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    return dc ? dc->window : nullptr;
}

} // namespace pfui
