// The full-screen view of the live image.
#include "live/DlgFullScreen.h"

#include "live/LiveControls.h"

#include "common/Dib.h"
#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"
#include "twain/Constants.h"

#include "ui/Gdi.h"
#include "ui/System.h"

#include <cstdint>
#include <cstdlib>

using namespace pfui;

namespace {

// A block whose header promises more rows than it holds is not painted.
bool BlockHoldsImage(const pfbase::BITMAPINFOHEADER* h, std::size_t size) {
    // The size is tested first, as the header's fields may be read only if the block holds a
    // header. INT32_MIN is refused because its absolute value does not fit the 32-bit height that
    // ShowImage computes.
    if (size < sizeof(pfbase::BITMAPINFOHEADER) || h->biSize < sizeof(pfbase::BITMAPINFOHEADER) || h->biWidth <= 0 ||
        h->biHeight == 0 || h->biHeight == INT32_MIN)
        return false;
    // A negative height means rows stored top down, so its absolute value counts. The sum is made
    // in 64 bits so that large dimensions cannot wrap: 640 x 480 at 24 bits needs 1920 x 480 =
    // 921600 bytes for the rows alone.
    const uint64_t rows = uint64_t(std::abs(int64_t(h->biHeight)));
    const uint64_t need = uint64_t(h->biSize) + DIBColorTableSize(h) +
                          uint64_t(DIBBytesPerLine(uint32_t(h->biWidth), h->biBitCount)) * rows;
    return need <= size;
}

} // namespace

CDlgFullScreen::CDlgFullScreen(CTWAINSource* source, HWND host)
    : Dialog(live::LiveModule(), pfres::ResourceName(live::kFullScreenTemplate), host), m_Source(source) {}

// A block takes precedence over `header` and stays locked until the painting is done. Only a block
// has a size to check; with a bare header the caller must ensure that the rows follow it.
void CDlgFullScreen::ShowImage(pfbase::GlobalHandle dib, pfbase::BITMAPINFOHEADER* header) {
    if (!handle()) return;
    pfbase::BITMAPINFOHEADER* h = header;
    if (dib) {
        h = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(dib));
        if (!h) return;
        if (!BlockHoldsImage(h, pfbase::GlobalSize(dib))) {
            pfbase::GlobalUnlock(dib);
            return;
        }
    }
    if (h) {
        const int32_t width = h->biWidth, height = std::abs(h->biHeight);
        HDC dc = GetDC(handle());
        if (dc) {
            RECT client{};
            GetClientRect(handle(), &client);
            RECT target{};
            FitRect(&target, width, height, client, true, false);
            RenderDIB(dc, target, nullptr, h, RECT{0, 0, width, height}, nullptr, true);
            ReleaseDC(handle(), dc);
        }
    }
    if (dib) pfbase::GlobalUnlock(dib);
}

void CDlgFullScreen::OnCancel() {
    ShowWindow(handle(), SW_HIDE);
    DestroyWindow();
}

// The object must therefore be created with new, and no member may be used once DestroyWindow has
// returned.
void CDlgFullScreen::PostNcDestroy() { delete this; }

intptr_t CDlgFullScreen::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        HBRUSH old = SelectObject(dc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        Rectangle(dc, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        if (old) SelectObject(dc, old);
        return 1;
    }
    case WM_LBUTTONDOWN: {
        if (m_Source) m_Source->SetCapValue(ICAP_LIVE_MODE, 1, CAPITEM_CURRENT, false);
        // The base class handles the click while the window still exists, and the result is kept
        // in a local because OnCancel ends with this object deleted.
        const intptr_t result = Dialog::WindowProc(message, wParam, lParam);
        OnCancel();
        return result;
    }
    default: break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}
