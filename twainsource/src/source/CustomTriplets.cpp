// The custom data argument types (CustomTriplets.h). Everything but these,
// and a triplet that needs the camera while there is none, is left to the
// engine, which ends it in TWCC_BADPROTOCOL.
#include "source/CustomTriplets.h"

#include "hardware/Hardware.h"
#include "hardware/parts/ShadingFiles.h"
#include "live/SetupDlg3.h"

#include "twain/Constants.h"

#include "base/Delay.h"
#include "base/Text.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// TWRC_FAILURE without a condition code: the engine dispatches the triplet.
constexpr TW_UINT16 kNotHandled = TWRC_FAILURE;

// The application's buffers of a name and of the histograms.
constexpr size_t kNameBufferSize = 260;
constexpr size_t kHistogramBytes = 65536;
static_assert(sizeof(uint32_t) * 4 * 4096 == kHistogramBytes, "four histograms of 4096 32-bit bins");

// The live poll: 50 looks 20 ms apart, about one second.
constexpr int kLivePolls = 50;
constexpr uint32_t kLivePollMs = 20;

// Views of the hardware object's rectangle conversion: the live format's
// pixels, the live display's, and the normalised 0..10000 of the triplets.
constexpr int kViewLiveFormat = 0;
constexpr int kViewLiveDisplay = 1;
constexpr int kViewNormalised = 3;

pfui::RECT RectOf(const void* data) {
    int32_t v[4];
    std::memcpy(v, data, sizeof v);
    return pfui::RECT{v[0], v[1], v[2], v[3]};
}

// The list value of `cap` with exactly `text`.
bool HasListValue(CTWAINCap* cap, const std::string& text) {
    if (!cap) return false;
    std::string value;
    int position = -1;
    while (cap->GetString(&value, CAPITEM_VALUE, &position))
        if (value == text) return true;
    return false;
}

} // namespace

CCustomTriplets::CCustomTriplets(CTWAINSource& engine, Port port) : m_Engine(engine), m_Port(std::move(port)) {}

// ---------------------------------------------------------------------------
// Callbacks.

int CCustomTriplets::TellProgress(int32_t value) {
    const ProgressInfoCallback callback = m_ProgressInfo;
    return callback ? callback(value) : -1;
}

int CCustomTriplets::TellProgressSteps(int32_t a, int32_t b, int32_t c) {
    const ProgressStepsCallback callback = m_ProgressSteps;
    return callback ? callback(a, b, c) : -1;
}

// ---------------------------------------------------------------------------
// References.

namespace {

// A capability of the hardware object, else of the device source.
CTWAINCap* CapOf(CHardware* hardware, CTWAINSource* source, uint32_t id) {
    if (hardware)
        if (CTWAINCap* cap = hardware->GetCap(id)) return cap;
    return source->GetCap(id);
}

} // namespace

void CCustomTriplets::PrepareReference() {
    CHardware* hardware = m_Port.hardware();
    if (hardware) hardware->SetShadingReferenceFlag(1, 1);
    CTWAINCap* autoBright = CapOf(hardware, &m_Engine, ICAP_AUTOBRIGHT);
    m_SavedAutoBright = autoBright ? autoBright->GetCurrentValue() : 0;
    if (autoBright) autoBright->SetValue(0, CAPITEM_CURRENT, false, nullptr, false);
    // The live window shows no frames of the take: its display pauses and
    // comes back after it, unless something else had paused it already.
    m_ReferencePausedDisplay = false;
    if (CSetupDlg3* window = m_Port.liveWindow()) {
        m_ReferencePausedDisplay = !window->Paused();
        window->SetLiveDisplay(1, false);
    }
}

void CCustomTriplets::RestoreAutoBright() {
    if (CTWAINCap* autoBright = CapOf(m_Port.hardware(), &m_Engine, ICAP_AUTOBRIGHT))
        autoBright->SetValue(m_SavedAutoBright, CAPITEM_CURRENT, false, nullptr, false);
    if (m_ReferencePausedDisplay) {
        m_ReferencePausedDisplay = false;
        if (CSetupDlg3* window = m_Port.liveWindow()) window->SetLiveDisplay(1, true);
    }
}

