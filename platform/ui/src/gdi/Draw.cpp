// Lines, shapes, fills and block transfers.
#include "gdi/Painter.h"

#include "ui/System.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pfui {

using namespace detail;

namespace {

// Dash patterns of one-pixel styled pens: lengths of on and off runs.
const std::vector<int>& DashPattern(int style) {
    // An empty list stands for a solid line. The lists are static, so the pointer PenStroke keeps
    // stays valid.
    static const std::vector<int> none;
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    // Runs at even positions are drawn and those at odd positions are gaps: 9 on, 6 off, 3 on, 6
    // off.
    static const std::vector<int> dashDot{9, 6, 3, 6};
    static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return none;
    }
}

// Draws with the context's pen, keeping the dash phase across the pixels
// of one figure.
class PenStroke {
public:
    // Copies the pen's values once, so one PenStroke is meant to serve one figure; a new one
    // starts its dashes afresh.
    explicit PenStroke(Painter& p) : p_(p) {
        const GdiObj& pen = *p.dc().s.pen;
        style_ = pen.penStyle;
        width_ = pen.penWidth;
        colour_ = ToPixel(pen.colour);
        // Only pens one pixel wide are dashed; wider ones are drawn solid whatever their style.
        pattern_ = &DashPattern(width_ == 1 ? style_ : PS_SOLID);
        for (int n : *pattern_) period_ += n;
    }
    bool none() const { return style_ == PS_NULL; }
    int width() const { return width_; }

    // Puts down one step of the pen and moves the dash phase on, so callers must go through the
    // pixels in drawing order.
    void pixel(int32_t x, int32_t y) {
        const int rop = p_.dc().s.rop2;
        bool on = true;
        if (period_) {
            // Walks through the runs to find the one the phase falls in. With dashes of 18 and 6,
            // phase 20 leaves 2 in run 1, which is a gap.
            int pos = phase_ % period_, i = 0;
            while (pos >= (*pattern_)[size_t(i)]) pos -= (*pattern_)[size_t(i++)];
            on = (i % 2) == 0;
            // Gaps move the phase too, and nothing resets it between the lines of a figure, so
            // dashes run on round corners.
            ++phase_;
        }
        if (!on) {
            // Gaps of a styled pen show the background colour when opaque.
            if (p_.dc().s.bkMode == OPAQUE) p_.plot(x, y, ToPixel(p_.dc().s.bkColour), rop);
            return;
        }
        if (width_ <= 1) {
            p_.plot(x, y, colour_, rop);
            return;
        }
        int32_t half = width_ / 2;
        // A wide pen stamps a square round the point: width 3 covers x - 1 to x + 1.
        p_.fill(RECT{x - half, y - half, x - half + width_, y - half + width_}, colour_, rop);
    }

    // Bresenham from a to b, leaving out b.
    void line(POINT a, POINT b) {
        // A line whose ends are equal draws nothing, because b is left out.
        if (none()) return;
        // dy is kept negative, so err can weigh both axes in one sum. From (0,0) to (4,2) the
        // pixels are (0,0), (1,1), (2,1) and (3,2).
        int32_t dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
        int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
        int32_t err = dx + dy;
        int32_t x = a.x, y = a.y;
        while (x != b.x || y != b.y) {
            pixel(x, y);
            // Both tests use the value from before either step, so a single pass can move in x and
            // y together, which makes a diagonal step.
            int32_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }

private:
    Painter& p_;
    int style_ = PS_SOLID;
    int width_ = 1;
    uint32_t colour_ = 0;
    const std::vector<int>* pattern_ = nullptr;
    // Length of one whole pattern; zero means solid and turns the dash logic off.
    int period_ = 0;
    int phase_ = 0;
};

// The brush colour and whether it paints at all.
bool BrushPixel(Painter& p, uint32_t* pixel) {
    // For a null brush the output is not written, which is why callers set it to 0 beforehand.
    const GdiObj& brush = *p.dc().s.brush;
    if (brush.nullBrush) return false;
    *pixel = ToPixel(BrushColour(brush));
    return true;
}

// Pixels inside a polygon (even-odd rule, pixel centres), row by row.
void FillPolygon(Painter& p, const POINT* pts, int n, uint32_t pixel) {
    int32_t minY = pts[0].y, maxY = pts[0].y;
    for (int i = 1; i < n; ++i) {
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
    }
    std::vector<double> xs;
    // The row at maxY is left out, since its centre lies half a pixel below the lowest point.
    for (int32_t y = minY; y < maxY; ++y) {
        double cy = y + 0.5;
        xs.clear();
        for (int i = 0; i < n; ++i) {
            POINT a = pts[i], b = pts[(i + 1) % n];
            // An edge counts if it passes the row's centre line in either direction. A horizontal
            // edge cannot meet this, so the division by b.y - a.y is never by zero.
            if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy))
                xs.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        // After sorting, the crossings pair up as entry and exit, which is the even-odd rule.
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Gives the first pixel whose centre is not left of the crossing: 2.0 gives 2, while
            // 2.6 gives 3 because the centre of pixel 2 is at 2.5. The right end uses the same
            // rounding and is exclusive, so shapes that share an edge do not overlap there.
            int32_t x0 = int32_t(std::ceil(xs[k] - 0.5));
            int32_t x1 = int32_t(std::ceil(xs[k + 1] - 0.5));
            if (x1 > x0) p.fill(RECT{x0, y, x1, y + 1}, pixel, p.dc().s.rop2);
        }
    }
}

} // namespace

