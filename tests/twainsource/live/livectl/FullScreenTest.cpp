// The full-screen view: a smaller image enlarged to the screen with black
// bars, a top-down image fitted by its height's size, and the end on a
// click (live mode 1) or on Escape.
#include "LiveFixture.h"

#include "live/DlgFullScreen.h"

#include "common/Dib.h"

#include "base/GlobalMemory.h"

namespace livetest {
namespace {

// Gives a full-screen window synthetic two-colour images, reads the rendered pixels back to see
// where they land, and then ends the window by a click, by Escape or with its host. The fixture
// fixes the screen at 400 x 300 before it creates the window, so the expected rectangles are plain
// numbers. TwoBandImage supplies the pictures, which ShowImage takes either as a block or as a
// locked header. Once the window has ended the view object is gone too, so those tests look at the
// window handle, the source and the host.
constexpr COLORREF kTop = RGB(220, 30, 40);
constexpr COLORREF kBottom = RGB(20, 60, 200);

// A 24-bit image of `w` x `h` whose upper half is kTop and lower half
// kBottom, its rows bottom-up or top-down. The caller frees it.
pfbase::GlobalHandle TwoBandImage(int32_t w, int32_t h, bool topDown) {
    pfbase::GlobalHandle block = AllocateDIB(SIZE{w, h}, 24, 0);
    if (!block) return nullptr;
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
    uint8_t* bits = DIBBitsPointer(header);
    const uint32_t stride = DIBBytesPerLine(uint32_t(w), 24);
    // With h = 50 the top row is stored at 49 when bottom-up and at 0 when top-down; rows 0 to 24
    // get kTop, 25 to 49 kBottom.
    for (int32_t row = 0; row < h; ++row) {
        // Row `row` of the picture, counted from the top.
        const int32_t stored = topDown ? row : h - 1 - row;
        const COLORREF c = row < h / 2 ? kTop : kBottom;
        for (int32_t x = 0; x < w; ++x) {
            // Stepping by the stride honours the padding of DIB rows to four bytes: 30 pixels take
            // 90 bytes, but the next row starts 92 bytes on. The channels are stored blue, green,
            // red.
            uint8_t* p = bits + size_t(stored) * stride + size_t(x) * 3;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    // A negative height marks the rows as top-down. It is set last because the allocation was made
    // with the positive one.
    if (topDown) header->biHeight = -h;
    pfbase::GlobalUnlock(block);
    return block;
}

class FullScreenTest : public LiveTest {
protected:
    void SetUp() override {
        SetScreenSize(400, 300);
        source.Add(ICAP_LIVE_MODE, {2});
        // Forgets what the preparation may have recorded, so that the list holds just the changes
        // made through the view.
        source.changes.clear();
        host.Make(200, 150);
        view = new CDlgFullScreen(&source, host.handle());
        ASSERT_TRUE(view->Create(host.handle()));
        window = view->handle();
        MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), true);
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }

    RecordingSource source;
    Host host;
    CDlgFullScreen* view = nullptr;   // deletes itself with its window
    HWND window = nullptr;
};

TEST_F(FullScreenTest, BackgroundIsBlackOverTheWholeScreen) {
    Picture p;
    ASSERT_TRUE(RenderWindow(window, &p));
    EXPECT_EQ(p.width, 400);
    EXPECT_EQ(p.height, 300);
    for (POINT q : {POINT{0, 0}, POINT{399, 299}, POINT{200, 150}}) EXPECT_EQ(p.colour(q.x, q.y), RGB(0, 0, 0));
}

struct FitCase {
    const char* name;
    int32_t w, h;
    bool topDown;
    // The scale is the smaller of 400 / w and 300 / h. For 100 x 50 that is 4, giving 400 x 200
    // with its top at (300 - 200) / 2 = 50; for 30 x 60 it is 5, giving 150 x 300 with its left at
    // 125. Right and bottom are exclusive.
    RECT image;   // where it lands on the 400 x 300 screen
};

TEST_F(FullScreenTest, ImagesAreFittedCentredAndEnlargedWithBlackBars) {
    const FitCase cases[] = {
        {"wide and small", 100, 50, false, {0, 50, 400, 250}},
        {"wide, top-down", 100, 50, true, {0, 50, 400, 250}},
        {"tall and small", 30, 60, false, {125, 0, 275, 300}},
        {"tall, top-down", 30, 60, true, {125, 0, 275, 300}},
    };
    for (const FitCase& c : cases) {
        pfbase::GlobalHandle block = TwoBandImage(c.w, c.h, c.topDown);
        ASSERT_NE(block, nullptr);
        view->ShowImage(block, nullptr);
        Picture p;
        ASSERT_TRUE(RenderWindow(window, &p));
        const int32_t midX = (c.image.left + c.image.right) / 2, midY = (c.image.top + c.image.bottom) / 2;
        // Samples keep a pixel or two off the edges and the colour boundary, where scaling may
        // round: for the wide image rows 52 and 248, and rows 148 and 152 around the middle.
        EXPECT_EQ(p.colour(midX, c.image.top + 2), kTop) << c.name;
        EXPECT_EQ(p.colour(midX, c.image.bottom - 2), kBottom) << c.name;
        EXPECT_EQ(p.colour(c.image.left + 1, midY - 2), kTop) << c.name;
        EXPECT_EQ(p.colour(c.image.right - 1, midY + 2), kBottom) << c.name;
        if (c.image.top > 0) { EXPECT_EQ(p.colour(midX, c.image.top - 1), RGB(0, 0, 0)) << c.name; }
        if (c.image.left > 0) { EXPECT_EQ(p.colour(c.image.left - 1, midY), RGB(0, 0, 0)) << c.name; }
        if (c.image.right < 400) { EXPECT_EQ(p.colour(c.image.right, midY), RGB(0, 0, 0)) << c.name; }
        if (std::string(c.name) == "wide, top-down") { EXPECT_TRUE(WritePng(p, PicturePath("full-screen.png"))); }
        // The same image by its header alone.
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
        // Repaints the window between the two calls, so that the second comparison does not rest
        // on pixels left by the first.
        InvalidateRect(window, nullptr, true);
        UpdateWindow(window);
        view->ShowImage(nullptr, header);
        Picture q;
        ASSERT_TRUE(RenderWindow(window, &q));
        EXPECT_EQ(q.rgb, p.rgb) << c.name;
        pfbase::GlobalUnlock(block);
        pfbase::GlobalFree(block);
        InvalidateRect(window, nullptr, true);
        UpdateWindow(window);
    }
    // Nothing to paint: nothing happens.
    view->ShowImage(nullptr, nullptr);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(FullScreenTest, ABlockShorterThanItsHeaderSaysIsNotPainted) {
    pfbase::GlobalHandle block = TwoBandImage(100, 50, false);
    ASSERT_NE(block, nullptr);
    // The block holds 50 rows: 51 asks for one too many, -400 for far more in top-down order, and
    // 0 for none.
    for (int32_t height : {51, -400, 0}) {
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
        header->biHeight = height;
        pfbase::GlobalUnlock(block);
        view->ShowImage(block, nullptr);
        Picture p;
        ASSERT_TRUE(RenderWindow(window, &p));
        EXPECT_EQ(p.colour(200, 150), RGB(0, 0, 0)) << height;
        // Both points lie inside rows 50 to 250, where the intact image would have been enlarged
        // to.
        EXPECT_EQ(p.colour(200, 60), RGB(0, 0, 0)) << height;
    }
    pfbase::GlobalFree(block);
}

TEST_F(FullScreenTest, AClickEndsItAndSetsLiveModeOne) {
    TestDriver driver;
    driver.clickAt(window, POINT{123, 45});
    driver.run();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(source.Current(ICAP_LIVE_MODE), 1);
    ASSERT_EQ(source.changes.size(), 1u);
    EXPECT_EQ(source.changes[0].id, uint32_t(ICAP_LIVE_MODE));
    EXPECT_TRUE(IsWindow(host.handle()));
}

TEST_F(FullScreenTest, EscapeEndsItWithoutTouchingTheLiveMode) {
    // Key input goes to the window with the focus, so the view must have it before Escape is sent.
    SetFocus(window);
    TestDriver driver;
    driver.key(VK_ESCAPE);
    driver.run();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(source.Current(ICAP_LIVE_MODE), 2);
    EXPECT_TRUE(source.changes.empty());
}

TEST_F(FullScreenTest, DestroyedWithItsHost) {
    host.DestroyWindow();
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
} // namespace livetest
