/*
 * Answers questions about the current camera by reading the slot record and the camera list afresh
 * on each call, with no copy kept here. The id halves, the type summary and the id text are all
 * picked through Slot(), so they agree on one camera. The feature queries and the type name build
 * on Summary(), and the file tag is the id text with its tabs replaced.
 */
#include "hardware/parts/CameraFacts.h"

#include <cstring>

namespace {

// Feature words of the camera type summary.
enum SummaryFeature : int {
    kFeatureColor = 6,
    kFeatureSaturationControl = 7,
    kFeatureScanner = 9,
    kFeatureCooling = 14,
    kFeatureCameraGain = 20,
    kFeatureQvora = 27,
};

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, as an empty string is found at every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

int CCameraFacts::Slot() const {
    // A slot number outside the range falls back to slot 0, so the callers can index with the
    // result unchecked.
    return m_slots.m_nCamera >= 0 && m_slots.m_nCamera < kHardwareCameraSlots ? m_slots.m_nCamera : 0;
}

uint32_t CCameraFacts::GuidLow() const { return uint32_t(CameraList().guids[Slot()]); }
// The shift brings the upper 32 bits down: 0x0000000100000002 gives 1 here and 2 as the low half.
uint32_t CCameraFacts::GuidHigh() const { return uint32_t(CameraList().guids[Slot()] >> 32); }

const UcxCameraTypeSummary& CCameraFacts::Summary() const { return m_slots.m_summaries[size_t(Slot())]; }

bool CCameraFacts::SummaryFlag(size_t offset) const {
    uint32_t word = 0;
    if (offset + sizeof word > sizeof(UcxCameraTypeSummary)) return false;
    // Copied bytewise because the offset need not be a multiple of four.
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&Summary()) + offset, sizeof word);
    return word != 0;
}

bool CCameraFacts::Colour() const { return Summary().SupportedFeatures[kFeatureColor] != 0; }
bool CCameraFacts::SaturationControl() const { return Summary().SupportedFeatures[kFeatureSaturationControl] != 0; }
bool CCameraFacts::Scanner() const { return Summary().SupportedFeatures[kFeatureScanner] != 0; }
bool CCameraFacts::Cooling() const { return Summary().SupportedFeatures[kFeatureCooling] != 0; }
bool CCameraFacts::CameraGain() const { return Summary().SupportedFeatures[kFeatureCameraGain] != 0; }
bool CCameraFacts::Qvora() const { return Summary().SupportedFeatures[kFeatureQvora] != 0; }

int CCameraFacts::TypeName(std::string* text) const {
    const UcxCameraTypeSummary& s = Summary();
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // still read correctly. A null `text` is skipped.
    if (text) *text = std::string(s.TypeName, strnlen(s.TypeName, sizeof s.TypeName));
    return 2;
}

std::string CCameraFacts::Id() const {
    std::string type;
    TypeName(&type);
    return type + "\t" + m_slots.m_cameraIds[Slot()];
}

std::string CCameraFacts::FileTag() const { return ReplaceAll(Id(), "\t", " "); }