TW_UINT16 CCustomTriplets::ShadingReference(TW_UINT16 msg, TW_MEMREF data) {
    CHardware* hardware = m_Port.hardware();
    CTWAINCap* list = CapOf(hardware, &m_Engine, ICAP_SHADING_REFERENCE);
    // The name: at most 259 bytes of the application's 260, terminated.
    auto takeName = [&] {
        const char* text = static_cast<const char*>(data);
        const size_t length = strnlen(text, kNameBufferSize - 1);
        std::memcpy(m_NameBuffer, text, length);
        m_NameBuffer[length] = '\0';
    };
    switch (msg) {
    case MSG_GET: {
        if (!data) break;
        PrepareReference();
        if (CTWAINCap* error = m_Engine.GetCap(CAP_ERROR_INFO)) error->SetValue(0, CAPITEM_CURRENT, false, nullptr, false);
        hardware->SetShadingReferenceFlag(0, 1);
        takeName();
        // A name with a folder part is the application's file; a bare name
        // is stored in the data folder as the list's references are, never
        // in whatever folder the process happens to be in.
        const std::string asked = m_NameBuffer;
        const std::string name = asked.find('/') != std::string::npos
                                     ? asked
                                     : hardware->WhiteReferencePath(ReferenceBaseName(asked));
        TW_UINT16 rc = kNotHandled;
        if (hardware->GetWhiteReference()) {
            hardware->SaveShadingReference(name, true, m_FileOverwrite != 0);
            // A reference that could not be written (CAP_ERROR_INFO 201) is no
            // reference of that name: the triplet fails as a failed take
            // does, and the list stays as it was.
            CTWAINCap* error = m_Engine.GetCap(CAP_ERROR_INFO);
            if (!error || error->GetCurrentValue() != 201) {
                // The reference in use is the one just saved at the
                // application's path; its base name in the list stands for
                // that file.
                hardware->LoadShadingReference(name, true, list);
                const std::string base = ReferenceBaseName(name);
                if (!list) rc = TWRC_SUCCESS;
                else if (HasListValue(list, base)) rc = list->SetString(base, CAPITEM_CURRENT, false, nullptr, false);
                else
                    rc = list->SetString(base, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, false, nullptr,
                                         false);
                // The list's change reaction took the entry for one the user
                // chose; the reference in use is still the application's.
                hardware->SetShadingReferenceFlag(0, 1);
            }
        }
        RestoreAutoBright();
        return rc;
    }
    case MSG_GETCURRENT: {
        if (!data) break;
        std::string text;
        if (hardware->References().m_nShadingRefs[0]) text = m_NameBuffer;
        else if (list) list->GetString(&text, CAPITEM_CURRENT, nullptr);
        pfbase::CopyUtf8ToField(static_cast<char*>(data), kNameBufferSize, pfbase::Utf8Cut(text, kNameBufferSize - 1));
        return TWRC_SUCCESS;
    }
    case MSG_SET: {
        if (!data) break;
        takeName();
        const std::string name = m_NameBuffer;
        const std::string base = ReferenceBaseName(name);
        TW_UINT16 rc = kNotHandled;
        if (HasListValue(list, base)) rc = list->SetString(base, CAPITEM_CURRENT, false, nullptr, false);
        hardware->SetShadingReferenceFlag(0, 1);
        // A name with a folder part is the application's file; any other is
        // the list entry of its base name.
        const bool isPath = name.find('/') != std::string::npos;
        hardware->LoadShadingReference(isPath ? name : base, isPath, list);
        return rc;
    }
    case MSG_RESET: {
        m_Port.refillShadingList();
        TW_UINT16 rc = kNotHandled;
        const std::string none = ShadingNoneText();
        if (HasListValue(list, none)) rc = list->SetString(none, CAPITEM_CURRENT, false, nullptr, false);
        hardware->SetShadingReferenceFlag(1, 0);
        hardware->SetShadingReferenceFlag(0, 0);
        return rc;
    }
    default: return kNotHandled;
    }
    // A message that needs the application's buffer came without one.
    m_Port.failWith(TWCC_BADVALUE);
    return TWRC_FAILURE;
}

// ---------------------------------------------------------------------------
// Live image.

TW_HANDLE CCustomTriplets::ToApplication(pfbase::GlobalHandle block) {
    // The application frees the bitmap with the source manager's memory
    // functions: it crosses as a copy into a block of theirs.
    if (!block) return nullptr;
    TW_HANDLE copy = nullptr;
    if (const void* bytes = pfbase::GlobalLock(block)) {
        copy = m_Engine.BoundaryMemory().Copy(bytes, pfbase::GlobalSize(block));
        pfbase::GlobalUnlock(block);
    }
    pfbase::GlobalFree(block);
    return copy;
}

bool CCustomTriplets::OutOfSequence() {
    const int32_t state = m_Engine.GetState();
    if (state == 4 || state == 5) return false;
    m_Port.failWith(TWCC_SEQERROR);
    return true;
}

TW_UINT16 CCustomTriplets::PollLiveImage(TW_HANDLE* handle) {
    if (OutOfSequence()) return TWRC_FAILURE;
    *handle = nullptr;
    CHardware* hardware = m_Port.hardware();
    if (!hardware || m_Port.cameraArrivalPending()) return TWRC_SUCCESS;
    for (int i = 0; i < kLivePolls; ++i) {
        const uint32_t number = hardware->GetImageNumber();
        if (number != m_LastLiveImage) {
            *handle = ToApplication(hardware->GetLiveImage(nullptr));
            // The bitmap holds the newest frame at its conversion, which may
            // be later than `number`: the number read after it keeps the next
            // poll from giving that frame again.
            m_LastLiveImage = hardware->GetImageNumber();
            return TWRC_SUCCESS;
        }
        pfbase::Delay(kLivePollMs);
    }
    return TWRC_SUCCESS;
}

