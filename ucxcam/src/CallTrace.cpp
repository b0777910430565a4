/*
 * Turns trace indexes into names and writes the calls, results and records of the ucx exports as
 * text lines to the debugger output. The name table is built at compile time from the entry point
 * list, and a static check keeps the indexes apart. Each dump function breaks its record into
 * fields and sends them through TraceLine, which formats one line into a local buffer and hands it
 * on. The dump functions do not consult the trace switches; TraceInOn and TraceOutOn read those
 * from the UcxImpl instance. WriteAwbImage stands apart: it writes image planes to a file.
 */
#include "CallTrace.h"

#include "UcxImpl.h"
#include "base/DebugOutput.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace ucx {

namespace {

// The first index of the callbacks' trace names, at the end of the table.
constexpr int kFirstCallbackTrace = 124;

// Every entry point's name at its trace index, from the camera API's list;
// the callbacks' names at the end; "ucxUnknown" between.
constexpr std::array<const char*, kTraceNames> MakeTraceNames() {
    std::array<const char*, kTraceNames> names{};
    // Every slot gets a string first, so neither TraceName nor the comparison in TraceIndexOfName
    // can meet a null pointer at an index without an entry point.
    for (const char*& name : names) name = "ucxUnknown";
// The list's bare name is turned into text and joined to the prefix, so the entry Grab becomes
// "ucxGrab". An index outside the array would stop the build, because the table is a constant
// expression.
#define UCX_TRACE_NAME(Name, trace, R, P, unbound) names[trace] = "ucx" #Name;
    UCX_ENTRY_POINTS(UCX_TRACE_NAME) UCX_FULL_LIBRARY_ENTRY_POINTS(UCX_TRACE_NAME)
#undef UCX_TRACE_NAME
    names[kFirstCallbackTrace] = "ucxOptExposureCtrlCB";
    // With the first callback at 124, the four names fill slots 124 to 127, the last of the 128. A
    // fifth name needs a larger kTraceNames or a lower first index.
    names[kFirstCallbackTrace + 1] = "ucxAwbTestOutput";
    names[kFirstCallbackTrace + 2] = "ucxAwbCB";
    names[kFirstCallbackTrace + 3] = "ucxCompletionProc";
    return names;
}

// Each entry point has a trace index of its own, below the callbacks'.
constexpr bool TraceIndicesAreDistinct() {
    bool seen[kTraceNames] = {};
#define UCX_TRACE_SLOT(Name, trace, R, P, unbound) trace,
    const int indices[] = {UCX_ENTRY_POINTS(UCX_TRACE_SLOT) UCX_FULL_LIBRARY_ENTRY_POINTS(UCX_TRACE_SLOT)};
#undef UCX_TRACE_SLOT
    for (int index : indices) {
        // The range test must come before seen[index], which would otherwise be read outside the
        // array. Indexes from 124 on are refused because MakeTraceNames writes the callback names
        // there last and would overwrite an entry point's name.
        if (index < 0 || index >= kFirstCallbackTrace || seen[index]) return false;
        seen[index] = true;
    }
    return true;
}
// Two entries with one index would leave the later name in the table for both, and a switch set
// for one would act on the other.
static_assert(TraceIndicesAreDistinct(), "every entry point has a trace index of its own");

// Being constexpr, the table exists before any constructor runs, so names can be looked up during
// static initialisation too.
constexpr std::array<const char*, kTraceNames> kNames = MakeTraceNames();

// Gives a pointer the type that the %lX conversions expect. The eight digits in those formats are
// a minimum width: a longer address prints in full as far as unsigned long can hold it.
unsigned long P(const void* p) { return (unsigned long)(uintptr_t)p; }

// The order must follow the indexes of SupportedFeatures, since TraceTypeSummary uses one counter
// for both arrays. There are 29 names here; a larger UCX_FEATURE_COUNT without new names would
// leave null pointers at the end.
const char* const kFeatureNames[UCX_FEATURE_COUNT] = {
    "ucxFeatColorInterpolation", "ucxFeatColorMatrixOperation", "ucxFeatGrayBalance", "ucxFeatBlackShading",
    "ucxFeatWhiteShading", "ucxFeatGammaProcessing", "ucxFeatColorCalibration", "ucxFeatSaturationControl",
    "ucxFeatMicroScanning", "ucxFeatScannerCalibration", "ucxFeatEqualizer", "ucxFeatBrightnessControl",
    "ucxFeatBrightnessOptimization", "ucxFeatFocusMeasuring", "ucxFeatCooling", "ucxFeatTemperatureMeasuring",
    "ucxFeatHumidityMeasuring", "ucxFeatInputTrigger", "ucxFeatOutputTrigger", "ucxFeatMultiCCDFrequency",
    "ucxFeatHardwareGainControl", "ucxFeatDibCreation", "ucxFeatHighExposureResolution",
    "ucxFeatOverlappingReadout", "ucxFeatAutoGrayBalance", "ucxFeatSmearCorrection", "ucxFeatNoiseCorrection",
    "ucxFeatQvoraProcessing", "ucxFeatScanSharpFilter",
};

// Shared by types 0 and 1 and indexed by the mode id. The table in ModeName gives type 0 a count
// of 9, so the last three names, from id 9 on, are found for type 1 alone.
const char* const kModes01[] = {"ucxShot_Raw", "ucxShot1F_highspeed1", "ucxShot1F_highspeed2",
                                "ucxShot2F_lowqualitycol", "ucxShot2F_highqualitycol", "ucxShot2F_bin2col",
                                "ucxShot2F_bin3col", "ucxShot2F_bin4col", "ucxShot2F_bin5col",
                                "ucxShot1F_spec1", "ucxShot1F_spec2", "ucxShot1F_specraw"};
// From here on the number in a table's name is the type that uses it. The empty strings at 1 to 4
// hold the places of ids without a name, so that id 5 still finds its own entry.
const char* const kModes2[] = {"ucxShot_Raw", "", "", "", "", "ucxr26_Shot_bin3col", "ucxr26_Shot_bin5col",
                               "ucxr26_4Shot_col", "ucxr26_9Shot_col", "ucxr26_16Shot_col", "ucxr26_36Shot_col",
                               "ucxr26_9Shot_colhalf"};
const char* const kModes3[] = {"ucxShot_Raw", "ucxn26_Shot_bwhighres", "ucxn26_Shot_bwlowres",
                               "ucxn26_Shot_highspeed1", "ucxn26_Shot_highspeed2", "ucxn26_Shot_bin2bw",
                               "ucxn26_Shot_bin3bw", "ucxn26_Shot_bin4bw", "ucxn26_Shot_bin5bw", "ucxn26_4Shot_bw",
                               "ucxn26_9Shot_bw", "ucxn26_Shot_bin6bw", "ucxn26_Shot_bin7bw", "ucxn26_Shot_bin8bw",
                               "ucxn26_Shot_bin9bw", "ucxn26_Shot_bin10bw"};
const char* const kModes4[] = {"ucxShot_Raw", "ucxrx4_std", "ucxrx4_bin2col", "ucxrx4_bin3col"};
const char* const kModes5[] = {"ucxShot_Raw", "ucxR1_rawshutter", "ucxR1_colstd", "ucxR1_colshutter",
                               "ucxR1_colhighspeed1", "ucxR1_colhighspeed2", "ucxR1_colhfrm1", "ucxR1_colhfrm2",
                               "ucxR1_colhfrm3"};
const char* const kModes6[] = {"ucxRJusb_raw", "ucxRJusb_std", "ucxRJusb_sxga", "ucxRJusb_xga", "ucxRJusb_svga",
                               "ucxRJusb_vga", "ucxRJusb_bin2col", "ucxRJusb_bin4col", "ucxRJusb_bin8col"};
const char* const kModes7[] = {"ucxRJusb_raw", "ucxNJusb_std", "ucxNJusb_sxga", "ucxNJusb_xga", "ucxNJusb_svga",
                               "ucxNJusb_vga", "ucxNJusb_bin2bw", "ucxNJusb_bin4bw", "ucxNJusb_bin8bw"};
const char* const kModes8[] = {"ucxRX8Rusb_raw", "ucxRX8Rusb_std", "ucxRRX8usb_qxga", "ucxRRX8usb_uxga",
                               "ucxRRX8usb_sxga", "ucxRRX8usb_xga", "ucxRRX8usb_svga", "ucxRRX8usb_vga",
                               "ucxRRX8usb_bin2col", "ucxRRX8usb_bin4col"};
const char* const kModes9[] = {"ucxNRX8usb_raw", "ucxNRX8usb_std", "ucxNRX8usb_qxga", "ucxNRX8usb_uxga",
                               "ucxNRX8usb_sxga", "ucxNRX8usb_xga", "ucxNRX8usb_svga", "ucxNRX8usb_vga",
                               "ucxNRX8usb_bin2b", "ucxNRX8usb_bin4bw"};
const char* const kModes10[] = {"ucxRX4usb_raw", "ucxRX4usb_std", "ucxRX4usb_uxga", "ucxRX4usb_sxga",
                                "ucxRX4usb_xga", "ucxRX4usb_svga", "ucxRX4usb_vga", "ucxRX4usb_bin2col",
                                "ucxRX4usb_bin3col"};
const char* const kModes11[] = {"ucxRRX2usb_raw", "ucxRRX2usb_std", "ucxRRX2usb_xga", "ucxRRX2usb_svga",
                                "ucxRRX2usb_vga"};
const char* const kModes12[] = {"ucxNRX2usb_raw", "ucxNRX2usb_std", "ucxNRX2usb_xga", "ucxNRX2usb_svga",
                                "ucxNRX2usb_vga"};
const char* const kModes13[] = {"ucxRWusb_raw", "ucxRWusb_std", "ucxRWusb_vga"};
const char* const kModes14[] = {"ucxNWusb_raw", "ucxNWusb_std", "ucxNWusb_vga"};

// The enumerator name of a mode of a type; empty when there is none.
const char* ModeName(int32_t type, int32_t id) {
    struct Table {
        const char* const* names;
        int count;
    };
// Pairs an array with its element count. It works on the array itself, not on a pointer to it.
// Type 0 is written out by hand below because its count is shorter than its array.
#define UCX_T(a) {a, int(sizeof a / sizeof a[0])}
    const Table tables[15] = {{kModes01, 9}, UCX_T(kModes01), UCX_T(kModes2), UCX_T(kModes3), UCX_T(kModes4),
                              UCX_T(kModes5), UCX_T(kModes6), UCX_T(kModes7), UCX_T(kModes8), UCX_T(kModes9),
                              UCX_T(kModes10), UCX_T(kModes11), UCX_T(kModes12), UCX_T(kModes13), UCX_T(kModes14)};
#undef UCX_T
    // The type is tested before tables[type] is read for the count, so the order of these
    // conditions matters. Unknown types and ids give an empty string, which the caller can print
    // directly.
    if (type < 0 || type > 14 || id < 0 || id >= tables[type].count) return "";
    return tables[type].names[id];
}

// The text brings its own colon and line end, so a format that takes it ends in %s without a
// newline, as in "FixRes : YES".
const char* YesNo(uint32_t v) { return v ? ": YES\n" : ": NO\n"; }

void TraceAcqProps(int32_t type, const UcxAcqProps& m) {
    TraceLine("AcqModeId=%d (%s)\n", m.AcqModeId, ModeName(type, m.AcqModeId));
    // The precision limits the read to the array's size, so a name that fills the whole field
    // without a terminator does not run on into the next member.
    TraceLine("AcqModeName=%.*s\n", int(sizeof m.AcqModeName), m.AcqModeName);
    TraceLine("CCDReadOutType=%u\n", m.CCDReadOutType);
    TraceLine("ShotType=%u\n", m.ShotType);
    TraceLine("DimX=%u\n", m.DimX);
    TraceLine("DimY=%u\n", m.DimY);
    TraceLine("BytesPerColor=%u\n", m.BytesPerColor);
    TraceLine("Channels=%u\n", m.Channels);
    TraceLine("BitDepth=%u\n", m.BitDepth);
    TraceLine("posLSB=%u\n", m.posLSB);
    TraceLine("posHSB=%u\n", m.posHSB);
    TraceLine("BlackShadingSupport %s", YesNo(m.BlackShadingSupport));
    TraceLine("WhiteShadingSupport %s", YesNo(m.WhiteShadingSupport));
    TraceLine("BinningFactor=%u\n", m.BinningFactor);
    TraceLine("FixRes %s", YesNo(uint32_t(m.FixRes.active)));
    if (m.FixRes.active) {
        TraceLine("left=%u\n", unsigned(m.FixRes.left));
        TraceLine("top=%u\n", unsigned(m.FixRes.top));
        TraceLine("width=%u\n", unsigned(m.FixRes.width));
        TraceLine("height=%u\n", unsigned(m.FixRes.height));
        TraceLine("skip=%u\n", unsigned(m.FixRes.skip));
    }
    // The option bytes: counts are taken as given but never read beyond the
    // 20 bytes of the block.
    const auto* o = reinterpret_cast<const uint8_t*>(&m.AcqOptions);
    const int size = int(sizeof m.AcqOptions);
    TraceLine("AcqOptions: Version=%c%c\n", o[0], o[1]);
    // Prints the count byte at countAt and then the bytes behind it, stopping at the end of the
    // block. With countAt 16 the items are bytes 17 to 19, so a count of 200 prints three lines.
    // The raw count is returned, not the number of lines printed.
    auto list = [&](const char* countLine, const char* itemLine, int countAt) {
        const int count = o[countAt];
        TraceLine(countLine, count);
        for (int i = 0; i < count && countAt + 1 + i < size; ++i) TraceLine(itemLine, i, o[countAt + 1 + i]);
        return count;
    };
    list("tCount=%d\n", "ccdTrans[%d]=%d\n", 2);
    const int m9 = list("mCount=%d\n", "colMatrix[%d]=%d\n", 9);
    // A '#' directly behind the last matrix entry is shown as one more item: with a count of 3 it
    // is looked for at byte 13. The bound is needed because m9 is the raw count and can be as high
    // as 255.
    if (10 + m9 < size && o[10 + m9] == '#') TraceLine("colMatrix[%d]=%c\n", m9, '#');
    list("iCount=%d\n", "colInterpol[%d]=%d\n", 16);
    TraceEnd();
}

} // namespace

