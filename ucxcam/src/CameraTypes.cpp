/*
 * Turns a camera id into a type number, and a type number into a record of traits. IsBrandCamera
 * and ClassifyCamera do the first step from bit fields of the two id halves; TraitsOf does the
 * second by indexing kTraits, which is built at compile time. The constexpr builders are layered:
 * a general one fills what a group shares and a narrower one then overwrites or adds fields, so
 * the last assignment wins. The remaining functions are questions put to that record.
 */
#include "CameraTypes.h"

#include <initializer_list>

namespace ucx {

// The low 16 bits of guidLo are free: 0x72B4D300 with 0x0001ABCD gives 19, with 0x0002ABCD it
// gives 20.
int32_t IsBrandCamera(uint32_t guidLo, uint32_t guidHi) {
    return (guidHi == kBrandGuidHigh && (guidLo >> 16) == 1) ? kTypeVXC410 : kTypeUnknown;
}

int32_t ClassifyCamera(uint32_t guidLo, uint32_t guidHi) {
    // Joins the low byte of guidHi and the top 16 bits of guidLo. For guidHi 0x52E7A900 and guidLo
    // 0x00181234 the model is 0x18, an R26plus; a guidHi of 0x52E7A9F0 makes it 0xF00018, which no
    // case matches.
    const uint32_t model = ((guidHi & 0xFFu) << 16) | (guidLo >> 16);
    if ((guidHi >> 8) == kMakerCompanyId) {
        switch (model) {
        case 0x14: return kTypeR4plus;
        case 0x15: return kTypeR8plus;
        case 0x18: return kTypeR26plus;
        case 0x17: return kTypeNJ;
        case 0x29: return kTypeRX4;
        case 0x2C: return kTypeR1;
        case 0x10:
        case 0x31: return kTypeGorvane22R;
        case 0x30: return kTypeGorvane22N;
        default: return kTypeUnknown;
        }
    }
    if ((guidHi >> 8) == kBrandCompanyId) return model == 1 ? kTypeVXC410 : kTypeUnknown;
    // Here the high half is itself the type number and the low half is ignored. Values this small
    // have no company id, so the checks above cannot catch them.
    if (guidHi >= 6 && guidHi <= 19) return int32_t(guidHi);
    return kTypeUnknown;
}

namespace {

// A 1394 camera the camera API opens.
constexpr CameraTypeTraits Opening(const char* code, uint32_t maxTicks0, uint32_t maxTicks1) {
    CameraTypeTraits t;
    t.awbCode = code;
    // RX4, R1 and the Gorvane types keep this 0.5; the other builders based on Opening overwrite
    // it.
    t.exposureTickOffset = 0.5;
    t.known = true;
    t.opens = true;
    t.openMaxTicks[0] = maxTicks0;
    t.openMaxTicks[1] = maxTicks1;
    return t;
}

constexpr CameraTypeTraits OldSensor(const char* code, ExposureUnit exposure) {
    CameraTypeTraits t = Opening(code, 0xFFFFF, 0xFFFFF);
    t.exposure = exposure;
    t.modeOffset = 0;
    t.defaultMode = 3;
    t.oldSensor = true;
    return t;
}

constexpr CameraTypeTraits R4plus() {
    CameraTypeTraits t = OldSensor("R4", ExposureUnit::kTick2288);
    t.readOut = ReadOutChoice::kNormalOnly;
    t.vgaModeCode = 257;
    t.exposureTickOffset = 1.46;
    return t;
}

constexpr CameraTypeTraits R8plus() {
    CameraTypeTraits t = OldSensor("R8", ExposureUnit::kTick2894);
    t.fineGainMax = 1023;
    t.exposureTickOffset = 0.6;
    t.multiFrequency = true;
    return t;
}

// The 1360 x 1024 family: R26plus, NJ and the brand's VXC410.
constexpr CameraTypeTraits Tt1394(const char* code, FineSensor fine, int32_t modeOffset) {
    CameraTypeTraits t = Opening(code, 0x3FFFFF, 0x3FFFFF);
    t.exposure = ExposureUnit::kTick1791;
    t.fineSensor = fine;
    t.modeOffset = modeOffset;
    t.runKinds = true;
    t.coolerControl = true;
    t.gainQuery = true;
    t.featureRows = FeatureRows::kSingle;
    t.blackRefExpectedMs = 10000;
    t.checksVariant = true;
    t.exposureTickOffset = 0.7773;
    t.multiFrequency = true;
    return t;
}

constexpr CameraTypeTraits R26plus() {
    CameraTypeTraits t = Tt1394("R26", FineSensor::kWithIdBit15, 27);
    t.unityShadingBinned = true;
    // The R26plus and the RJscan; the RJ and RJcool have no scanner.
    t.sensorShiftSubtypes = 1u << 0 | 1u << 3;
    return t;
}

constexpr CameraTypeTraits NJ() {
    CameraTypeTraits t = Tt1394("NJ", FineSensor::kWithIdBit15, 12);
    t.monochromeSensor = true;
    t.sensorShiftSubtypes = 1u << 0;   // the NJscan
    return t;
}

constexpr CameraTypeTraits VXC410() {
    // With kAlways, HasFineSensor does not look at id bit 15 for this type, unlike the R26plus and
    // NJ.
    CameraTypeTraits t = Tt1394("VXC410", FineSensor::kAlways, 27);
    t.unityShadingBinned = true;
    t.sensorShiftSubtypes = 1u << 0;   // its only subtype
    return t;
}

constexpr CameraTypeTraits RX4() {
    CameraTypeTraits t = Opening("RX4", 0xFFFFFF, 0xFFFFFF);
    t.exposure = ExposureUnit::kLinePeriod;
    t.readOut = ReadOutChoice::kAlternativeOnly;
    t.modeOffset = 38;
    t.gain = GainPath::kFactorWord;
    t.quadrupleOrder = QuadrupleOrder::kGrbg;
    t.blackRefMicroSeconds = 3000;
    t.blackRefExpectedMs = 3000;
    return t;
}

// Each mode must be 0 to 31 to fit the word; the R1 list 0, 2, 4, 5, 6, 7, 8 gives 0x1F5.
constexpr uint32_t Bits(std::initializer_list<int> modes) {
    uint32_t bits = 0;
    for (int mode : modes) bits |= 1u << mode;
    return bits;
}

constexpr CameraTypeTraits R1() {
    // The sensor's largest ticks without the low half the table of the
    // conversions carries.
    CameraTypeTraits t = Opening("R1", 0xFA000000u, 0xFA000000u);
    t.exposure = ExposureUnit::kLineGrid;
    t.modeOffset = 41;
    t.defaultMode = 2;
    t.liveModes = Bits({0, 2, 4, 5, 6, 7, 8});
    t.sensorWords = true;
    t.phaseSensor = true;
    t.featureRows = FeatureRows::kSingle;
    t.gain = GainPath::kPerChannel;
    t.quadrupleOrder = QuadrupleOrder::kGbrg;
    t.blackRefMicroSeconds = 5000;
    t.blackRefExpectedMs = 25000;
    return t;
}

constexpr CameraTypeTraits Usb(const char* code) {
    // The defaults leave known and opens false, so IsKnownType answers 0 for these types although
    // ClassifyCamera recognises them.
    CameraTypeTraits t;
    t.awbCode = code;
    return t;
}

constexpr CameraTypeTraits Velotra(const char* code) {
    CameraTypeTraits t = Usb(code);
    t.powerWord = true;
    return t;
}

constexpr CameraTypeTraits Gorvane(const char* code, int32_t modeOffset) {
    // The two read-outs have different limits here, 12400506 and 16777215 ticks; the other opening
    // types use one limit for both.
    CameraTypeTraits t = Opening(code, 12400506, 0xFFFFFF);
    t.exposure = ExposureUnit::kSensorLines;
    t.modeOffset = modeOffset;
    t.fixedResolution = true;
    t.refinedByCode = true;
    t.featureRows = FeatureRows::kByTrigger;
    t.blackRefMicroSeconds = 1000000;
    t.multiFrequency = true;
    return t;
}

constexpr CameraTypeTraits Gorvane22R() {
    CameraTypeTraits t = Gorvane("G22R", 49);
    t.quadrupleOrder = QuadrupleOrder::kGrbg;
    t.moduleSteps = ModuleSteps::kColour;
    return t;
}

constexpr CameraTypeTraits Gorvane22N() {
    CameraTypeTraits t = Gorvane("G22N", 54);
    t.forcedMonochrome = true;
    t.moduleSteps = ModuleSteps::kMonochrome;
    return t;
}

constexpr CameraTypeTraits Unknown() {
    CameraTypeTraits t;
    t.exposureTickOffset = 1.42529;
    return t;
}

// The position is the type number, so the order must follow CameraType: R4plus is at 0, R1 at 5,
// Unknown at 20. Leaving an entry out would still compile, but it would shift those after it and
// give the last place the struct's plain defaults.
constexpr CameraTypeTraits kTraits[kTypeUnknown + 1] = {
    R4plus(),       R8plus(),       R26plus(),      NJ(),           RX4(),
    R1(),           Usb("RJU"),     Usb("NJU"),     Usb("RX8r"),    Usb("RX8n"),
    Usb("RX4U"),    Usb("RX2r"),    Usb("RX2n"),    Usb("RWU"),     Usb("NWU"),
    Velotra("VC4"), Velotra("VC8"), Gorvane22R(),   Gorvane22N(),   VXC410(),
    Unknown(),
};

} // namespace

const CameraTypeTraits& TraitsOf(int32_t type) {
    // Negative numbers and anything from 20 up, such as -1 and 99, read the record of type 20. The
    // table is static, so the reference stays valid for the whole run.
    return type >= 0 && type < kTypeUnknown ? kTraits[type] : kTraits[kTypeUnknown];
}

int32_t IsKnownType(int32_t type) { return TraitsOf(type).known ? 1 : 0; }

bool HasFineSensor(int32_t type, uint32_t guidLo) {
    switch (TraitsOf(type).fineSensor) {
    case FineSensor::kAlways: return true;
    // For an R26plus, guidLo 0x00188000 gives true and 0x00180000 gives false.
    case FineSensor::kWithIdBit15: return (guidLo & 0x8000u) != 0;
    case FineSensor::kNever: break;
    }
    return false;
}

int32_t ReadOutIndex(int32_t type, int32_t transferCode) {
    switch (TraitsOf(type).readOut) {
    case ReadOutChoice::kNormalOnly: return 0;
    case ReadOutChoice::kAlternativeOnly: return 1;
    case ReadOutChoice::kByTransferCode: break;
    }
    // Any non-zero code becomes 1, so the result stays within a two-element array.
    return transferCode != 0 ? 1 : 0;
}

} // namespace ucx
