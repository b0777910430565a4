// The hardware object's views of the image (the live format, the live
// display with its zoom window, the capture format, the normalised frame)
// and the conversions between them, the effective flips of the live image,
// the live format's capabilities and the resolution lists, and the
// capability helpers the hardware's parts share. They run on the thread
// that changes the capabilities; the orientation of the newest frame is
// read under the live part's image lock.
#include "hardware/Hardware.h"

#include "classlib/App.h"
#include "twain/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// v scaled from a length of `from` to one of `to`, rounded; a view without
// size maps everything to 0.
int32_t Scale(int32_t v, double to, double from) {
    if (!(from > 0)) return 0;
    const double r = std::trunc(v * to / from + 0.5);
    return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

// size - v, held within int32: a rectangle may span the whole int32 range.
int32_t MirroredIn(int32_t size, int32_t v) {
    return int32_t(std::clamp<int64_t>(int64_t(size) - v, INT32_MIN, INT32_MAX));
}

CMode* CurrentMode(CTWAINCap* cap) {
    if (!cap) return nullptr;
    CCapItem* item = nullptr;
    if (!cap->FindItem(CAPITEM_CURRENT, &item, nullptr) || !item) return nullptr;
    return static_cast<CMode*>(item->GetUserData());
}

// Makes current the first value entry of `cap` whose record `match` takes.
template <class Match>
void MakeCurrentWhere(CTWAINCap* cap, Match match) {
    if (!cap) return;
    const int values = std::min(cap->GetCount(CAPITEM_VALUE), cap->GetItemCount());
    for (int i = 0; i < values; ++i) {
        const auto* mode = static_cast<const CMode*>(cap->GetItem(i)->GetUserData());
        if (!mode || !match(*mode)) continue;
        cap->SetCurrentIndex(i, CAPITEM_CURRENT);
        return;
    }
}

} // namespace

bool CHardware::SummaryFlagAt(size_t offset) const { return m_facts.SummaryFlag(offset); }

namespace {

// The orientation code of the newest final frame.
int FinalOrientation(CHardwareLive& live) {
    pfbase::CriticalSection::Guard guard(live.LiveImageLock());
    return live.LiveState().m_nFinalOrientation;
}

} // namespace

bool CHardware::EffectiveFlipHorizontal() {
    const bool flip = GetCapNumber(ICAP_FLIP_HORIZONTAL) != 0;
    const int orientation = FinalOrientation(m_live);
    return (orientation == 3 || orientation == 4) ? !flip : flip;
}

bool CHardware::EffectiveFlipVertical() {
    const bool flip = GetCapNumber(ICAP_FLIP_VERTICAL) != 0;
    const int orientation = FinalOrientation(m_live);
    return (orientation == 2 || orientation == 4) ? !flip : flip;
}

// ---------------------------------------------------------------------------
// Views.

pfui::SIZE CHardware::GetImageSize(int view) {
    switch (view) {
    case 0: return GetLiveFormat().size;
    case 1: {
        const double zoom = GetCapNumber(CAP_ZOOM_FOCUS);
        if (zoom != 0 && zoom != 2) {
            const int32_t* b = m_live.LiveState().m_liveParams.rcsensorBounds;
            return pfui::SIZE{b[2] - b[0], b[3] - b[1]};
        }
        return GetLiveFormat().size;
    }
    case 2: return GetCaptureFormat().size;
    default: return pfui::SIZE{0, 0};
    }
}