const char* TraceName(int index) { return index >= 0 && index < kTraceNames ? kNames[index] : "ucxUnknown"; }

// Searches from index 0 upwards, so the lowest match wins: "UCXGRAB" finds the index of ucxGrab.
// Since unused slots hold "ucxUnknown", asking for that name gives the first unused slot, if there
// is one, and not -1.
int TraceIndexOfName(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kTraceNames; ++i)
        if (strncasecmp(kNames[i], name, 128) == 0) return i;
    return -1;
}

bool TraceInOn(int index) { return UcxImpl::Instance().Trace().TraceIn(index); }
bool TraceOutOn(int index) { return UcxImpl::Instance().Trace().TraceOut(index); }

void TraceLine(const char* format, ...) {
    // At most 127 characters and the terminator fit. vsnprintf cuts a longer line and returns the
    // full length, which is not treated as an error here; such a line loses its end, including the
    // newline.
    char line[128];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;   // a line that cannot be written is lost
    // Whatever the output throws ends here, so that tracing cannot change the outcome of the call
    // being traced.
    try {
        pfbase::OutputDebugString(line);
    } catch (...) {
    }
}

void TraceGuid(uint64_t guid) { TraceLine("camGUID=%016llX\n---\n", (unsigned long long)guid); }
void TraceEnd() { TraceLine("--------------------------------\n"); }
// The id is padded to sixteen digits: index kTraceOfGrab, id 0x12 and result 0 give
// "ucxGrab(0000000000000012) : 0".
void TraceResult(int index, uint64_t guid, int32_t result) {
    TraceLine("%s(%016llX) : %d\n", TraceName(index), (unsigned long long)guid, result);
}
void TraceResultNoGuid(int index, long result) { TraceLine("%s(): %ld\n", TraceName(index), result); }