COLORREF SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF colour) {
    Painter p(hdc);
    // A clipped pixel is reported like a bad context, with CLR_INVALID.
    if (!p.ok() || !p.visible(x, y)) return CLR_INVALID;
    // Writes the colour as it is, whatever drawing mode the context has set.
    p.plot(x, y, ToPixel(colour), R2_COPYPEN);
    return colour & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int32_t x, int32_t y) {
    Painter p(hdc);
    if (!p.ok() || !p.visible(x, y)) return CLR_INVALID;
    return ToColour(p.read(x, y));
}

bool MoveToEx(HDC hdc, int32_t x, int32_t y, POINT* old) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return false;
    if (old) *old = dc->s.current;
    dc->s.current = POINT{x, y};
    return true;
}

bool LineTo(HDC hdc, int32_t x, int32_t y) {
    Painter p(hdc);
    DcPtr dc = FindDc(hdc);
    if (!dc) return false;
    // With nothing to draw on, the line is skipped but the current position still moves, so later
    // lines start at the right place.
    if (p.ok()) {
        PenStroke pen(p);
        pen.line(dc->s.current, POINT{x, y});
    }
    dc->s.current = POINT{x, y};
    return true;
}

bool Polyline(HDC hdc, const POINT* points, int count) {
    if (!points || count < 2) return false;
    Painter p(hdc);
    // A context that exists but cannot be painted on counts as success; the shapes below do the
    // same.
    if (!p.ok()) return FindDc(hdc) != nullptr;
    PenStroke pen(p);
    // Each segment leaves out its end, so a shared point is drawn once, by the segment that starts
    // there, and the last point of the figure stays unpainted. The current position is neither
    // used nor changed.
    for (int i = 0; i + 1 < count; ++i) pen.line(points[i], points[i + 1]);
    return true;
}

bool Polygon(HDC hdc, const POINT* points, int count) {
    if (!points || count < 2) return false;
    Painter p(hdc);
    if (!p.ok()) return FindDc(hdc) != nullptr;
    uint32_t fill = 0;
    // The fill comes first, so the outline lies over it. Two points enclose nothing and get only
    // the outline.
    if (count >= 3 && BrushPixel(p, &fill)) FillPolygon(p, points, count, fill);
    PenStroke pen(p);
    // The modulo joins the last point to the first, which closes the figure.
    for (int i = 0; i < count; ++i) pen.line(points[i], points[(i + 1) % count]);
    return true;
}

