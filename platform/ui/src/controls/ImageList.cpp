// Image lists: equal-sized images with a mask, drawn into a context.
#include "gdi/Painter.h"

#include "ui/Controls.h"
#include "ui/System.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace pfui {
namespace detail {
namespace {

// One list. Each image holds cx * cy pixels row by row, and the functions that add images store
// alpha as either 0 or 0xFF.
struct ImageListData {
    int32_t cx = 16, cy = 16;
    uint32_t flags = 0;
    std::vector<std::vector<uint32_t>> images;   // 0xAARRGGBB, alpha 0 is see-through
};

struct Lists {
    std::mutex m;   // guards both fields
    std::unordered_map<HIMAGELIST, std::shared_ptr<ImageListData>> lists;
    // Handles are counter values, not addresses, so a stale one is simply not found in the map
    // instead of being followed.
    uintptr_t next = 0x40000;
};

Lists& L() {
    static Lists* lists = new Lists;   // outlives static destructors
    return *lists;
}

// The returned pointer keeps the data alive even if the list is destroyed meanwhile. The lock ends
// with the lookup and does not cover the images.
std::shared_ptr<ImageListData> FindList(HIMAGELIST list) {
    Lists& l = L();
    std::lock_guard<std::mutex> lock(l.m);
    auto it = l.lists.find(list);
    return it == l.lists.end() ? nullptr : it->second;
}

// The bitmap's pixels, or false for an invalid handle.
bool Pixels(HBITMAP bitmap, int32_t* w, int32_t* h, std::vector<uint32_t>* px) {
    ObjPtr o = FindObject(bitmap, OBJ_BITMAP);
    if (!o) return false;
    *w = o->surface->width;
    *h = o->surface->height;
    *px = o->surface->px;
    return true;
}

} // namespace
} // namespace detail

using namespace detail;

// Sizes from 1 to 256 are accepted, which keeps the divisions by cx and cy elsewhere defined. The
// last two arguments are ignored, since the vector grows as needed.
HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) return nullptr;
    auto data = std::make_shared<ImageListData>();
    data->cx = cx;
    data->cy = cy;
    data->flags = flags;
    Lists& l = L();
    std::lock_guard<std::mutex> lock(l.m);
    HIMAGELIST h = reinterpret_cast<HIMAGELIST>(l.next);
    l.next += 0x10;
    l.lists[h] = data;
    return h;
}

bool ImageList_Destroy(HIMAGELIST list) {
    Lists& l = L();
    std::lock_guard<std::mutex> lock(l.m);
    return l.lists.erase(list) != 0;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    auto d = FindList(list);
    return d ? int(d->images.size()) : 0;
}

bool ImageList_GetIconSize(HIMAGELIST list, int32_t* cx, int32_t* cy) {
    auto d = FindList(list);
    if (!d || !cx || !cy) return false;
    *cx = d->cx;
    *cy = d->cy;
    return true;
}

namespace {

// Cuts a bitmap into images of the list's size; `transparent` says which
// pixel (by its index in the bitmap) is see-through.
template <class F>
int AddCut(HIMAGELIST list, HBITMAP image, F transparent) {
    // Returns the index of the first new image, or -1 for a bad list or bitmap, in which case
    // nothing is added.
    auto d = FindList(list);
    int32_t w, h;
    std::vector<uint32_t> px;
    if (!d || !Pixels(image, &w, &h, &px)) return -1;
    const int first = int(d->images.size());
    // Whole images only: a bitmap 50 wide cut at 16 gives 3, and the last 2 columns are dropped.
    // One narrower than 16 still gives 1, filled up with see-through pixels.
    const int count = std::max(1, w / d->cx);
    for (int k = 0; k < count; ++k) {
        std::vector<uint32_t> img(size_t(d->cx) * size_t(d->cy), 0);
        for (int32_t y = 0; y < d->cy && y < h; ++y)
            for (int32_t x = 0; x < d->cx && k * d->cx + x < w; ++x) {
                // Index in the full bitmap, not in the cut image: for image 1, x 3, y 2 with w 50
                // and cx 16 it is 2 * 50 + 19 = 119.
                size_t at = size_t(y) * size_t(w) + size_t(k * d->cx + x);
                // Without ILC_MASK the list has no transparency, and the mask or key colour given
                // by the caller has no effect.
                bool clear = (d->flags & ILC_MASK) && transparent(at);
                img[size_t(y) * size_t(d->cx) + size_t(x)] = clear ? 0 : (0xFF000000u | px[at]);
            }
        d->images.push_back(std::move(img));
    }
    return first;
}

} // namespace

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    int32_t mw = 0, mh = 0;
    std::vector<uint32_t> maskPx;
    const bool hasMask = mask && Pixels(mask, &mw, &mh, &maskPx);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!Pixels(image, &w, &h, &px)) return -1;
    // The mask is read with an index into the image, so the size test has to come before
    // maskPx[at]. A mask of another size, or an invalid one, leaves the images opaque.
    return AddCut(list, image, [&](size_t at) {
        // Where the mask is white the image is see-through.
        return hasMask && mw == w && mh == h && (maskPx[at] & 0xFFFFFF) == 0xFFFFFF;
    });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour) {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!Pixels(image, &w, &h, &px)) return -1;
    // A COLORREF keeps red in its low byte, so it is converted before being compared with stored
    // pixels.
    const uint32_t key = ToPixel(maskColour);
    return AddCut(list, image, [&](size_t at) { return px[at] == key; });
}

