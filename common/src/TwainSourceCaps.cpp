// The engine's capability triplets, its capability accessors by id, and the
// two image triplets that are built on capabilities: the image layout and
// the 8-bit palette.
#include "common/TwainSourceDD.h"

#include "twain/Constants.h"

#include "base/GlobalMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The ten-thousandths a frame of the region of interest is kept in.
constexpr double kFullFrame = 10000.0;

// A computed coordinate as the whole part of a TW_FIX32: truncated, held
// inside the field's range (a NaN becomes 0).
TW_INT16 Whole(double v) {
    // Only a NaN differs from itself. It must be caught first, because it would pass both range
    // tests below and reach the cast.
    if (!(v == v)) return 0;
    v = std::trunc(v);
    if (v < std::numeric_limits<TW_INT16>::min()) return std::numeric_limits<TW_INT16>::min();
    if (v > std::numeric_limits<TW_INT16>::max()) return std::numeric_limits<TW_INT16>::max();
    return static_cast<TW_INT16>(v);
}

// A computed frame coordinate in ten-thousandths, truncated and held in
// range.
int32_t Fraction(double v) {
    if (!(v == v)) return 0;
    // The limit of 1e9 lies inside int32_t, whose maximum is 2147483647, so the cast cannot
    // overflow.
    return static_cast<int32_t>(std::clamp(std::trunc(v), -1e9, 1e9));
}

TW_FIX32 Fix(double whole) { return TW_FIX32{Whole(whole), 0}; }

// Coordinates are whole pixels, and the document, page and frame numbers are 1 for every layout.
void FillLayout(TW_IMAGELAYOUT* layout, double left, double top, double right, double bottom) {
    layout->Frame.Left = Fix(left);
    layout->Frame.Top = Fix(top);
    layout->Frame.Right = Fix(right);
    layout->Frame.Bottom = Fix(bottom);
    layout->DocumentNumber = 1;
    layout->PageNumber = 1;
    layout->FrameNumber = 1;
}

} // namespace

bool CTWAINSource::OnCapChanging(CTWAINCap*, int, const void*) { return true; }

void CTWAINSource::OnCapRefresh(CTWAINCap*) {}

void CTWAINSource::GetValueText(CTWAINCap*, CCapItem*, std::string*, int) {}

// Sets the condition code only when nothing is found. A change to CAP_SUPPORTEDCAPS then reports a
// bad operation instead of an unsupported capability, since QuerySupport announces that id even
// when the lookup fails.
CTWAINCap* CTWAINSource::FindCap(const TW_CAPABILITY* cap, bool changing) {
    CTWAINCap* found = GetCap(cap->Cap);
    if (!found)
        m_ConditionCode =
            changing && cap->Cap == CAP_SUPPORTEDCAPS ? TWCC_CAPBADOPERATION : TWCC_CAPUNSUPPORTED;
    return found;
}

TW_UINT16 CTWAINSource::Get(TW_CAPABILITY* cap) {
    CTWAINCap* found = FindCap(cap, false);
    return found ? found->TWAINGet(cap, &m_ConditionCode) : TWRC_FAILURE;
}

TW_UINT16 CTWAINSource::GetCurrent(TW_CAPABILITY* cap) {
    CTWAINCap* found = FindCap(cap, false);
    return found ? found->TWAINGetCurrent(cap, &m_ConditionCode) : TWRC_FAILURE;
}

TW_UINT16 CTWAINSource::GetDefault(TW_CAPABILITY* cap) {
    CTWAINCap* found = FindCap(cap, false);
    return found ? found->TWAINGetDefault(cap, &m_ConditionCode) : TWRC_FAILURE;
}

TW_UINT16 CTWAINSource::Reset(TW_CAPABILITY* cap) {
    CTWAINCap* found = FindCap(cap, true);
    if (!found) return TWRC_FAILURE;
    const TW_UINT16 rc = found->TWAINReset(cap, &m_ConditionCode);
    // Any result but TWRC_FAILURE counts as a change, so a value accepted with TWRC_CHECKSTATUS is
    // passed on to the device as well.
    if (rc != TWRC_FAILURE) OnCapChanged(found);
    return rc;
}

TW_UINT16 CTWAINSource::Set(TW_CAPABILITY* cap) {
    CTWAINCap* found = FindCap(cap, true);
    if (!found) return TWRC_FAILURE;
    const TW_UINT16 rc = found->TWAINSet(cap, &m_ConditionCode);
    if (rc != TWRC_FAILURE) OnCapChanged(found);
    return rc;
}