// The value line is itself used as a format, so it must hold exactly one conversion, and that for
// a long; the compiler cannot check it here. The head goes through %s, so a percent sign in it is
// plain text.
void TraceConvArgs(const char* head, uint64_t guid, const char* valueLine, long value, int32_t am, int32_t speed) {
    TraceLine("%s", head);
    TraceGuid(guid);
    TraceLine(valueLine, value);
    TraceLine("am=%d\n", am);
    TraceLine("speed=%ld\n", (long)speed);
}

// A null record is allowed: the address line and the separator are still written, which shows in
// the trace that the caller passed null.
void TraceAcquisParams(const UcxAcquisParams* p) {
    TraceLine("pPars=%08lX\n", P(p));
    if (p) {
        TraceLine("Version=%08lX\n", (unsigned long)p->Version);
        TraceLine("Bytes=%lu\n", (unsigned long)p->Bytes);
        TraceLine("runas=%d\n", p->runas);
        TraceLine("mode=%d\n", p->mode);
        TraceLine("rcsensorBounds=(%d,%d,%d,%d)\n", p->rcsensorBounds[0], p->rcsensorBounds[1],
                  p->rcsensorBounds[2], p->rcsensorBounds[3]);
        TraceLine("buseblackref=%d\n", p->buseblackref);
        TraceLine("busewhiteref=%d\n", p->busewhiteref);
        TraceLine("bwhitebalance=%d\n", p->bwhitebalance);
        TraceLine("correctColors=%d\n", p->correctColors);
        TraceLine("ciCode=%d\n", p->ciCode);
        TraceLine("ccdtransferCode=%d\n", p->ccdtransferCode);
        TraceLine("notifymask=%lu\n", (unsigned long)p->notifymask);
        TraceLine("stdTicks=%lu\n", (unsigned long)p->stdTicks);
        TraceLine("addTicks=%lu\n", (unsigned long)p->addTicks);
        TraceLine("complProc=%08lX\n", P(reinterpret_cast<const void*>(p->complProc)));
        TraceLine("completionUser=%lu (%08lX)\n", (unsigned long)p->completionUser, (unsigned long)p->completionUser);
        TraceLine("progressProc=%08lX\n", P(reinterpret_cast<const void*>(p->progressProc)));
        TraceLine("progressUser=%lu (%08lX)\n", (unsigned long)p->progressUser, (unsigned long)p->progressUser);
        TraceLine("frequencyCode=%lu", (unsigned long)p->frequencyCode);
    }
    TraceLine("---\n");
}

