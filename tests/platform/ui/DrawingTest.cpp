// Drawing on memory bitmaps and windows, checked at a few pixels; text with
// an ellipsis; pictures written as PNG and read back.
#include "UiFixture.h"

#include "base/Bitmap.h"

#include <cstring>

namespace uitest {
namespace {

using DrawingTest = UiTest;

// A memory context on a fresh bitmap filled with one colour.
class Canvas {
public:
    // Members are initialised in the order of their declaration, so dc_ has to stay declared
    // before bitmap_, which is created from it.
    Canvas(int32_t w, int32_t h, COLORREF fill) : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(dc_, w, h)) {
        old_ = SelectObject(dc_, bitmap_.get());
        GdiObject<HBRUSH> brush(CreateSolidBrush(fill));
        RECT r{0, 0, w, h};
        FillRect(dc_, &r, brush);
    }
    // The original bitmap goes back first. bitmap_ is destroyed after this body has run, and by
    // then it must no longer be selected into a context.
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    COLORREF at(int32_t x, int32_t y) const { return GetPixel(dc_, x, y); }

private:
    HDC dc_;
    GdiObject<HBITMAP> bitmap_;
    HBITMAP old_;
};

TEST_F(DrawingTest, XorLineDrawnTwiceLeavesTheBackground) {
    const COLORREF back = RGB(10, 200, 30);
    Canvas c(40, 30, back);
    GdiObject<HPEN> pen(CreatePen(PS_DASH, 1, RGB(255, 255, 255)));
    SelectGuard<HPEN> keep(c.dc(), pen);
    EXPECT_EQ(SetROP2(c.dc(), R2_XORPEN), R2_COPYPEN);
    // The path closes on its starting point. As a line leaves out its last pixel, (2, 2) is
    // inverted once; drawing it at both ends would cancel it and fail the check below.
    const POINT path[] = {{2, 2}, {37, 20}, {5, 27}, {2, 2}};
    Polyline(c.dc(), path, 4);
    EXPECT_EQ(c.at(2, 2), RGB(255 ^ 10, 255 ^ 200, 255 ^ 30));   // the first point is drawn
    Polyline(c.dc(), path, 4);
    Picture p;
    // The whole picture is compared, because a dashed line leaves gaps and a few sampled pixels
    // could miss a leftover.
    ASSERT_TRUE(RenderBitmap(c.bitmap(), &p));
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) ASSERT_EQ(p.colour(x, y), back) << x << "," << y;
}

TEST_F(DrawingTest, LinesLeaveOutTheirLastPoint) {
    Canvas c(10, 10, RGB(255, 255, 255));
    // No pen is selected, so the context's default black one draws. From x = 1 to x = 8 it covers
    // pixels 1 to 7.
    MoveToEx(c.dc(), 1, 5, nullptr);
    LineTo(c.dc(), 8, 5);
    EXPECT_EQ(c.at(1, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.at(7, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.at(8, 5), RGB(255, 255, 255));
}

TEST_F(DrawingTest, RectangleFramesWithThePenAndFillsWithTheBrush) {
    Canvas c(20, 20, RGB(255, 255, 255));
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    GdiObject<HBRUSH> brush(CreateSolidBrush(RGB(0, 0, 255)));
    SelectGuard<HPEN> keepPen(c.dc(), pen);
    SelectGuard<HBRUSH> keepBrush(c.dc(), brush);
    // The right and bottom coordinates are exclusive: the figure covers columns 2 to 11 and rows 2
    // to 9, with the one-pixel frame inside that area.
    Rectangle(c.dc(), 2, 2, 12, 10);
    EXPECT_EQ(c.at(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(c.at(11, 9), RGB(255, 0, 0));    // right and bottom edges are the last inside pixels
    EXPECT_EQ(c.at(12, 9), RGB(255, 255, 255));
    EXPECT_EQ(c.at(5, 5), RGB(0, 0, 255));
    Ellipse(c.dc(), 0, 12, 20, 20);
    EXPECT_EQ(c.at(10, 16), RGB(0, 0, 255));   // the middle is filled
    EXPECT_EQ(c.at(0, 12), RGB(255, 255, 255));   // the corner is outside
}

TEST_F(DrawingTest, InvertingBlockCopyTwiceRestoresTheDestination) {
    Canvas src(8, 8, RGB(0x12, 0x34, 0x56));
    Canvas dst(8, 8, RGB(0xF0, 0x0F, 0x55));
    // SRCINVERT combines source and destination by exclusive or, here giving E2, 3B and 03 in
    // hexadecimal. Applying the same source again cancels it.
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 8, 8, src.dc(), 0, 0, SRCINVERT));
    EXPECT_EQ(dst.at(3, 3), RGB(0x12 ^ 0xF0, 0x34 ^ 0x0F, 0x56 ^ 0x55));
    BitBlt(dst.dc(), 0, 0, 8, 8, src.dc(), 0, 0, SRCINVERT);
    EXPECT_EQ(dst.at(3, 3), RGB(0xF0, 0x0F, 0x55));
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 8, 8, nullptr, 0, 0, SRCCOPY));   // a copy needs its source
    EXPECT_TRUE(PatBlt(dst.dc(), 0, 0, 8, 8, BLACKNESS));
    EXPECT_EQ(dst.at(7, 7), RGB(0, 0, 0));
}