// Index -1 appends and an existing index is overwritten. The new image is complete before the list
// changes, and a failure returns -1.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    auto d = FindList(list);
    ObjPtr o = FindObject(icon, OBJ_ICON);
    if (!d || !o || index < -1 || index >= int(d->images.size())) return -1;
    std::vector<uint32_t> img(size_t(d->cx) * size_t(d->cy));
    for (int32_t y = 0; y < d->cy; ++y)
        for (int32_t x = 0; x < d->cx; ++x) {
            // Nearest-pixel scaling: an icon 32 wide in a list 16 wide reads column 10 for x = 5.
            // The 64-bit product cannot overflow, and the result stays below the icon's size.
            int32_t sx = int32_t(int64_t(x) * o->iconWidth / d->cx), sy = int32_t(int64_t(y) * o->iconHeight / d->cy);
            uint32_t p = o->argb[size_t(sy) * size_t(o->iconWidth) + size_t(sx)];
            // Partial alpha is not kept: 128 and above becomes opaque, anything lower see-through.
            img[size_t(y) * size_t(d->cx) + size_t(x)] = (p >> 24) >= 128 ? (0xFF000000u | (p & 0xFFFFFF)) : 0;
        }
    if (index == -1) {
        d->images.push_back(std::move(img));
        return int(d->images.size()) - 1;
    }
    d->images[size_t(index)] = std::move(img);
    return index;
}

bool ImageList_Remove(HIMAGELIST list, int index) {
    auto d = FindList(list);
    if (!d) return false;
    if (index == -1) {
        d->images.clear();
        return true;
    }
    if (index < 0 || index >= int(d->images.size())) return false;
    // Later images move down by one. Indices stored elsewhere, such as in a list view's cells, are
    // not adjusted.
    d->images.erase(d->images.begin() + index);
    return true;
}

bool ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int32_t x, int32_t y, uint32_t style) {
    auto d = FindList(list);
    if (!d || index < 0 || index >= int(d->images.size()) || !FindDc(hdc)) return false;
    Painter p(hdc);
    // List, index and context were found valid above, so this counts as success although nothing
    // is plotted.
    if (!p.ok()) return true;
    const uint32_t highlight = ToPixel(GetSysColor(COLOR_HIGHLIGHT));
    const std::vector<uint32_t>& img = d->images[size_t(index)];
    for (int32_t yy = 0; yy < d->cy; ++yy)
        for (int32_t xx = 0; xx < d->cx; ++xx) {
            uint32_t v = img[size_t(yy) * size_t(d->cx) + size_t(xx)];
            // See-through pixels are skipped whatever the style says, so ILD_TRANSPARENT needs no
            // handling of its own.
            if (!(v >> 24)) continue;
            uint32_t c = v & 0xFFFFFF;
            if (style & ILD_BLEND50) {
                // Selected: half the highlight colour.
                uint32_t out = 0;
                // Averages blue, green and red separately so that no channel carries into the
                // next: 0xFF with 0x33 gives (255 + 51) / 2 = 153, or 0x99.
                for (int s = 0; s <= 16; s += 8) out |= ((((c >> s) & 0xFF) + ((highlight >> s) & 0xFF)) / 2) << s;
                c = out;
            }
            p.plot(x + xx, y + yy, c, R2_COPYPEN);
        }
    return true;
}

} // namespace pfui