pfui::RECT CHardware::TransformRect(const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                                    bool mirrorHorizontal) {
    const pfui::SIZE source = fromView == 3 ? pfui::SIZE{10000, 10000} : GetImageSize(fromView);
    const pfui::SIZE target = toView == 3 ? pfui::SIZE{10000, 10000} : GetImageSize(toView);
    const double ws = source.cx, hs = source.cy, wt = target.cx, ht = target.cy;
    pfui::RECT r{Scale(from.left, wt, ws), Scale(from.top, ht, hs), Scale(from.right, wt, ws),
                 Scale(from.bottom, ht, hs)};
    if (mirrorVertical) {
        const int32_t top = r.top;
        r.top = MirroredIn(target.cy, r.bottom);
        r.bottom = MirroredIn(target.cy, top);
    }
    if (mirrorHorizontal) {
        const int32_t left = r.left;
        r.left = MirroredIn(target.cx, r.right);
        r.right = MirroredIn(target.cx, left);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Live format and resolutions.

// The focus rectangle of the live display, from the capability's frame in
// the normalised view.
bool CHardware::SetFocusRect(CTWAINCap* cap) {
    const bool findFocus = GetCapNumber(CAP_FIND_FOCUS) != 0;
    int32_t frame[4] = {0, 0, 0, 0};
    if (cap) cap->GetFrame(frame, CAPITEM_CURRENT);
    const pfui::RECT rect = TransformRect(pfui::RECT{frame[0], frame[1], frame[2], frame[3]}, 3, 1, false, false);
    if (!(rect == m_focusRect)) {
        m_findFocus.Reset();
        m_focusRect = rect;
    }
    if (pfui::IsRectEmpty(m_focusRect)) {
        m_findFocus.Reset();
        SetCapNumber(CAP_FIND_FOCUS, 0);
    } else if (findFocus) {
        m_findFocus.SetWidth(pfui::Width(m_focusRect));
    }
    return true;
}

bool CHardware::UpdateLiveFormat(CTWAINCap* liveFormat) {
    const CMode* mode = CurrentMode(liveFormat);
    if (!mode) return true;
    for (uint32_t id : {uint32_t(ICAP_LIVE_XRESOLUTION), uint32_t(ICAP_LIVE_YRESOLUTION)})
        MakeCurrentWhere(FindCap(id), [&](const CMode& m) { return &m == mode; });
    CTWAINCap* pixelWidth = FindCap(CAP_LIVE_PIXELSIZE_WIDTH);
    CTWAINCap* pixelHeight = FindCap(CAP_LIVE_PIXELSIZE_HEIGHT);
    // A mode without an image size has no pixel size: the old one stays.
    if (pixelWidth && pixelHeight && mode->m_Width > 0 && mode->m_Height > 0) {
        pixelWidth->SetValue(m_nSensorWidth * m_dPixelWidth / mode->m_Width, CAPITEM_CURRENT, false, nullptr, false);
        pixelHeight->SetValue(m_nSensorHeight * m_dPixelHeight / mode->m_Height, CAPITEM_CURRENT, false, nullptr,
                              false);
    }
    SetFocusRect(FindCap(ICAP_FOCUS_RECT));
    CTWAINCap* useZoom = FindCap(CAP_USE_ZOOM_FOCUS);
    CTWAINCap* zoom = FindCap(CAP_ZOOM_FOCUS);
    if (useZoom) {
        if (LiveModeIsKindOne()) {
            useZoom->SetSaved(true);
            if (zoom) zoom->SetSaved(false);
        } else {
            SetCapNumber(CAP_USE_ZOOM_FOCUS, 0);
            SetCapNumber(CAP_ZOOM_FOCUS, 0);
            useZoom->SetSaved(false);
            if (zoom) zoom->SetSaved(false);
        }
    }
    if (CTWAINCap* shading = FindCap(ICAP_SHADING_REFERENCE)) {
        if (shading->GetCurrentIndex() > 0 && (mode->m_ModeId == 5 || mode->m_ModeId == 6)) {
            // Loaded for the message panel's sake only; nothing is shown.
            std::string text;
            AfxLoadString(2442, &text);
        }
    }
    UpdateLivePixelType();
    return true;
}

bool CHardware::RebuildResolutions(bool force, bool restoreSelection) {
    bool rebuilt = false;
    if (GetCapNumber(CAP_SHOW_ALL_RESOLUTIONS) != 0 || force) {
        // The capabilities hold the records as user data: they go first.
        for (uint32_t id : {ICAP_CAPT_FORMAT_ID, ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_CAPT_XRESOLUTION,
                            ICAP_CAPT_YRESOLUTION, ICAP_LIVE_FORMAT_ID, ICAP_LIVE_XRESOLUTION,
                            ICAP_LIVE_YRESOLUTION})
            RemoveCap(id);
        m_modes.clear();
        Resolutions();
        rebuilt = true;
    }
    int capture = -1, live = -1;
    if (restoreSelection && m_sourceHooks.rememberedIndexes && m_sourceHooks.rememberedIndexes(&capture, &live)) {
        if (CTWAINCap* cap = m_caps.Find(ICAP_CAPT_FORMAT_ID); cap && capture >= 0)
            cap->SetCurrentIndex(capture, CAPITEM_CURRENT);
        if (CTWAINCap* cap = m_caps.Find(ICAP_LIVE_FORMAT_ID); cap && live >= 0)
            cap->SetCurrentIndex(live, CAPITEM_CURRENT);
    }
    return rebuilt;
}
