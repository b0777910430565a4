// The markings of the live display bitmap on small generated bitmaps: the
// overlay frame (its rows flipped, widened, clipped and thickened), the
// crosshair bands, the exposure zones for a gamma above and below 1 and
// the mean colour of a rectangle; bitmaps they cannot work on stay as they
// were.
#include "live/LiveMarkup.h"

#include "common/Dib.h"

#include "base/GlobalMemory.h"
#include "ui/Types.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace livemarkup;
using pfbase::BITMAPINFOHEADER;
using pfui::COLORREF;
using pfui::RECT;
using pfui::RGB;

// A bitmap of w x h at `bits`, filled with `fill` (24 bits) or index 0
// over a grey palette (8 bits). Locked for the test's life.
class Bitmap {
public:
    // The block stays locked from here to the destructor, so header_ and the addresses derived
    // from it hold for the object's whole life.
    Bitmap(int32_t w, int32_t h, uint16_t bits, COLORREF fill = RGB(100, 100, 100)) {
        block_ = AllocateDIB(pfui::SIZE{w, h}, bits, 0);
        header_ = static_cast<BITMAPINFOHEADER*>(pfbase::GlobalLock(block_));
        if (bits == 8) {
            // The colour table begins biSize bytes after the start of the header. Entries are four
            // bytes wide; the first three are blue, green and red, so one memset of i makes entry
            // i the grey (i, i, i) and leaves the fourth byte alone.
            uint8_t* palette = reinterpret_cast<uint8_t*>(header_) + header_->biSize;
            for (int i = 0; i < 256; ++i) std::memset(palette + i * 4, i, 3);
        }
        // Filling goes through Set, so an 8-bit bitmap ends up with index 0 everywhere, whatever
        // fill was passed.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) Set(x, y, fill);
    }
    // Only the handle is used here, so a test may spoil the header fields and the block is still
    // released. The unlock pairs with the lock in the constructor and comes before the free.
    ~Bitmap() {
        pfbase::GlobalUnlock(block_);
        pfbase::GlobalFree(block_);
    }
    BITMAPINFOHEADER* header() const { return header_; }
    // On 8 bits the colour is ignored and index 0 is written; on 24 bits the bytes go in as blue,
    // green, red.
    void Set(int32_t x, int32_t y, COLORREF c) {
        uint8_t* p = DIBPixelAddress(header_, x, y);
        if (header_->biBitCount == 8) {
            *p = 0;
            return;
        }
        p[0] = pfui::GetBValue(c);
        p[1] = pfui::GetGValue(c);
        p[2] = pfui::GetRValue(c);
    }
    // Meant for 24-bit bitmaps, as it reads three bytes from the pixel's address. Tests on 8 bits
    // use Index and Palette instead.
    COLORREF At(int32_t x, int32_t y) const {
        const uint8_t* p = DIBPixelAddress(header_, x, y);
        return RGB(p[2], p[1], p[0]);
    }
    uint8_t Index(int32_t x, int32_t y) const { return *DIBPixelAddress(header_, x, y); }
    COLORREF Palette(int i) const {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(header_) + header_->biSize + i * 4;
        return RGB(e[2], e[1], e[0]);
    }
    // Copies the whole block with header, palette, pixels and row padding, so comparing two copies
    // also reveals a write outside the visible pixels.
    std::vector<uint8_t> Bytes() const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(header_);
        return std::vector<uint8_t>(p, p + pfbase::GlobalSize(block_));
    }

private:
    pfbase::GlobalHandle block_ = nullptr;
    BITMAPINFOHEADER* header_ = nullptr;
};

// Equal to the constructor's default fill, which the tests rely on when they expect unmarked
// pixels to be kGrey. Change both together.
constexpr COLORREF kGrey = RGB(100, 100, 100);
// The three channels differ, so a mark written with red and blue swapped would not compare equal.
constexpr COLORREF kMark = RGB(10, 200, 30);