// ---------------------------------------------------------------------------
// The hook.

TW_UINT16 CCustomTriplets::Serve(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    CHardware* hardware = m_Port.hardware();
    auto badValue = [&] {
        m_Port.failWith(TWCC_BADVALUE);
        return TWRC_FAILURE;
    };

    if (dg == DG_IMAGE && (dat == DAT_LIVEIMAGENATIVEXFER || dat == DAT_LIVEIMAGENATIVEXFER2) && msg == MSG_GET) {
        if (!data) return badValue();
        return PollLiveImage(static_cast<TW_HANDLE*>(data));
    }
    if (dg == DG_CONTROL) {
        if (msg != MSG_SET) return kNotHandled;
        // The data pointer is the application's function itself; null
        // removes the callback.
        const uintptr_t address = reinterpret_cast<uintptr_t>(data);
        if (dat == DAT_PROGRESS_INFO_CALLBACK) {
            m_ProgressInfo = reinterpret_cast<ProgressInfoCallback>(address);
            return TWRC_SUCCESS;
        }
        if (dat == DAT_PROGRESS_STEPS_CALLBACK) {
            m_ProgressSteps = reinterpret_cast<ProgressStepsCallback>(address);
            return TWRC_SUCCESS;
        }
        return kNotHandled;
    }
    if (dg != DG_IMAGE) return kNotHandled;

    switch (dat) {
    case DAT_SHADING_REFERENCE:
        if (!hardware) return kNotHandled;
        return ShadingReference(msg, data);
    case DAT_WHITE_BALANCE:
        if (!hardware) return kNotHandled;
        if (msg == MSG_SET) {
            if (!data) return hardware->DoWhiteBalance(nullptr) == 1 ? TWRC_SUCCESS : kNotHandled;
            pfui::RECT region = hardware->TransformRect(RectOf(data), kViewNormalised, kViewLiveDisplay, false, false);
            return hardware->DoWhiteBalance(&region) == 1 ? TWRC_SUCCESS : kNotHandled;
        }
        if (msg == MSG_RESET) {
            hardware->ResetWhiteBalance();
            return TWRC_SUCCESS;
        }
        return kNotHandled;
    case DAT_COLOR_CALIBRATION:
        if (!hardware || !hardware->IsColorCamera()) return kNotHandled;
        if (msg == MSG_SET) {
            if (!data) return kNotHandled;
            pfui::RECT region = hardware->TransformRect(RectOf(data), kViewNormalised, kViewLiveFormat, false, false);
            std::string message;
            return hardware->CalibrateColors(&region, &message) ? TWRC_SUCCESS : TWRC_FAILURE;
        }
        if (msg == MSG_RESET) {
            hardware->ApplyDefaultColorMatrix();
            return TWRC_SUCCESS;
        }
        return kNotHandled;
    case DAT_FILE_OVERWRITE:
        if (msg == MSG_GET) {
            if (!data) return badValue();
            *static_cast<uint8_t*>(data) = uint8_t(m_FileOverwrite & 0xFF);
            return TWRC_SUCCESS;
        }
        if (msg == MSG_SET || msg == MSG_RESET) {
            if (OutOfSequence()) return TWRC_FAILURE;
            m_FileOverwrite = msg == MSG_SET ? 1 : 0;
            return TWRC_SUCCESS;
        }
        return kNotHandled;
    case DAT_HISTOGRAM_ARRAY: {
        if (msg != MSG_GET) return kNotHandled;
        if (!data) return badValue();
        // Without a camera the application reads empty histograms.
        std::vector<uint32_t> bins(kHistogramBytes / sizeof(uint32_t), 0);
        if (hardware && !m_Port.cameraArrivalPending()) hardware->GetHistogram(bins.data());
        std::memcpy(data, bins.data(), kHistogramBytes);
        return TWRC_SUCCESS;
    }
    case DAT_ABORT_ACQUISITION:
        if (!hardware || msg != MSG_SET) return kNotHandled;
        hardware->AbortAcquisition(true);
        return TWRC_SUCCESS;
    case DAT_CONFIGURATION:
        if (!hardware || msg != MSG_RESET) return kNotHandled;
        hardware->SetDefaultParameters();
        return TWRC_SUCCESS;
    case DAT_BLACK_SHADING_REFERENCE: {
        if (!hardware || msg != MSG_GET) return kNotHandled;
        if (!data) return badValue();
        PrepareReference();
        const int32_t result = hardware->TakeBlackReference();
        std::memcpy(data, &result, sizeof result);
        RestoreAutoBright();
        return TWRC_SUCCESS;
    }
    default: return kNotHandled;
    }
}