// An unknown id is no error here: the answer is TWRC_SUCCESS with no operation bits, which is why
// FindCap and its condition code are not used. On success the container is left to the caller.
TW_UINT16 CTWAINSource::QuerySupport(TW_CAPABILITY* cap) {
    CTWAINCap* found = GetCap(cap->Cap);
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = m_Memory.Allocate(sizeof(TW_ONEVALUE));
    auto* one = static_cast<TW_ONEVALUE*>(m_Memory.Lock(cap->hContainer));
    // Covers a failed allocation and a failed lock alike, as Lock and Free both accept null.
    // Clearing hContainer keeps the caller from freeing the handle again.
    if (!one) {
        m_Memory.Free(cap->hContainer);
        cap->hContainer = nullptr;
        m_ConditionCode = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    one->ItemType = TWTY_INT32;
    // The supported capabilities answer even while the list is built anew.
    if (found || cap->Cap == CAP_SUPPORTEDCAPS) {
        // For an unknown id Item is not written at all, so its 0 comes from the cleared memory of
        // Allocate.
        one->Item = TWQC_GET | TWQC_GETDEFAULT | TWQC_GETCURRENT;
        if (found && found->GetAccess() != CAPACCESS_READONLY) one->Item |= TWQC_SET | TWQC_RESET;
    }
    m_Memory.Unlock(cap->hContainer);
    return TWRC_SUCCESS;
}

// RunRow asks this to let MSG_SET through in states 5 and 6, where it is otherwise refused.
bool CTWAINSource::IsExtendedCap(uint32_t id) {
    CTWAINCap* extended = GetCap(CAP_EXTENDEDCAPS);
    if (!extended) return false;
    // The ids the application sees and negotiated (the current values),
    // not every id the list could hold.
    double value = 0;
    // The position starts at -1, before the first item, and GetValue moves it on until it finds no
    // further one. A double holds every 32-bit id exactly, so the equality test is reliable.
    for (int position = -1; extended->GetValue(&value, CAPITEM_CURRENT, &position);) {
        if (value == static_cast<double>(id)) return true;
    }
    return false;
}

// Without a findCapability operation every id counts as unknown, and the accessors below return
// their defaults or false.
CTWAINCap* CTWAINSource::GetCap(uint32_t id) { return m_Device.findCapability ? m_Device.findCapability(id) : nullptr; }

void CTWAINSource::OnCapChanged(CTWAINCap* cap) {
    if (m_Device.capabilityChanged) m_Device.capabilityChanged(cap);
}

// True also when the capability answers TWRC_CHECKSTATUS; false when it is missing or refuses.
// Unlike Set, this does not itself call OnCapChanged.
bool CTWAINSource::SetCapValue(uint32_t id, double value, uint32_t itemFlags, bool keepFlagOnOthers) {
    CTWAINCap* cap = GetCap(id);
    return cap && cap->SetValue(value, itemFlags, keepFlagOnOthers, nullptr, true) != TWRC_FAILURE;
}

bool CTWAINSource::SetCapString(uint32_t id, const std::string& text, uint32_t itemFlags, bool keepFlagOnOthers) {
    CTWAINCap* cap = GetCap(id);
    return cap && cap->SetString(text, itemFlags, keepFlagOnOthers, nullptr, true) != TWRC_FAILURE;
}

bool CTWAINSource::SetCapFrame(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint32_t itemFlags) {
    CTWAINCap* cap = GetCap(id);
    return cap && cap->SetFrame(left, top, right, bottom, itemFlags, nullptr, true) != TWRC_FAILURE;
}

// The default stands in for a missing capability as well as for a failed read, so the caller
// cannot tell these from a real value equal to it.
double CTWAINSource::GetCapValue(uint32_t id, double defaultValue, uint32_t itemFlags) {
    CTWAINCap* cap = GetCap(id);
    double value = 0;
    return cap && cap->GetValue(&value, itemFlags, nullptr) ? value : defaultValue;
}

std::string CTWAINSource::GetCapString(uint32_t id, const std::string& defaultText, uint32_t itemFlags) {
    CTWAINCap* cap = GetCap(id);
    std::string text;
    return cap && cap->GetString(&text, itemFlags, nullptr) ? text : defaultText;
}

// `frame` is written only after a successful read. Callers therefore fill it with their default
// first, as ImageLayout does with the full frame.
void CTWAINSource::GetCapFrame(uint32_t id, int32_t frame[4], uint32_t itemFlags) {
    CTWAINCap* cap = GetCap(id);
    int32_t value[4];
    if (cap && cap->GetFrame(value, itemFlags)) std::copy(value, value + 4, frame);
}

// Translates between the application's frame in pixels and ICAP_ROI, which is kept in
// ten-thousandths of the image and so does not depend on the resolution.
TW_UINT16 CTWAINSource::ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout) {
    // The device source keeps the image's width and height in pixels as
    // the current resolutions. Without a camera they are 0, and no layout
    // can be told or kept.
    const double width = GetCapValue(ICAP_XRESOLUTION, 0, CAPITEM_CURRENT);
    const double height = GetCapValue(ICAP_YRESOLUTION, 0, CAPITEM_CURRENT);
    // Written as a negated test so that a NaN fails too. It also guards the divisions by width and
    // height under MSG_SET.
    if (!(width > 0 && height > 0)) {
        m_ConditionCode = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    switch (msg) {
    case MSG_GET: {
        // The full frame is the answer when the region is switched off or cannot be read.
        int32_t roi[4] = {0, 0, 10000, 10000};
        if (GetCapValue(ICAP_USE_ROI, 0, CAPITEM_CURRENT) != 0) GetCapFrame(ICAP_ROI, roi, CAPITEM_CURRENT);
        // Adding 0.5 before Whole truncates rounds to the nearest pixel: with a width of 1388, an
        // edge at 3333 gives 462.62 + 0.5 = 463.12, hence 463.
        FillLayout(layout, roi[0] * width / kFullFrame + 0.5, roi[1] * height / kFullFrame + 0.5,
                   roi[2] * width / kFullFrame + 0.5, roi[3] * height / kFullFrame + 0.5);
        return TWRC_SUCCESS;
    }
    case MSG_RESET:
        // Resetting both stores the full frame and switches the region off; the fall through then
        // reports the full image as the layout now in force.
        SetCapFrame(ICAP_ROI, 0, 0, 10000, 10000, CAPITEM_CURRENT);
        SetCapValue(ICAP_USE_ROI, 0, CAPITEM_CURRENT, false);
        [[fallthrough]];
    case MSG_GETDEFAULT:
        FillLayout(layout, 0, 0, width, height);
        return TWRC_SUCCESS;
    case MSG_SET: {
        const TW_FRAME& f = layout->Frame;
        // Only the whole parts of the requested edges are read. Left and top are confined to the
        // image first, because right and bottom are then held at or beyond them.
        const double left = std::clamp<double>(f.Left.Whole, 0, width);
        const double top = std::clamp<double>(f.Top.Whole, 0, height);
        // Edges in the wrong order collapse to an empty frame: with a width of 640, left 700 and
        // right 600 become left 640 and right max(640, 600) = 640.
        const double right = std::max(left, std::min<double>(f.Right.Whole, width));
        const double bottom = std::max(top, std::min<double>(f.Bottom.Whole, height));
        // The layout passed in keeps the requested values; TWRC_CHECKSTATUS tells the application
        // that others were used, which MSG_GET will show.
        const bool adjusted = left != f.Left.Whole || top != f.Top.Whole || right != f.Right.Whole ||
                              bottom != f.Bottom.Whole;
        // The reverse of the MSG_GET conversion, rounded the same way: pixel 160 of 640 gives
        // 2500.5, hence 2500, which MSG_GET turns back into 160.
        const int32_t roi[4] = {Fraction(left * kFullFrame / width + 0.5), Fraction(top * kFullFrame / height + 0.5),
                                Fraction(right * kFullFrame / width + 0.5),
                                Fraction(bottom * kFullFrame / height + 0.5)};
        SetCapFrame(ICAP_ROI, roi[0], roi[1], roi[2], roi[3], CAPITEM_CURRENT);
        // A frame covering the whole image switches the region off, so selecting everything has
        // the same effect as MSG_RESET.
        const bool whole = roi[0] == 0 && roi[1] == 0 && roi[2] == 10000 && roi[3] == 10000;
        SetCapValue(ICAP_USE_ROI, whole ? 0 : 1, CAPITEM_CURRENT, false);
        return adjusted ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
    }
    default:
        // No condition code is set, so DispatchTriplet2 reports TWCC_BADPROTOCOL.
        return TWRC_FAILURE;
    }
}

TW_UINT16 CTWAINSource::Palette8(TW_UINT16 msg, TW_PALETTE8* palette) {
    // The table also routes MSG_GETDEFAULT, MSG_RESET and MSG_SET here, the first two of these and
    // the last without a data check, so `palette` must not be touched before this test.
    if (msg != MSG_GET) return TWRC_FAILURE;
    // A missing pixel type reads as 0, which is not TWPT_PALETTE, and ends in the sequence error
    // too.
    if (GetCapValue(ICAP_PIXELTYPE, 0, CAPITEM_CURRENT) != TWPT_PALETTE ||
        GetCapValue(ICAP_BITDEPTH, 0, CAPITEM_CURRENT) > 8) {
        m_ConditionCode = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    // All 256 entries are reported even at a smaller bit depth. Until m_Palette is changed they
    // are the gray ramp of the constructor, entry 100 being (100, 100, 100).
    palette->NumColors = 256;
    palette->PaletteType = TWPA_RGB;
    for (int i = 0; i < 256; ++i) {
        palette->Colors[i] = TW_ELEMENT8{static_cast<TW_UINT8>(i), m_Palette[i].red, m_Palette[i].green,
                                         m_Palette[i].blue};
    }
    return TWRC_SUCCESS;
}