void TraceImage(const UcxImage* p) {
    TraceLine("pImg    = %08lX\n", P(p));
    if (p) {
        TraceLine("Version = %08lX\n", (unsigned long)p->Version);
        TraceLine("Bytes=%lu\n", (unsigned long)p->Bytes);
        TraceLine("dimX=%d\n", p->dimX);
        TraceLine("dimY=%d\n", p->dimY);
        // The planes are printed as addresses and no pixel is read, so a record can be dumped
        // before its planes have been filled.
        TraceLine("pBw   = %08lX\n", P(p->pBw));
        TraceLine("pRed  = %08lX\n", P(p->pRed));
        TraceLine("pGreen= %08lX\n", P(p->pGreen));
        TraceLine("pBlue = %08lX\n", P(p->pBlue));
        TraceLine("stdTicks=%lu\n", (unsigned long)p->stdTicks);
        if (p->channels == UCX_CHANNELS_DIB)
            TraceLine("channels=%d ( %s )\n", p->channels, " DIB");
        else
            TraceLine("channels=%d\n", p->channels);
        TraceLine("bitmask=%8.8X\n", p->bitmask);
        TraceLine("addTicks=%lu\n", (unsigned long)p->addTicks);
        TraceLine("channelBytes=%lu\n", (unsigned long)p->channelBytes);
        TraceLine("posX=%d\n", p->posX);
        TraceLine("posY=%d\n", p->posY);
        TraceLine("bytesperPixel=%lu\n", (unsigned long)p->bytesperPixel);
        TraceLine("orientation=%lu\n", (unsigned long)p->orientation);
        TraceLine("exposuretime=%lu\n", (unsigned long)p->exposuretime);
        TraceLine("colorMask=%d\n", p->colorMask);
        TraceLine("timestamp=%llu\n", (unsigned long long)p->timestamp);
        for (int i = 0; i < 11; ++i) TraceLine("reserved[%d]=%u\n", i, p->reserved[i]);
    }
    TraceLine("---\n");
}

