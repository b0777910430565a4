#pragma once
// Drawing objects and device contexts behind their handles.
//
// One lock (ObjectLock) guards the two handle tables; the objects and
// contexts themselves are used by one thread at a time, as their handles
// are. Handles are never reused, so a stale handle names nothing.
#include "ui/Gdi.h"

#include "gdi/Surface.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pfui {
namespace detail {

enum : uint32_t { OBJ_ICON = 100 };

struct FontSpec {
    int face = 0;        // FontEngine face index
    int pixelSize = 11;  // em size in pixels
    bool underline = false;
    bool strikeOut = false;
};

struct GdiObj {
    uint32_t type = 0;
    bool stock = false;
    void* handle = nullptr;   // the handle it was given
    // Pen.
    int penStyle = PS_SOLID;
    int penWidth = 1;
    // Pen and brush colour; a system-colour brush follows its colour.
    COLORREF colour = 0;
    bool nullBrush = false;
    int sysColour = -1;
    // Font.
    LOGFONT logFont{};
    FontSpec font;
    // Bitmap.
    std::shared_ptr<Surface> surface;
    // Palette.
    std::vector<PALETTEENTRY> entries;
    // Icon: 0xAARRGGBB, rows top-down.
    int32_t iconWidth = 0;
    int32_t iconHeight = 0;
    std::vector<uint32_t> argb;
};
using ObjPtr = std::shared_ptr<GdiObj>;

struct DcState {
    ObjPtr pen, brush, font, bitmap, palette;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    uint32_t textAlign = TA_LEFT | TA_TOP;
    POINT current{0, 0};
    POINT viewport{0, 0};
    bool hasUserClip = false;
    Region userClip;   // surface coordinates
};

struct DcData {
    HWND window = nullptr;
    bool memory = false;
    // Drawn into since the screen last took what it drew: a context held
    // over a loop (a tracker's) reaches the screen while it is held.
    std::atomic<bool> drawn{false};
    std::shared_ptr<Surface> surface;
    POINT base{0, 0};   // surface coordinates of logical (0, 0) before the viewport
    Region clip;        // surface coordinates
    DcState s;
    std::vector<DcState> saved;

    // Where drawing may land, in surface coordinates.
    Region effectiveClip() const;
    POINT origin() const { return POINT{base.x + s.viewport.x, base.y + s.viewport.y}; }
};
using DcPtr = std::shared_ptr<DcData>;

std::mutex& ObjectLock();
ObjPtr FindObject(const void* handle, uint32_t type);   // type 0: any
void* AddObject(const ObjPtr& object);
DcPtr FindDc(HDC hdc);
// The window contexts still held that were drawn into since last asked;
// each is taken (no longer counts as drawn) by TakeDrawn.
std::vector<DcPtr> DrawnWindowDcs();
bool TakeDrawn(DcData& dc);
HDC AddDc(const DcPtr& dc);
void RemoveDc(HDC hdc);

// A context drawing into a window's top-level surface.
HDC MakeWindowDc(HWND window, const std::shared_ptr<Surface>& surface, POINT base, const Region& clip);

// The colour a brush paints (system brushes follow their colour).
COLORREF BrushColour(const GdiObj& brush);
// The default font of dialogs ("MS Shell Dlg" 8).
LOGFONT DialogLogFont();
FontSpec ResolveFont(const LOGFONT& lf);

} // namespace detail
} // namespace pfui
