/*
 * Decides whether a frame is to be dumped, builds its file name and writes a copy of it as an
 * image file. The configured file name serves twice: the digits at its end give the number that
 * frame counters are measured from, and the rest gives the base name and extension. Both dump
 * methods check the settings first, then copy the samples into a buffer of their own and write
 * from there, so the caller's image is only read.
 */
#include "image/TestImageDump.h"

#include "image/BiaFile.h"
#include "image/ImageRecord.h"

#include <climits>
#include <cstring>

namespace devcore {

namespace {

// A fixed-size text field of a record, up to its first zero byte.
std::string FieldText(const char* field, std::size_t size) {
    // The bounded length lets a field be filled to its last byte without a closing zero.
    return std::string(field, strnlen(field, size));
}

// Position of the extension's dot, or npos when the last path component has none.
std::size_t ExtensionDot(const std::string& name) {
    std::size_t dot = name.rfind('.');
    std::size_t sep = name.find_last_of("\\/");
    // A dot before the last separator belongs to a folder: "run.1\frame" has no extension.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string::npos;
    return dot;
}

// The name without its extension and the start of the digits that end it.
void SplitTrailingDigits(const std::string& fileName, std::string& stem, std::size_t& digitsAt) {
    // For "frame0012.bia" the stem is "frame0012" and digitsAt is 5. Without trailing digits
    // digitsAt equals the stem's length.
    std::size_t dot = ExtensionDot(fileName);
    stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    digitsAt = stem.size();
    while (digitsAt > 0 && stem[digitsAt - 1] >= '0' && stem[digitsAt - 1] <= '9') --digitsAt;
}

// Matches single flags only; a combination of flags has no tag, and DumpFrame then returns 0.
const char* TagOf(int flag) {
    switch (flag) {
    case kDumpRaw: return "raw";
    case kDumpLli: return "lli";
    case kDumpBlc: return "blc";
    case kDumpResult: return "res";
    default: return nullptr;
    }
}

} // namespace

int ParseTrailingNumber(const std::string& fileName) {
    std::string stem;
    std::size_t at = 0;
    SplitTrailingDigits(fileName, stem, at);
    long long value = 0;
    for (std::size_t i = at; i < stem.size(); ++i) {
        value = value * 10 + (stem[i] - '0');
        // Checking after each digit keeps value far inside long long, however many digits the name
        // has.
        if (value > INT_MAX) return 0;
    }
    return int(value);
}

std::string GetDumpBaseName(const std::string& fileName) {
    std::string stem;
    std::size_t at = 0;
    SplitTrailingDigits(fileName, stem, at);
    stem.resize(at);
    return stem.empty() ? std::string("testimage") : stem;
}

std::string GetDumpExtension(const std::string& fileName) {
    std::size_t dot = ExtensionDot(fileName);
    return dot == std::string::npos ? std::string(".bia") : fileName.substr(dot);
}

// Folder "D:\dumps", name "frame0012.bia", tag "raw" and counter 15 give
// "D:\dumps\frameraw15.bia": the counter replaces the name's own digits and is not padded.
std::string GetDumpPath(const TestImageSettings& settings, const char* tag, int frameCounter) {
    std::string folder = FieldText(settings.folder, sizeof settings.folder);
    std::string name = FieldText(settings.fileName, sizeof settings.fileName);
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder + GetDumpBaseName(name) + tag + std::to_string(frameCounter) + GetDumpExtension(name);
}

bool DumpAllowed(const TestImageSettings& settings, int flag, int frameCounter) {
    if ((settings.flags & flag) == 0 || settings.frameCount < 1) return false;
    long long first = ParseTrailingNumber(FieldText(settings.fileName, sizeof settings.fileName));
    // With 12 in the file name and a count of 3, counter 15 is the last one allowed. The
    // difference is taken in long long so that a negative counter cannot overflow it.
    return (long long)frameCounter - first <= settings.frameCount;
}

int CTestImageDump::DumpFrame(const TestImageSettings& settings, int flag, int frameCounter, const DvcImage& frame) {
    const char* tag = TagOf(flag);
    if (tag == nullptr || flag == kDumpResult || !DumpAllowed(settings, flag, frameCounter)) return 0;
    // Stays the result when the frame is not one-plane, has no data or size, or the buffer cannot
    // be created.
    int written = kBiaNothingToWrite;
    // Clearing the lowest bit cuts 641 to 640. A size of 1 becomes 0 and is refused below.
    const int width = frame.width & ~1;
    const int height = frame.height & ~1;
    if (frame.format == DVC_FORMAT_SINGLE_PLANE && frame.data != nullptr && width > 0 && height > 0) {
        // The buffer holds whole-byte samples, so a 12-bit frame is stored as 16 bits; the white
        // level copied below still comes from the frame.
        const int bits = frame.bitDepth <= 8 ? 8 : 16;
        if (m_frame.Create(width, height, bits) == kBufferOk) {
            const std::size_t bps = std::size_t(BytesPerSample(bits));
            const std::size_t srcRow = std::size_t(frame.width) * bps;
            const std::size_t dstRow = std::size_t(width) * bps;
            // Row by row, because an odd width makes source rows longer: 641 samples of 16 bits
            // take 1282 bytes, of which 1280 are kept.
            for (int r = 0; r < height; ++r)
                std::memcpy(static_cast<uint8_t*>(m_frame.image.data) + std::size_t(r) * dstRow,
                            static_cast<const uint8_t*>(frame.data) + std::size_t(r) * srcRow, dstRow);
            m_frame.image.exposureTicks = frame.exposureTicks;
            m_frame.image.fineExposure = frame.fineExposure;
            m_frame.image.whiteLevel = frame.whiteLevel;
            written = m_frame.WriteBia(GetDumpPath(settings, tag, frameCounter), frameCounter);
        }
    }
    return 1 | (written << 8);
}

// Unlike DumpFrame, this keeps the full size, the bit depth and the format of the image.
bool CTestImageDump::DumpResult(const TestImageSettings& settings, int frameCounter, const DvcImage& result) {
    if (!DumpAllowed(settings, kDumpResult, frameCounter)) return false;
    if (result.format != DVC_FORMAT_SINGLE_PLANE && result.format != DVC_FORMAT_PLANES) return false;
    if (result.width <= 0 || result.height <= 0) return false;
    if (m_result.Create(result.width, result.height, result.bitDepth, result.format) != kBufferOk) return false;
    std::size_t bytes = 0;
    PlaneBytes(result.width, result.height, result.bitDepth, bytes);
    if (result.format == DVC_FORMAT_SINGLE_PLANE) {
        if (result.data == nullptr) return false;
        std::memcpy(m_result.image.data, result.data, bytes);
    } else {
        for (int p = 0; p < 3; ++p) {
            // Planes copied before a missing one reach only m_result; no file is written.
            if (result.plane[p] == nullptr) return false;
            std::memcpy(m_result.image.plane[p], result.plane[p], bytes);
        }
    }
    CopyImageAttributes(result, m_result.image);
    return m_result.WriteBia(GetDumpPath(settings, "res", frameCounter), frameCounter) == kBiaWritten;
}

} // namespace devcore
