#pragma once
// Drawing: device contexts of windows and of memory bitmaps, pens, brushes,
// fonts, bitmaps, palettes and icons, the primitives the dialogs paint with,
// text through FreeType with the DejaVu fonts, and device-independent
// bitmaps painted unstretched and stretched.
//
// Pixels are 24-bit colour everywhere (the "screen" depth). Handles are
// checked on every use: a deleted or foreign handle makes the call fail and
// draws nothing. An object stays alive while a device context has it
// selected, even when it was deleted meanwhile.
//
// A device context and the objects selected into it are used by one thread
// at a time; creating and deleting objects may come from any thread.
#include "ui/Types.h"

#include "base/Bitmap.h"
#include "base/Module.h"
#include "resources/Resources.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pfui {

// ---- objects ----------------------------------------------------------------
enum : int {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
};

enum : int {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    HOLLOW_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    SYSTEM_FONT = 13,
    DEFAULT_PALETTE = 15,
    DEFAULT_GUI_FONT = 17,
};

enum : int { FW_NORMAL = 400, FW_BOLD = 700 };

struct LOGFONT {
    int32_t lfHeight;   // negative: character height in pixels; positive: cell height
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};

struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];   // palNumEntries entries
};

HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
// Face names of the platform ("MS Shell Dlg", "MS Sans Serif", "Tahoma",
// "Arial", ...) map to DejaVu Sans, fixed-pitch faces to DejaVu Sans Mono,
// serif faces to DejaVu Serif; a weight of 600 and above is bold.
HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                 bool italic, bool underline, bool strikeOut, uint32_t charSet, uint32_t outPrecision,
                 uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily, const char* face);
// A 24-bit bitmap, black.
HBITMAP CreateCompatibleBitmap(HDC hdc, int32_t cx, int32_t cy);
// A bitmap from pixels 0x00RRGGBB, rows top-down.
HBITMAP CreateBitmapFromPixels(int32_t cx, int32_t cy, const uint32_t* pixels);
HPALETTE CreatePalette(const LOGPALETTE* palette);
bool DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// Size in bytes written: BITMAP for a bitmap, LOGFONT for a font; 0 when
// the handle is invalid or `size` too small.
int GetObject(HGDIOBJ object, int size, void* out);

// Pictures of a module's resources (as the owner's current resource module
// has them). Null when the module has no such picture.
HBITMAP LoadBitmap(pfbase::ModuleHandle module, const pfres::ResourceName& name);
HICON LoadIcon(pfbase::ModuleHandle module, const pfres::ResourceName& name);
// An icon from pixels 0xAARRGGBB (alpha 0 is transparent), rows top-down.
HICON CreateIconFromPixels(int32_t cx, int32_t cy, const uint32_t* pixels);
bool DestroyIcon(HICON icon);
bool GetIconSize(HICON icon, SIZE* size);

// ---- device contexts ------------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc);   // a memory context with a 1 x 1 bitmap
bool DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
bool RestoreDC(HDC hdc, int saved);   // -1: the last saved state

// Each returns the object selected before (null when hdc or object is
// invalid).
HPEN SelectObject(HDC hdc, HPEN pen);
HBRUSH SelectObject(HDC hdc, HBRUSH brush);
HFONT SelectObject(HDC hdc, HFONT font);
HBITMAP SelectObject(HDC hdc, HBITMAP bitmap);   // memory contexts only
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, bool forceBackground);
// Palettes do not change 24-bit drawing; 0 entries realised.
uint32_t RealizePalette(HDC hdc);

enum : uint32_t { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7 };
HGDIOBJ GetCurrentObject(HDC hdc, uint32_t type);

enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16,
};
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
enum : uint32_t {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
uint32_t SetTextAlign(HDC hdc, uint32_t align);
uint32_t GetTextAlign(HDC hdc);
bool SetViewportOrgEx(HDC hdc, int32_t x, int32_t y, POINT* old);
bool GetViewportOrgEx(HDC hdc, POINT* org);

// Clipping. Answers the kind of region left: 0 error, 1 empty, 2 one
// rectangle, 3 more.
enum : int { ERROR_REGION = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
int IntersectClipRect(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int ExcludeClipRect(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int GetClipBox(HDC hdc, RECT* rect);

enum : int { HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, LOGPIXELSX = 88, LOGPIXELSY = 90 };
int GetDeviceCaps(HDC hdc, int index);
HWND WindowFromDC(HDC hdc);

// ---- primitives -------------------------------------------------------------------
// Lines leave out their last point; pens mix with the ROP2 mode; brushes
// fill with it too (R2_XORPEN drawn twice restores what was there).
COLORREF SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF colour);
COLORREF GetPixel(HDC hdc, int32_t x, int32_t y);   // CLR_INVALID outside
bool MoveToEx(HDC hdc, int32_t x, int32_t y, POINT* old);
bool LineTo(HDC hdc, int32_t x, int32_t y);
bool Polyline(HDC hdc, const POINT* points, int count);
bool Polygon(HDC hdc, const POINT* points, int count);
bool Rectangle(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Ellipse(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
bool InvertRect(HDC hdc, const RECT* rect);
bool DrawFocusRect(HDC hdc, const RECT* rect);

enum : uint32_t {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
    EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
    BF_LEFT = 0x1,
    BF_TOP = 0x2,
    BF_RIGHT = 0x4,
    BF_BOTTOM = 0x8,
    BF_RECT = 0xF,
    BF_ADJUST = 0x2000,
};
bool DrawEdge(HDC hdc, RECT* rect, uint32_t edge, uint32_t flags);

// Ternary raster operations: any of the 256 is served.
enum : uint32_t {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226,
    PATCOPY = 0x00F00021,
    PATPAINT = 0x00FB0A09,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
};
bool PatBlt(HDC hdc, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop);
bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t cx, int32_t cy, HDC src, int32_t sx, int32_t sy, uint32_t rop);
bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t cx, int32_t cy, HDC src, int32_t sx, int32_t sy,
                int32_t scx, int32_t scy, uint32_t rop);

// ---- device-independent bitmaps -----------------------------------------------------
// The header and colour table of a packed bitmap; bmiColors has as many
// entries as the header says.
struct BITMAPINFO {
    pfbase::BITMAPINFOHEADER bmiHeader;
    pfbase::RGBQUAD bmiColors[1];
};
enum : uint32_t { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

// 1, 4, 8 (with colour table), 24 and 32 bits per pixel, BI_RGB, bottom-up
// (positive height) or top-down rows. Both answer the number of scan lines
// painted, 0 for a refused format or a null argument. Neither reads beyond
// the rows the header describes.
int SetDIBitsToDevice(HDC hdc, int32_t xDest, int32_t yDest, uint32_t cx, uint32_t cy, int32_t xSrc,
                      int32_t ySrc, uint32_t startScan, uint32_t lines, const void* bits,
                      const BITMAPINFO* info, uint32_t colorUse);
// Sampling is colour on colour (nearest pixel) in every stretch mode.
int StretchDIBits(HDC hdc, int32_t xDest, int32_t yDest, int32_t cxDest, int32_t cyDest, int32_t xSrc,
                  int32_t ySrc, int32_t cxSrc, int32_t cySrc, const void* bits, const BITMAPINFO* info,
                  uint32_t colorUse, uint32_t rop);

// ---- text ---------------------------------------------------------------------------
// Texts are UTF-8.
enum : uint32_t {
    DT_TOP = 0x00000000,
    DT_LEFT = 0x00000000,
    DT_CENTER = 0x00000001,
    DT_RIGHT = 0x00000002,
    DT_VCENTER = 0x00000004,
    DT_BOTTOM = 0x00000008,
    DT_WORDBREAK = 0x00000010,
    DT_SINGLELINE = 0x00000020,
    DT_EXPANDTABS = 0x00000040,
    DT_NOCLIP = 0x00000100,
    DT_CALCRECT = 0x00000400,
    DT_NOPREFIX = 0x00000800,
    DT_PATH_ELLIPSIS = 0x00004000,
    DT_END_ELLIPSIS = 0x00008000,
    DT_WORD_ELLIPSIS = 0x00040000,
    DT_HIDEPREFIX = 0x00100000,
};
enum : uint32_t { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };

struct TEXTMETRIC {
    int32_t tmHeight;
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
};

bool TextOut(HDC hdc, int32_t x, int32_t y, const std::string& text);
bool ExtTextOut(HDC hdc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const std::string& text);
// Returns the height of the text drawn (with DT_CALCRECT: measured, the
// rectangle's right and bottom set, nothing drawn). "&" marks the next
// character as a mnemonic (underlined) unless DT_NOPREFIX; "&&" is "&".
int DrawText(HDC hdc, const std::string& text, RECT* rect, uint32_t format);
bool GetTextExtentPoint32(HDC hdc, const std::string& text, SIZE* size);
bool GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);

// Icons: drawn with their mask (DrawIconEx scales to cx x cy, 0 keeps the
// icon's size).
bool DrawIcon(HDC hdc, int32_t x, int32_t y, HICON icon);
bool DrawIconEx(HDC hdc, int32_t x, int32_t y, HICON icon, int32_t cx, int32_t cy);

// ---- RAII helpers ---------------------------------------------------------------------
// Deletes a drawing object when the scope ends.
template <class H>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(H h) : h_(h) {}
    ~GdiObject() { reset(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    GdiObject& operator=(GdiObject&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    H get() const { return h_; }
    operator H() const { return h_; }
    void reset(H h = nullptr) {
        if (h_) DeleteObject(h_);
        h_ = h;
    }

private:
    H h_ = nullptr;
};

// Selects an object for a scope and puts the previous one back.
template <class H>
class SelectGuard {
public:
    SelectGuard(HDC hdc, H object) : hdc_(hdc), old_(SelectObject(hdc, object)) {}
    ~SelectGuard() {
        if (old_) SelectObject(hdc_, old_);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC hdc_;
    H old_;
};

} // namespace pfui