// The width is image / display in integer division, plus 1: 799 / 400 gives 2, 800 / 400 gives 3
// and 2000 / 300 gives 7. A display width of zero or less gives 1.
TEST(LiveMarkup, LineWidthKeepsOneDisplayPixel) {
    const struct {
        int32_t image, display, width;
    } cases[] = {
        {100, 400, 1}, {400, 400, 2}, {799, 400, 2}, {800, 400, 3}, {2000, 300, 7}, {100, 0, 1}, {100, -5, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(LineWidth(c.image, c.display), c.width) << c.image << " / " << c.display;
}

// Which pixels of a 24-bit bitmap carry the mark after DrawFrame: every
// pixel is checked against the expected set of (x, bitmap row).
struct FrameCase {
    const char* name;
    int32_t w, h;
    RECT rect;        // top-down image pixels
    int32_t display;  // display width
    // The flip is height minus row, so with height 20 the top-down rows 2 and 5 become 18 and 15.
    // After widening, row 20 lies outside the bitmap and is clipped to 19.
    RECT outer;       // expected outer ring, bitmap rows, inclusive
    int32_t passes;
};

TEST(LiveMarkup, FramesAreFlippedWidenedClippedAndThick) {
    const FrameCase cases[] = {
        // Rows 2..5 top-down are bitmap rows 15 .. 18, widened by 2 to 13 .. 20.
        {"inside, clipped at the top", 20, 20, {4, 2, 10, 5}, 100, {2, 13, 12, 19}, 1},
        {"clipped at every edge", 12, 10, {-5, -5, 30, 30}, 100, {0, 0, 11, 9}, 1},
        // 30 / 10 + 1 = 4 rings inwards.
        {"scaled down three times", 30, 30, {8, 8, 20, 20}, 10, {6, 8, 22, 24}, 4},
        {"edges far out of range", 8, 8, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 100, {0, 0, 7, 7}, 1},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bmp(c.w, c.h, 24);
        DrawFrame(bmp.header(), c.rect, kMark, c.display);
        std::set<std::pair<int32_t, int32_t>> expected;
        RECT r = c.outer;
        // Builds the rings from the outside in, one pixel further each pass, and stops early once
        // a ring has shrunk to nothing. The scaled case covers columns 6 to 9 on its left side.
        for (int32_t p = 0; p < c.passes && r.left <= r.right && r.top <= r.bottom; ++p) {
            for (int32_t y = r.top; y <= r.bottom; ++y) expected.insert({r.left, y}), expected.insert({r.right, y});
            for (int32_t x = r.left; x <= r.right; ++x) expected.insert({x, r.top}), expected.insert({x, r.bottom});
            r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                ASSERT_EQ(bmp.At(x, y), expected.count({x, y}) ? kMark : kGrey) << x << "," << y;
    }
}

// The bands begin at the middle, w / 2 and h / 2, and grow towards higher columns and rows only.
// Their widths follow the LineWidth rule for each direction: 16 / 8 + 1 = 3 columns and 10 / 4 + 1
// = 3 rows.
TEST(LiveMarkup, CrosshairBandsIn24And8Bits) {
    const struct {
        const char* name;
        int32_t w, h, displayW, displayH;
        int32_t columns, rows;   // band widths
    } cases[] = {
        {"one display pixel", 16, 10, 100, 100, 1, 1},
        {"scaled down", 16, 10, 8, 4, 3, 3},
        {"odd size", 15, 9, 100, 100, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap rgb(c.w, c.h, 24), grey(c.w, c.h, 8);
        DrawCrossBands(rgb.header(), kMark, 0, c.displayW, c.displayH);
        // On 8 bits the pixels take the index passed, here 3, rather than the colour.
        DrawCrossBands(grey.header(), kMark, 3, c.displayW, c.displayH);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                const bool band = (x >= c.w / 2 && x < c.w / 2 + c.columns) || (y >= c.h / 2 && y < c.h / 2 + c.rows);
                ASSERT_EQ(rgb.At(x, y), band ? kMark : kGrey) << x << "," << y;
                ASSERT_EQ(grey.Index(x, y), band ? 3 : 0) << x << "," << y;
            }
    }
}

// A gamma above 1 lowers only the high threshold and one below 1 raises only the low one. Results
// are cut, not rounded: at 1.0001 the high value falls just under 243 and becomes 242.
TEST(LiveMarkup, ExposureThresholdsFollowTheGamma) {
    const struct {
        double gamma;
        int32_t low, high;
    } cases[] = {
        {1.0, 12, 243},
        {2.0, 12, 231},    // 255 x (243/255)^2 = 231.56
        {0.5, 55, 243},    // 255 x (12/255)^0.5 = 55.3
        {1.0001, 12, 242},
    };
    for (const auto& c : cases) {
        const ExposureThresholds t = ExposureZoneThresholds(c.gamma);
        EXPECT_EQ(t.low, c.low) << c.gamma;
        EXPECT_EQ(t.high, c.high) << c.gamma;
    }
}

TEST(LiveMarkup, ExposureZonesIn24BitPixelsAndIn8BitPalettes) {
    const ExposureThresholds t{12, 243};
    const struct {
        COLORREF in, out;
    } pixels[] = {
        {RGB(11, 11, 11), RGB(0, 0, 255)},      // all below: blue
        {RGB(11, 12, 11), RGB(11, 12, 11)},     // one at the threshold: kept
        {RGB(244, 0, 0), RGB(255, 0, 0)},       // one above: red
        {RGB(0, 0, 244), RGB(255, 0, 0)},
        {RGB(243, 243, 243), RGB(243, 243, 243)},
        {RGB(120, 60, 200), RGB(120, 60, 200)},
    };
    // One row with one pixel per case, so the column is also the case's index.
    Bitmap rgb(6, 1, 24);
    for (int32_t i = 0; i < 6; ++i) rgb.Set(i, 0, pixels[i].in);
    MarkZones(rgb.header(), t);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(rgb.At(i, 0), pixels[i].out) << i;

    Bitmap grey(4, 4, 8);
    MarkZones(grey.header(), t);
    for (int i = 0; i < 256; ++i) {
        // The upper limit differs from the 24-bit one: palette entry 243 already turns red, while
        // a 24-bit pixel with channels of 243 is kept.
        const COLORREF want = i < 12 ? RGB(0, 0, 255) : i >= 243 ? RGB(255, 0, 0) : RGB(i, i, i);
        ASSERT_EQ(grey.Palette(i), want) << i;
    }
    // Several planes: the palette is not the image's colours.
    Bitmap planes(4, 4, 8);
    planes.header()->biPlanes = 2;
    // Taken after biPlanes is changed, so that the test's own edit does not count as a difference.
    const auto before = planes.Bytes();
    MarkZones(planes.header(), t);
    EXPECT_EQ(planes.Bytes(), before);
}

// Right and bottom edges are exclusive. Columns 3 and 4 give (10 + 31) / 2 = 20 for red, the half
// being dropped. A rectangle with no pixels left after clipping gives black instead of dividing by
// zero.
TEST(LiveMarkup, MeanColourOfARectangle) {
    // Left half (columns 0..3) one colour, right half another.
    Bitmap bmp(8, 4, 24);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) bmp.Set(x, y, x < 4 ? RGB(10, 20, 30) : RGB(31, 41, 51));
    const struct {
        const char* name;
        RECT rows;
        COLORREF mean;
    } cases[] = {
        {"left half", {0, 0, 4, 4}, RGB(10, 20, 30)},
        {"right half", {4, 1, 8, 3}, RGB(31, 41, 51)},
        {"both, integer division", {3, 0, 5, 1}, RGB(20, 30, 40)},
        {"clipped", {6, -10, 100, 100}, RGB(31, 41, 51)},
        {"empty", {5, 2, 5, 3}, RGB(0, 0, 0)},
        {"outside", {20, 0, 30, 4}, RGB(0, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(MeanColour(bmp.header(), c.rows), c.mean) << c.name;
}

TEST(LiveMarkup, BitmapsTheMarkingsCannotWorkOnStayAsTheyWere) {
    struct Spoil {
        const char* name;
        void (*apply)(BITMAPINFOHEADER*);
    };
    const Spoil spoils[] = {
        {"no width", [](BITMAPINFOHEADER* h) { h->biWidth = 0; }},
        {"negative width", [](BITMAPINFOHEADER* h) { h->biWidth = -4; }},
        {"no height", [](BITMAPINFOHEADER* h) { h->biHeight = 0; }},
        {"lowest height", [](BITMAPINFOHEADER* h) { h->biHeight = INT32_MIN; }},
        {"16 bits", [](BITMAPINFOHEADER* h) { h->biBitCount = 16; }},
        {"short header", [](BITMAPINFOHEADER* h) { h->biSize = 12; }},
    };
    for (const Spoil& s : spoils) {
        SCOPED_TRACE(s.name);
        // A fresh bitmap for each case, since the spoiled header is not restored.
        Bitmap bmp(4, 4, 24);
        s.apply(bmp.header());
        EXPECT_FALSE(IsMarkable(bmp.header()));
        const auto before = bmp.Bytes();
        DrawFrame(bmp.header(), RECT{0, 0, 2, 2}, kMark, 10);
        DrawCrossBands(bmp.header(), kMark, 1, 10, 10);
        // With a low threshold of 200 the grey 100 pixels would all turn blue if the zones were
        // marked, so unchanged bytes prove that the call did nothing.
        MarkZones(bmp.header(), ExposureThresholds{200, 201});
        // Black is the answer for a bitmap that cannot be read; the pixels themselves would
        // average to 100 in each channel.
        EXPECT_EQ(MeanColour(bmp.header(), RECT{0, 0, 4, 4}), RGB(0, 0, 0));
        EXPECT_EQ(bmp.Bytes(), before);
    }
    EXPECT_FALSE(IsMarkable(nullptr));
    // A frame asks for 24 bits: an 8-bit bitmap keeps its indices.
    Bitmap grey(4, 4, 8);
    const auto before = grey.Bytes();
    DrawFrame(grey.header(), RECT{0, 0, 2, 2}, kMark, 10);
    EXPECT_EQ(grey.Bytes(), before);
}

} // namespace