void TraceImageInfo(const UcxImageInfo* p) {
    TraceLine("pImgInfo=%08lX\n", P(p));
    if (p) {
        TraceLine("DimX=%u\n", p->DimX);
        TraceLine("DimY=%u\n", p->DimY);
        TraceLine("BitDeepth=%u\n", p->BitDeepth);
        TraceLine("PlaneBytes=%u\n", p->PlaneBytes);
        TraceLine("Channels=%u\n", p->Channels);
    }
    TraceLine("---\n");
}

void TraceScannerPositions(const UcxScannerPositions* p) {
    if (p) {
        TraceLine("flag4=%u\n", p->flag4);
        for (int i = 0; i < 4; ++i) TraceLine("pos4[%d]: x=%d, y=%d\n", i, p->pos4[i].x, p->pos4[i].y);
        TraceLine("flag9=%u\n", p->flag9);
        for (int i = 0; i < 9; ++i) TraceLine("pos9[%d]: x=%d, y=%d\n", i, p->pos9[i].x, p->pos9[i].y);
        TraceLine("flag16=%u\n", p->flag16);
        for (int i = 0; i < 16; ++i) TraceLine("pos16[%d]: x=%d, y=%d\n", i, p->pos16[i].x, p->pos16[i].y);
        TraceLine("flag36=%u\n", p->flag36);
        for (int i = 0; i < 36; ++i) TraceLine("pos39[%d]: x=%d, y=%d\n", i, p->pos36[i].x, p->pos36[i].y);
    }
    TraceEnd();
}