// A packed 8-bit bitmap: header, palette, rows bottom-up padded to 4 bytes.
struct Dib8 {
    std::vector<uint8_t> bytes;
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    // The pixels start after a full table of 256 four-byte entries, however few colours were
    // given; MakeDib8 lays the block out to match.
    const uint8_t* bits() const { return bytes.data() + sizeof(pfbase::BITMAPINFOHEADER) + 256 * 4; }
};

// Builds the block from indices listed top row first, the way a picture is read, and turns them
// into the bottom-up order of the format. It expects w * h indices and at most 256 colours.
Dib8 MakeDib8(int32_t w, int32_t h, const std::vector<uint8_t>& topDownIndices,
              const std::vector<COLORREF>& palette) {
    Dib8 d;
    // Rounds the row up to a multiple of four bytes: widths 2 and 3 both give 4, width 5 gives 8.
    const size_t row = (size_t(w) + 3) / 4 * 4;
    d.bytes.resize(sizeof(pfbase::BITMAPINFOHEADER) + 256 * 4 + row * size_t(h), 0);
    // Zeroed fields matter: a biClrUsed of 0 means the full 256 colours at 8 bits, which agrees
    // with the fixed table size.
    pfbase::BITMAPINFOHEADER hdr{};
    hdr.biSize = sizeof hdr;
    hdr.biWidth = w;
    // A positive height declares the rows to be bottom-up, as the loop below stores them.
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = 8;
    hdr.biCompression = pfbase::BI_RGB;
    std::memcpy(d.bytes.data(), &hdr, sizeof hdr);
    for (size_t i = 0; i < palette.size(); ++i) {
        // The table stores blue first, the reverse of a COLORREF's byte order, so the components
        // are taken apart and reordered.
        pfbase::RGBQUAD q{GetBValue(palette[i]), GetGValue(palette[i]), GetRValue(palette[i]), 0};
        std::memcpy(&d.bytes[sizeof hdr + 4 * i], &q, 4);
    }
    uint8_t* bits = d.bytes.data() + sizeof hdr + 256 * 4;
    // With h = 2 and w = 2, the top row y = 0 goes to byte offset 4 and the bottom row y = 1 to
    // offset 0.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bits[size_t(h - 1 - y) * row + size_t(x)] = topDownIndices[size_t(y) * size_t(w) + size_t(x)];
    return d;
}