bool Rectangle(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Painter p(hdc);
    if (!p.ok()) return FindDc(hdc) != nullptr;
    RECT r{left, top, right, bottom};
    NormalizeRect(&r);
    PenStroke pen(p);
    uint32_t fill = 0;
    const int rop = p.dc().s.rop2;
    if (pen.none()) {
        // Without a pen the fill stops one pixel short, as the platform draws.
        if (BrushPixel(p, &fill)) p.fill(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, fill, rop);
        return true;
    }
    int w = pen.width();
    // The fill is inset by the pen width, so that with a drawing mode that depends on the
    // destination the frame is not mixed with the fill.
    if (BrushPixel(p, &fill)) p.fill(RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}, fill, rop);
    if (Width(r) <= 0 || Height(r) <= 0) return true;
    if (w > 1) {
        // Wide pens are drawn inside the frame.
        const uint32_t colour = ToPixel(p.dc().s.pen->colour);
        p.fill(RECT{r.left, r.top, r.right, r.top + w}, colour, rop);
        p.fill(RECT{r.left, r.bottom - w, r.right, r.bottom}, colour, rop);
        // The side bands start below the top band and end above the bottom one, so the corners are
        // not combined with the pen twice.
        p.fill(RECT{r.left, r.top + w, r.left + w, r.bottom - w}, colour, rop);
        p.fill(RECT{r.right - w, r.top + w, r.right, r.bottom - w}, colour, rop);
        return true;
    }
    // Each frame pixel once, in order round the rectangle.
    int32_t x0 = r.left, y0 = r.top, x1 = r.right - 1, y1 = r.bottom - 1;
    // Going round without a break keeps the dashes continuous. For {0, 0, 4, 3} the four runs draw
    // 4, 2, 3 and 1 pixels, 10 in all.
    for (int32_t x = x0; x <= x1; ++x) pen.pixel(x, y0);
    for (int32_t y = y0 + 1; y <= y1; ++y) pen.pixel(x1, y);
    // In a rectangle one row high the bottom run would draw the top row again; the next test does
    // the same for one column.
    if (y1 > y0)
        for (int32_t x = x1 - 1; x >= x0; --x) pen.pixel(x, y1);
    if (x1 > x0)
        for (int32_t y = y1 - 1; y > y0; --y) pen.pixel(x0, y);
    return true;
}

// Tests each pixel of the bounding box against the ellipse. A pixel goes either to the pen or to
// the brush, so the drawing mode is applied once for a pen one pixel wide.
bool Ellipse(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Painter p(hdc);
    if (!p.ok()) return FindDc(hdc) != nullptr;
    RECT r{left, top, right, bottom};
    NormalizeRect(&r);
    const int32_t w = Width(r), h = Height(r);
    if (w <= 0 || h <= 0) return true;
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0, a = w / 2.0, b = h / 2.0;
    auto inside = [&](int32_t x, int32_t y) {
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
        // Measures from the pixel's centre in units of the half axes. In a 4 by 4 box the corner
        // gives 0.75² + 0.75² = 1.125 and is out, while its neighbour gives 0.625 and is in.
        double u = (x + 0.5 - cx) / a, v = (y + 0.5 - cy) / b;
        return u * u + v * v <= 1.0;
    };
    PenStroke pen(p);
    uint32_t fill = 0;
    const bool hasFill = BrushPixel(p, &fill);
    const int rop = p.dc().s.rop2;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            if (!inside(x, y)) continue;
            // A pixel belongs to the outline if one of its four direct neighbours is outside.
            bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            // Without a pen the edge pixels fall through to the brush, so the fill reaches the
            // rim.
            if (edge && !pen.none()) pen.pixel(x, y);
            else if (hasFill) p.plot(x, y, fill, rop);
        }
    return true;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    ObjPtr b = FindObject(brush, OBJ_BRUSH);
    Painter p(hdc);
    // Only a null rectangle, a bad brush or a bad context gives 0. A null brush paints nothing and
    // still returns 1.
    if (!rect || !b || !FindDc(hdc)) return 0;
    if (p.ok() && !b->nullBrush) p.fill(*rect, ToPixel(BrushColour(*b)), R2_COPYPEN);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    ObjPtr b = FindObject(brush, OBJ_BRUSH);
    Painter p(hdc);
    if (!rect || !b || !FindDc(hdc)) return 0;
    if (!p.ok() || b->nullBrush || IsRectEmpty(*rect)) return 1;
    const uint32_t c = ToPixel(BrushColour(*b));
    const RECT& r = *rect;
    // The frame lies inside the rectangle and is one pixel wide, whatever pen is selected.
    p.fill(RECT{r.left, r.top, r.right, r.top + 1}, c, R2_COPYPEN);
    p.fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, c, R2_COPYPEN);
    p.fill(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, c, R2_COPYPEN);
    p.fill(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, c, R2_COPYPEN);
    return 1;
}

bool InvertRect(HDC hdc, const RECT* rect) {
    Painter p(hdc);
    if (!rect || !FindDc(hdc)) return false;
    // R2_NOT takes no account of the colour, so 0 is only a filler. Inverting the same area again
    // restores it.
    if (p.ok()) p.fill(*rect, 0, R2_NOT);
    return true;
}