void TraceTypeSummary(const UcxCameraTypeSummary* p) {
    if (p) {
        TraceLine("Version=%ld (%08lX)\n", (long)p->Version, (unsigned long)p->Version);
        TraceLine("Bytes=%ld\n", (long)p->Bytes);
        TraceLine("type=%d\n", p->type);
        TraceLine("subtype=%d\n", p->subtype);
        TraceLine("TypeName=%.*s\n", int(sizeof p->TypeName), p->TypeName);
        TraceLine("GuidMask=%016llX\n", (unsigned long long)p->GuidMask);
        TraceLine("CompanyPattern=%016llX\n", (unsigned long long)p->CompanyPattern);
        TraceLine("TypePattern=%016llX\n", (unsigned long long)p->TypePattern);
        TraceLine("GuidPattern=%016llX\n", (unsigned long long)p->GuidPattern);
        TraceLine("ColorCode=%u\n", p->ColorCode);
        TraceLine("SensorX=%u\n", p->SensorX);
        TraceLine("SensorY=%u\n", p->SensorY);
        TraceLine("PixelSizeX=%5.2f\n", p->PixelSizeX);
        TraceLine("PixelSizeY=%5.2f\n", p->PixelSizeY);
        TraceLine("BitDepth=%u\n", p->BitDepth);
        static const char* const kMasks[] = {" (ucxBlackWhite)\n", " (ucxMaskGRBG)\n", " (ucxMaskRGGB)\n",
                                             " (ucxMaskGBRG)\n", " (ucxMaskBGGR)\n"};
        // The line is left open here and finished by the next call, which adds the name of the
        // mask or, for a value outside 0 to 4, just the line end.
        TraceLine("ColorMask=%d", p->ColorMask);
        TraceLine("%s", p->ColorMask >= 0 && p->ColorMask <= 4 ? kMasks[p->ColorMask] : "\n");
        TraceLine("CountOfCCDOFs=%u\n", p->CountOfCCDOFs);
        TraceLine("MaxExposureTicks[0]=%u\n", p->MaxExposureTicks[0]);
        TraceLine("MaxExposureTicks[1]=%u\n", p->MaxExposureTicks[1]);
        TraceLine("MaxExposureTime[0]=%u\n", p->MaxExposureTime[0]);
        TraceLine("MaxExposureTime[1]=%u\n", p->MaxExposureTime[1]);
        TraceLine("CountOfAMs= %u\n", p->CountOfAMs);
        // Mode records are written for types 0 to 14, the range that ModeName has tables for. For
        // other types the count above is printed without the records.
        if (p->type >= 0 && p->type <= 14) {
            // The line above shows the count as given; the loop uses it cut to the array's size,
            // so a wrong count in the record cannot lead past AcqProps.
            const uint32_t count = p->CountOfAMs < uint32_t(UCX_MAX_ACQ_MODES) ? p->CountOfAMs : UCX_MAX_ACQ_MODES;
            for (uint32_t i = 0; i < count; ++i) {
                TraceLine("AcqProps[%d]:--------------------\n", int(i));
                TraceAcqProps(p->type, p->AcqProps[i]);
            }
        }
        for (int f = 0; f < UCX_FEATURE_COUNT; ++f)
            TraceLine("SupportedFeatures[%s]%s", kFeatureNames[f], YesNo(p->SupportedFeatures[f]));
        TraceLine("GainRange[0]=%5.2f\n", p->GainRange[0]);
        TraceLine("GainRange[1]=%5.2f\n", p->GainRange[1]);
    }
    TraceEnd();
}