TEST_F(DrawingTest, StretchedPaletteBitmapKeepsItsColoursPerQuadrant) {
    const std::vector<COLORREF> palette{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
    Dib8 dib = MakeDib8(2, 2, {0, 1, 2, 3}, palette);
    Canvas c(20, 20, RGB(0, 0, 0));
    // This mode takes over source pixels without blending, so the borders between the quadrants
    // stay sharp enough to test.
    SetStretchBltMode(c.dc(), COLORONCOLOR);
    EXPECT_EQ(StretchDIBits(c.dc(), 2, 2, 16, 16, 0, 0, 2, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.at(2, 2), palette[0]);     // top-left of the picture at the top
    EXPECT_EQ(c.at(17, 2), palette[1]);
    EXPECT_EQ(c.at(2, 17), palette[2]);
    EXPECT_EQ(c.at(17, 17), palette[3]);
    // Each source pixel becomes an 8 x 8 block. Starting at 2, the first block ends at 9 and the
    // next begins at 10, so these two checks sit on either side of the border.
    EXPECT_EQ(c.at(9, 9), palette[0]);
    EXPECT_EQ(c.at(10, 10), palette[3]);
    EXPECT_EQ(c.at(18, 18), RGB(0, 0, 0));   // nothing outside the destination
}

TEST_F(DrawingTest, UnstretchedCopyTakesBottomUpRowsAndASourceRectangle) {
    // No entry is black, so a painted pixel cannot be mistaken for the untouched canvas.
    const std::vector<COLORREF> palette{RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4), RGB(5, 5, 5),
                                        RGB(6, 6, 6)};
    // Three columns, two rows, top-down indices 0 1 2 / 3 4 5.
    Dib8 dib = MakeDib8(3, 2, {0, 1, 2, 3, 4, 5}, palette);
    Canvas c(6, 4, RGB(0, 0, 0));
    // The right two columns of the whole height at (1, 1); source y counts
    // from the bottom.
    EXPECT_EQ(SetDIBitsToDevice(c.dc(), 1, 1, 2, 2, 1, 0, 0, 2, dib.bits(), dib.info(), DIB_RGB_COLORS), 2);
    // Source x = 1 skips the first column, so the upper row shows indices 1 and 2 and the lower
    // row 4 and 5.
    EXPECT_EQ(c.at(1, 1), palette[1]);
    EXPECT_EQ(c.at(2, 1), palette[2]);
    EXPECT_EQ(c.at(1, 2), palette[4]);
    EXPECT_EQ(c.at(2, 2), palette[5]);
    EXPECT_EQ(c.at(0, 1), RGB(0, 0, 0));
}

TEST_F(DrawingTest, RefusedBitmapHeadersPaintNothing) {
    // Index 0 is white and the canvas black, so a header that was wrongly accepted would leave a
    // visible mark.
    Dib8 dib = MakeDib8(2, 2, {0, 0, 0, 0}, {RGB(255, 255, 255)});
    Canvas c(4, 4, RGB(0, 0, 0));
    struct Bad {
        const char* why;
        void (*spoil)(pfbase::BITMAPINFOHEADER&);
    };
    // Each case spoils one aspect of an otherwise valid header. The huge one claims 2^20 x 2^20
    // pixels, or 2^40 bytes at 8 bits, a product that does not fit 32-bit arithmetic.
    for (const Bad& b : {Bad{"bit count", [](pfbase::BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
                         Bad{"compression", [](pfbase::BITMAPINFOHEADER& h) { h.biCompression = 1; }},
                         Bad{"header size", [](pfbase::BITMAPINFOHEADER& h) { h.biSize = 12; }},
                         Bad{"width", [](pfbase::BITMAPINFOHEADER& h) { h.biWidth = 0; }},
                         Bad{"huge", [](pfbase::BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 1 << 20; }}}) {
        // A fresh copy for every case, so that a refusal can be put down to that case's change
        // alone.
        Dib8 copy = dib;
        b.spoil(*reinterpret_cast<pfbase::BITMAPINFOHEADER*>(copy.bytes.data()));
        EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 2, 2, copy.bits(), copy.info(), DIB_RGB_COLORS, SRCCOPY), 0)
            << b.why;
        EXPECT_EQ(c.at(1, 1), RGB(0, 0, 0)) << b.why;
    }
    EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 2, 2, 0, 0, 0, 2, nullptr, dib.info(), DIB_RGB_COLORS), 0);
}