bool DrawFocusRect(HDC hdc, const RECT* rect) {
    Painter p(hdc);
    if (!rect || !FindDc(hdc)) return false;
    if (!p.ok() || IsRectEmpty(*rect)) return true;
    // Every other pixel inverted, so drawing it twice removes it.
    const RECT& r = *rect;
    auto dot = [&](int32_t x, int32_t y) {
        // The choice depends on the coordinates alone, so a second call with the same rectangle
        // hits the same pixels.
        if (((x + y) & 1) == 0) p.plot(x, y, 0, R2_NOT);
    };
    for (int32_t x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        // In a rectangle one row high this would invert the top row a second time and wipe it out;
        // the sides guard against a single column in the same way.
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (int32_t y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    return true;
}

bool DrawEdge(HDC hdc, RECT* rect, uint32_t edge, uint32_t flags) {
    Painter p(hdc);
    if (!rect || !FindDc(hdc)) return false;
    RECT r = *rect;
    // Paints one ring of the sides in flags, then shrinks r, so that the next ring lands inside
    // it.
    auto ring = [&](COLORREF topLeft, COLORREF bottomRight) {
        if (p.ok()) {
            uint32_t tl = ToPixel(topLeft), br = ToPixel(bottomRight);
            if (flags & BF_TOP) p.fill(RECT{r.left, r.top, r.right, r.top + 1}, tl, R2_COPYPEN);
            if (flags & BF_LEFT) p.fill(RECT{r.left, r.top, r.left + 1, r.bottom}, tl, R2_COPYPEN);
            // Bottom and right are painted after top and left and so take the corners they share.
            if (flags & BF_BOTTOM) p.fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br, R2_COPYPEN);
            if (flags & BF_RIGHT) p.fill(RECT{r.right - 1, r.top, r.right, r.bottom}, br, R2_COPYPEN);
        }
        // The shrinking happens even when nothing can be painted, so the adjusted rectangle does
        // not depend on that.
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_BOTTOM) --r.bottom;
        if (flags & BF_RIGHT) --r.right;
    };
    const COLORREF light = GetSysColor(COLOR_3DLIGHT), hilight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
    // The outer ring must come before the inner one. If both raised and sunken bits are set,
    // raised wins.
    if (edge & BDR_RAISEDOUTER) ring(light, dark);
    else if (edge & BDR_SUNKENOUTER) ring(shadow, hilight);
    if (edge & BDR_RAISEDINNER) ring(hilight, shadow);
    else if (edge & BDR_SUNKENINNER) ring(dark, light);
    // Hands back the area inside the edge: {0, 0, 20, 10} with two rings on four sides becomes {2,
    // 2, 18, 8}.
    if (flags & BF_ADJUST) *rect = r;
    return true;
}

