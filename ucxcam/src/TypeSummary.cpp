/*
 * Supplies the empty form of a camera type summary and looks modes up in a filled one. FindMode
 * does the search and answers null for a miss; FindAcqProps turns that null into the shared
 * placeholder, while HasShadingModes turns it into 0. ClearTypeSummary copies the same placeholder
 * into each mode slot.
 */
#include "TypeSummary.h"

#include <cstring>

namespace ucx {
namespace {

const char kUnknownType[] = "unknown_type";

constexpr UcxAcqProps MakeUnknownMode() {
    UcxAcqProps props{};
    props.AcqModeId = -1;
    const char name[] = "unknown_mode";
    // sizeof counts the terminating zero too, so 13 characters are copied for the 12 letters.
    for (std::size_t i = 0; i < sizeof name; ++i) props.AcqModeName[i] = name[i];
    return props;
}

// Constant-initialised, so it is ready before any code of the library runs.
constexpr UcxAcqProps kUnknownMode = MakeUnknownMode();

// The summary's mode with that id, or null.
const UcxAcqProps* FindMode(const UcxCameraTypeSummary* summary, int32_t modeId) {
    // A count outside 1 to UCX_MAX_ACQ_MODES is treated as no modes at all, which keeps the loop
    // inside AcqProps.
    if (!summary || summary->CountOfAMs < 1 || summary->CountOfAMs > UCX_MAX_ACQ_MODES) return nullptr;
    for (uint32_t i = 0; i < summary->CountOfAMs; ++i)
        if (summary->AcqProps[i].AcqModeId == modeId) return &summary->AcqProps[i];
    return nullptr;
}

} // namespace

const UcxAcqProps& UnknownModeRecord() { return kUnknownMode; }

void ClearTypeSummary(UcxCameraTypeSummary* summary) {
    if (!summary) return;
    *summary = UcxCameraTypeSummary{};
    summary->Version = UCX_TAG_100V;
    summary->Bytes = sizeof(UcxCameraTypeSummary);
    summary->type = -1;
    summary->subtype = -1;
    std::memcpy(summary->TypeName, kUnknownType, sizeof kUnknownType);
    for (UcxAcqProps& props : summary->AcqProps) props = kUnknownMode;
}

const UcxAcqProps* FindAcqProps(const UcxCameraTypeSummary* summary, int32_t modeId) {
    const UcxAcqProps* props = FindMode(summary, modeId);
    return props ? props : &kUnknownMode;
}

int32_t HasShadingModes(const UcxCameraTypeSummary* summary, int32_t modeId) {
    const UcxAcqProps* props = FindMode(summary, modeId);
    return (props && props->BlackShadingSupport && props->WhiteShadingSupport) ? 1 : 0;
}

} // namespace ucx