// The planes must be packed, with each row exactly width times bytesPerSample bytes and no
// padding. An existing file at the path is overwritten.
int WriteAwbImage(const char* path, const void* red, const void* green, const void* blue, uint32_t width,
                  uint32_t height, uint32_t bytesPerSample, uint32_t exposure, uint32_t orientation,
                  uint32_t bitmask) {
    if (!path || !*path) return 1;
    FILE* f = std::fopen(path, "wb");
    if (!f) return 2;
    uint8_t header[32] = {};
    // Stores the low 16 bits of a value, low byte first. A 32-bit value therefore takes two calls:
    // an exposure of 70000 (0x11170) puts 0x1170 in word 10 and 1 in word 11.
    auto put = [&](int word, uint32_t v) {
        header[2 * word] = uint8_t(v);
        header[2 * word + 1] = uint8_t(v >> 8);
    };
    put(0, width);
    put(1, height);
    // The bytes of one pixel over the three planes: 3 for one byte per sample, 6 for two.
    put(2, 3 * bytesPerSample);
    put(3, 1);
    put(10, exposure & 0xFFFF);
    put(11, exposure >> 16);
    put(12, orientation & 0xFFFF);
    put(13, orientation >> 16);
    put(14, bitmask & 0xFFFF);
    put(15, bitmask >> 16);
    std::fwrite(header, 1, sizeof header, f);
    // Computed as size_t, so that the offset y * row below is not limited to 32 bits where size_t
    // is wider.
    const size_t row = size_t(width) * bytesPerSample;
    const void* planes[3] = {blue, green, red};
    for (uint32_t y = 0; y < height; ++y)
        for (const void* plane : planes)
            if (plane) std::fwrite(static_cast<const uint8_t*>(plane) + y * row, 1, row, f);
    // fclose writes out what is still buffered, so a disk that fills up at the very end shows here
    // as 3.
    return std::fclose(f) == 0 ? 0 : 3;
}

} // namespace ucx