bool PatBlt(HDC hdc, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop) {
    Painter p(hdc);
    if (!FindDc(hdc)) return false;
    if (!p.ok()) return true;
    RECT r{x, y, x + cx, y + cy};
    // Negative extents are allowed and simply cover the area on the other side of the origin.
    NormalizeRect(&r);
    uint32_t pattern = 0;
    BrushPixel(p, &pattern);
    RECT s = r;
    // The clip rectangles and the surface count from the surface's corner, so the context's origin
    // is added before they are compared.
    OffsetRect(&s, p.origin().x, p.origin().y);
    for (const RECT& c : p.clip().rects()) {
        RECT i;
        if (!IntersectRect(&i, s, c)) continue;
        for (int32_t yy = i.top; yy < i.bottom; ++yy)
            for (int32_t xx = i.left; xx < i.right; ++xx) {
                uint32_t& d = p.surface().at(xx, yy);
                // There is no source here, so 0 takes its place in the operation. A null brush
                // likewise leaves the pattern at 0.
                d = ApplyRop3(rop, pattern, 0, d);
            }
    }
    return true;
}

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t cx, int32_t cy, HDC src, int32_t sx, int32_t sy,
                int32_t scx, int32_t scy, uint32_t rop) {
    if (!FindDc(dst)) return false;
    // An operation that ignores the source works without a source context; otherwise one with a
    // surface is required.
    const bool usesSource = RopUsesSource(rop);
    DcPtr sdc = FindDc(src);
    if (usesSource && (!sdc || !sdc->surface)) return false;
    Painter p(dst);
    if (!p.ok() || cx == 0 || cy == 0 || scx == 0 || scy == 0) return true;
    // Mirroring by negative extents.
    bool mirrorX = (cx < 0) != (scx < 0), mirrorY = (cy < 0) != (scy < 0);
    // Moves the origin to the other end and makes the extent positive. The mirror flags are
    // already set, so the direction is not lost.
    if (cx < 0) x += cx, cx = -cx;
    if (cy < 0) y += cy, cy = -cy;
    if (scx < 0) sx += scx, scx = -scx;
    if (scy < 0) sy += scy, scy = -scy;
    // Copy the source first: source and destination may be one surface.
    std::vector<uint32_t> source;
    if (usesSource) {
        // Filled with 0, so parts of the source area that lie off its surface enter the operation
        // as black.
        source.resize(size_t(scx) * size_t(scy), 0);
        POINT so = sdc->origin();
        const Surface& ss = *sdc->surface;
        for (int32_t j = 0; j < scy; ++j)
            for (int32_t i = 0; i < scx; ++i) {
                // The source is read with the origin of its own context, which may differ from
                // that of the destination.
                int32_t px = sx + i + so.x, py = sy + j + so.y;
                if (ss.contains(px, py)) source[size_t(j) * size_t(scx) + size_t(i)] = ss.at(px, py);
            }
    }
    uint32_t pattern = 0;
    BrushPixel(p, &pattern);
    for (int32_t j = 0; j < cy; ++j) {
        // Adding half the source height picks the nearest row: two rows over four give 0, 0, 1, 1.
        // With equal heights row j maps to j, which BitBlt relies on.
        int32_t srcRow = int32_t((int64_t(j) * scy + scy / 2) / cy);
        if (srcRow >= scy) srcRow = scy - 1;
        if (mirrorY) srcRow = scy - 1 - srcRow;
        for (int32_t i = 0; i < cx; ++i) {
            // visible() takes the context's coordinates, while the surface below needs the origin
            // added.
            if (!p.visible(x + i, y + j)) continue;
            int32_t srcCol = int32_t((int64_t(i) * scx + scx / 2) / cx);
            if (srcCol >= scx) srcCol = scx - 1;
            if (mirrorX) srcCol = scx - 1 - srcCol;
            uint32_t s = usesSource ? source[size_t(srcRow) * size_t(scx) + size_t(srcCol)] : 0;
            POINT o = p.origin();
            uint32_t& d = p.surface().at(x + i + o.x, y + j + o.y);
            d = ApplyRop3(rop, pattern, s, d);
        }
    }
    return true;
}

bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t cx, int32_t cy, HDC src, int32_t sx, int32_t sy, uint32_t rop) {
    // Passing the same extents for both sides gives a one-to-one copy, and since the signs agree a
    // negative extent does not mirror.
    return StretchBlt(dst, x, y, cx, cy, src, sx, sy, cx, cy, rop);
}

bool DrawIconEx(HDC hdc, int32_t x, int32_t y, HICON icon, int32_t cx, int32_t cy) {
    ObjPtr o = FindObject(icon, OBJ_ICON);
    Painter p(hdc);
    if (!o || !FindDc(hdc)) return false;
    if (!p.ok()) return true;
    // An extent of zero or less means the icon's own size, which is how DrawIcon asks for it.
    if (cx <= 0) cx = o->iconWidth;
    if (cy <= 0) cy = o->iconHeight;
    for (int32_t j = 0; j < cy; ++j)
        for (int32_t i = 0; i < cx; ++i) {
            // Scales by rounding down: shrinking 32 columns to 16 takes column 6 for i = 3. The
            // product is 64 bits wide so that it cannot overflow.
            int32_t si = int32_t(int64_t(i) * o->iconWidth / cx), sj = int32_t(int64_t(j) * o->iconHeight / cy);
            uint32_t argb = o->argb[size_t(sj) * size_t(o->iconWidth) + size_t(si)];
            uint32_t alpha = argb >> 24;
            // Fully transparent pixels are skipped before the destination is read.
            if (alpha == 0 || !p.visible(x + i, y + j)) continue;
            uint32_t d = p.read(x + i, y + j);
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                uint32_t sc = (argb >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                // Mixes blue, green and red in turn, weighted by alpha; the 127 rounds to the
                // nearest value. Alpha 255 gives the icon's colour exactly, and 255 over 0 at
                // alpha 128 gives 128. The colours must not be multiplied by alpha beforehand.
                out |= ((sc * alpha + dc * (255 - alpha) + 127) / 255) << shift;
            }
            p.plot(x + i, y + j, out, R2_COPYPEN);
        }
    return true;
}

bool DrawIcon(HDC hdc, int32_t x, int32_t y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0); }

} // namespace pfui