TEST_F(DrawingTest, TextCutWithAnEllipsisFitsItsNarrowBox) {
    const std::string text = "Captured Image Settings";
    Canvas a(200, 20, RGB(255, 255, 255));
    Canvas b(200, 20, RGB(255, 255, 255));
    RECT box{0, 0, 70, 20};
    DrawText(a.dc(), text, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // What the cut should give: the longest beginning that fits with "...".
    SIZE dots, whole;
    GetTextExtentPoint32(b.dc(), "...", &dots);
    GetTextExtentPoint32(b.dc(), text, &whole);
    // If the whole text fitted, nothing would be cut and the comparison would prove nothing.
    ASSERT_GT(whole.cx, 70);
    std::string expected;
    // Tries the longest beginning first, so the first one that fits is the answer. Were the dots
    // 12 pixels wide, the beginning could take up to 58.
    for (size_t n = text.size(); n > 0; --n) {
        SIZE s;
        GetTextExtentPoint32(b.dc(), text.substr(0, n), &s);
        if (s.cx + dots.cx <= 70) {
            expected = text.substr(0, n) + "...";
            break;
        }
    }
    ASSERT_FALSE(expected.empty());
    TextOut(b.dc(), 0, 0, expected);
    Picture pa, pb;
    RenderBitmap(a.bitmap(), &pa);
    RenderBitmap(b.bitmap(), &pb);
    // The box starts at (0, 0) and DrawText aligns left and top by default, so both canvases must
    // match pixel for pixel.
    EXPECT_EQ(pa.rgb, pb.rgb);
    bool inkPastBox = false;
    // The box's right edge is exclusive, so column 70 is already outside.
    for (int32_t y = 0; y < pa.height; ++y)
        for (int32_t x = 70; x < pa.width; ++x) inkPastBox |= pa.colour(x, y) != RGB(255, 255, 255);
    EXPECT_FALSE(inkPastBox);
}

TEST_F(DrawingTest, DrawTextAlignsAndCentresASingleLine) {
    Canvas c(100, 40, RGB(255, 255, 255));
    SetBkMode(c.dc(), TRANSPARENT);
    RECT box{0, 0, 100, 40};
    RECT measure = box;
    // DT_CALCRECT changes the rectangle and draws nothing. It gets a copy, since the real call
    // below needs the full box for centring.
    DrawText(c.dc(), "OK", &measure, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(measure.left, 0);
    EXPECT_GT(Width(measure), 5);
    DrawText(c.dc(), "OK", &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    Picture p;
    RenderBitmap(c.bitmap(), &p);
    // The limits start inside out, so the first inked pixel sets all four; maxX remains -1 if
    // nothing was drawn, which the assertion after the loop catches.
    int32_t minX = 100, maxX = -1, minY = 40, maxY = -1;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (p.colour(x, y) != RGB(255, 255, 255)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    // The tolerances allow for ink that does not fill its text cell evenly: the letters have space
    // around them, and "OK" leaves the room for descenders empty.
    EXPECT_NEAR((minX + maxX) / 2.0, 50, 3);
    EXPECT_NEAR((minY + maxY) / 2.0, 20, 4);
}

TEST_F(DrawingTest, PictureWrittenAsPngReadsBackTheSame) {
    // At three bytes a pixel, 23 columns make 69 bytes, not a multiple of four, so a mistake in
    // row padding would show up in the comparison.
    Canvas c(23, 17, RGB(12, 34, 56));
    TextOut(c.dc(), 1, 1, "Ab");
    // Three different components in one pixel reveal swapped channels, and its place near the
    // lower right corner reveals a flipped picture.
    SetPixel(c.dc(), 20, 14, RGB(250, 1, 2));
    Picture p;
    ASSERT_TRUE(RenderBitmap(c.bitmap(), &p));
    const std::string path = PicturePath("drawing-roundtrip.png");
    ASSERT_TRUE(WritePng(p, path));
    Picture back;
    ASSERT_TRUE(ReadPng(path, &back));
    EXPECT_EQ(back.width, 23);
    EXPECT_EQ(back.height, 17);
    EXPECT_EQ(back.rgb, p.rgb);
    EXPECT_EQ(back.colour(20, 14), RGB(250, 1, 2));
    EXPECT_FALSE(ReadPng(PicturePath("no-such-picture.png"), &back));
    EXPECT_EQ(back.width, 23);   // a failed read leaves the picture alone
    EXPECT_TRUE(WriteBmp(p, PicturePath("drawing-roundtrip.bmp")));
    EXPECT_FALSE(WritePng(Picture{}, path));
}

TEST_F(DrawingTest, ChildDrawingStaysInsideItsWindowAndStaysOnTheSurface) {
    Recorder frame;
    HWND h = MakeFrame(&frame, 200, 100);
    HWND child = MakeChild(h, WC_STATIC, "", SS_BLACKFRAME, RECT{20, 20, 60, 50}, 9);
    // Finishes the pending painting first; otherwise the child's own first paint could come later
    // and cover the red.
    UpdateWindow(h);
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    GdiObject<HBRUSH> red(CreateSolidBrush(RGB(255, 0, 0)));
    // Reaches beyond the child on all four sides, so any red outside it means that clipping
    // failed.
    RECT big{-50, -50, 500, 500};
    FillRect(dc, &big, red);
    ReleaseDC(child, dc);
    Picture p;
    ASSERT_TRUE(RenderWindow(h, &p));
    RECT client;
    GetWindowRect(child, &client);
    RECT frameRect;
    GetWindowRect(h, &frameRect);
    // Both rectangles are in screen coordinates; their difference is the child's position within
    // the picture of the whole frame window.
    const int32_t cx = client.left - frameRect.left, cy = client.top - frameRect.top;
    EXPECT_EQ(p.colour(cx + 5, cy + 5), RGB(255, 0, 0));
    EXPECT_NE(p.colour(cx - 2, cy - 2), RGB(255, 0, 0));
    EXPECT_NE(p.colour(cx + 45, cy + 5), RGB(255, 0, 0));
    // A later picture still shows it: nothing asked the child to repaint.
    ASSERT_TRUE(RenderWindow(child, &p));
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(p.colour(20, 15), RGB(255, 0, 0));
}

TEST_F(DrawingTest, DeletedOrForeignHandlesAreRefused) {
    Canvas c(4, 4, RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DeleteObject(brush));
    // The first deletion has ended the handle's life, so a second one is refused, and so are
    // filling with it and selecting it.
    EXPECT_FALSE(DeleteObject(brush));
    RECT r{0, 0, 4, 4};
    EXPECT_EQ(FillRect(c.dc(), &r, brush), 0);
    EXPECT_EQ(SelectObject(c.dc(), brush), nullptr);
    EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(0x777), 0, 0), CLR_INVALID);
    EXPECT_FALSE(LineTo(nullptr, 1, 1));
    // Only memory contexts take bitmaps.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 2, 2);
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr);
    // The refused selection left the bitmap with the test, which therefore still has to delete it.
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

} // namespace
} // namespace uitest
