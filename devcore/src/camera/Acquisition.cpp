/*
 * Decodes the header at the start of a camera frame, translates transport status codes, trims
 * process regions and makes copies of acquisition and process records that can outlive the
 * caller's. The parser checks the marker and the length against the bytes given, then reads fields
 * through a bounded word view at positions that depend on the header's type. The two Assign
 * methods copy a record and then redirect its inner pointers to the object's own storage, which is
 * why copying a held record has to go through them.
 */
#include "camera/Acquisition.h"

#include <algorithm>
#include <cstring>

namespace devcore {

namespace {

// The header's 16-bit words; a word beyond the readable part reads 0.
class HeaderWords {
public:
    HeaderWords(const uint8_t* frame, std::size_t words) : frame_(frame), words_(words) {}
    uint32_t operator()(std::size_t n) const {
        if (n >= words_) return 0;
        return uint32_t(frame_[2 * n]) | uint32_t(frame_[2 * n + 1]) << 8;
    }
    uint32_t B(std::size_t n) const { return (*this)(n) & 0xFF; }
    // Joins the low bytes of three words into 24 bits: b lowest, a in the middle, c on top. The
    // masks drop the upper bytes, so a = 0x12, b = 0x34, c = 0x01 gives 0x011234.
    uint32_t E24(std::size_t a, std::size_t b, std::size_t c) const {
        return (((*this)(a) << 8) & 0xFFFF) | B(b) | (((*this)(c) << 16) & 0xFFFFFF);
    }
    // An 18-bit number: ten bits of the high word above the low byte of the other, so 1 and 0x2C
    // give 300.
    uint32_t Number(std::size_t high, std::size_t low) const { return (((*this)(high) << 8) & 0x3FFFF) | B(low); }

private:
    const uint8_t* frame_;
    std::size_t words_;
};

// The smallest header: marker, type and length.
constexpr std::size_t kFixedWords = 3;
constexpr std::size_t kExtensionByte = 44;
constexpr std::size_t kExtensionBytes = 64;

} // namespace

// Fills just the fields that the header's type carries; the rest of info, and packing where no
// case sets it, keep what the caller put there. A type without a case still returns its length, so
// a nonzero result does not prove that a field was written.
int32_t ParseFrameHeader(const uint8_t* frame, std::size_t bytes, FrameInfo& info, int32_t& packing,
                         uint8_t* extension) {
    if (!frame || bytes < 2 * kFixedWords) return 0;
    const HeaderWords first(frame, kFixedWords);
    if (first(0) != 0xFFFF) return 0;
    const std::size_t length = first(2);
    if (length < kFixedWords || 2 * length > bytes) return 0;
    // Bounded by the declared length, not by the frame: a field past the end of a short header
    // reads 0 instead of the bytes that follow the header.
    const HeaderWords w(frame, length);
    const uint32_t type = w.B(1);
    const uint32_t w4 = w(4);
    auto bit = [w4](int b) { return (w4 >> b) & 1; };
    auto number = [&]() { info.frameNumber = int32_t(w.Number(6, 5)); };
    auto numberFrom76 = [&]() { info.frameNumber = int32_t(w.Number(7, 6)); };
    auto codeOf = [&](uint32_t b) {
        if (b == 0) {
            info.bitsPerSample = 14;
        } else {
            // Codes 1, 2 and 3 become packing 1, 3 and 2; code 0 leaves packing alone.
            packing = b == 2 ? 3 : b == 3 ? 2 : 1;
            info.bitsPerSample = 8;
        }
    };
    auto window = [&]() {
        info.windowStartA = int32_t(w.Number(13, 12));
        info.windowStartB = int32_t(w.Number(9, 8));
        // The words hold start and end, so the size is their difference: 100 and 612 give 512. The
        // starts must be set first.
        info.windowSizeA = int32_t(w.Number(15, 14)) - info.windowStartA;
        info.windowSizeB = int32_t(w.Number(11, 10)) - info.windowStartB;
    };
    auto eightBitFrom = [&](int one, int two) {
        // The first bit wins when both are set; neither set means packing 3.
        if (bit(one)) packing = 1;
        else if (bit(two)) packing = 2;
        else packing = 3;
        info.bitsPerSample = 8;
    };
    switch (type) {
    case 3:
        number();
        info.exposureTicks = int32_t(w.Number(16, 15));
        break;
    case 4:
        number();
        info.exposureTicks = int32_t(w.Number(12, 11));
        if (bit(0)) {
            info.bitsPerSample = 8;
            packing = bit(4) ? 4 : 3;
        }
        break;
    case 5:
        number();
        info.exposureTicks = int32_t(w.E24(16, 15, 17));
        info.flagC = int32_t(bit(1));
        break;
    case 6:
        number();
        info.exposureTicks = int32_t(w.E24(16, 15, 17));
        if (bit(6)) packing = 1;
        break;
    case 7:
        number();
        info.exposureTicks = int32_t(w.E24(16, 15, 17));
        break;
    case 8:
        numberFrom76();
        info.exposureTicks = int32_t(w.E24(17, 16, 18));
        if (bit(6)) {
            info.bitsPerSample = 8;
            if ((w4 >> 4) & 3) packing = int32_t((w4 >> 4) & 3);
        } else {
            info.bitsPerSample = 14;
        }
        break;
    case 9:
        number();
        info.exposureTicks = int32_t(w.Number(16, 15));
        info.flagC = int32_t(bit(1));
        break;
    case 10:
        numberFrom76();
        info.exposureTicks = int32_t(w.E24(17, 16, 18));
        if (bit(5)) eightBitFrom(7, 6);
        else info.bitsPerSample = 14;
        break;
    case 11:
        number();
        info.exposureTicks = int32_t(w.E24(16, 15, 17));
        codeOf((w4 >> 1) & 3);
        break;
    case 12:
    case 14:
        numberFrom76();
        info.exposureTicks = int32_t(w.E24(17, 16, 18));
        window();
        if (bit(1)) eightBitFrom(3, 2);
        else info.bitsPerSample = 14;
        if (type == 12 && extension) {
            // Only what the header holds; the rest stays zero.
            std::memset(extension, 0, kExtensionBytes);
            // A 30-word header ends at byte 60, so 16 bytes are copied; from 54 words on, all 64
            // are.
            const std::size_t end = std::min<std::size_t>(2 * length, kExtensionByte + kExtensionBytes);
            if (end > kExtensionByte) std::memcpy(extension, frame + kExtensionByte, end - kExtensionByte);
        }
        break;
    case 13: {
        info.exposureTicks = int32_t(w.E24(15, 14, 16));
        const uint32_t b = w(5) & 0x0C;
        if (b == 0) {
            info.bitsPerSample = 14;
        } else {
            packing = b == 4 ? 1 : b == 8 ? 2 : 3;
            info.bitsPerSample = 8;
        }
        break;
    }
    case 15: {
        // This type uses seven bits of each word: words 15, 16 and 17 holding 5, 2 and 1 give 5 +
        // 256 + 16384 = 16645. The frame number has two such pieces and so stays below 16384.
        info.exposureTicks = int32_t(((w(16) << 7) & 0x3FFF) | (w(15) & 0x7F) | ((w(17) << 14) & 0x1FFFFF));
        info.frameNumber = int32_t(((w(6) << 7) & 0x3FFF) | (w(5) & 0x7F));
        const uint32_t b = w4 & 3;
        packing = b == 1 ? 1 : b == 2 ? 3 : 2;
        info.bitsPerSample = 7;
        break;
    }
    case 16: {
        number();
        info.exposureTicks = int32_t(w.E24(16, 15, 17));
        info.exposureRemainder = int32_t(w.Number(19, 18));
        codeOf((w4 >> 1) & 3);
        // Bit 9 marks a 32-bit count with its top byte in word 18. Its quotient and remainder
        // replace the two values read above: 4000 becomes 2 and 418.
        if (bit(9)) {
            const uint32_t d = w.E24(16, 15, 17) | (w(18) << 24);
            info.exposureTicks = int32_t(d / 1791);
            info.exposureRemainder = int32_t(d % 1791);
        }
        break;
    }
    case 17: {
        numberFrom76();
        info.exposureTicks = int32_t(w.E24(17, 16, 18) | (w(19) << 24));
        info.bitsPerSample = 8;
        const uint32_t w5 = w(5);
        // Values 0 to 31 give packing 0 at 12 bits, 32 to 63 give 1, 64 to 95 give 3 and 96 to 127
        // give 2. From 128 up, packing stays as passed in.
        if (w5 < 128) {
            switch ((w5 >> 5) & 3) {
            case 0: packing = 0; info.bitsPerSample = 12; break;
            case 1: packing = 1; break;
            case 2: packing = 3; break;
            default: packing = 2; break;
            }
        }
        info.flagA = int32_t(bit(0));
        info.flagC = int32_t((w4 >> 1) & 7);
        info.flagB = int32_t((w4 >> 4) & 7);
        break;
    }
    default: break;
    }
    return int32_t(length);
}

// Codes 6 and 7 trade places and 42 to 51 become 48 to 57. A code without a rule, 0 included,
// becomes 256.
int32_t MapFrameStatus(int32_t status) {
    switch (status) {
    case 1: case 2: case 3: case 4: case 5: case 8: return status;
    case 7: return 6;
    case 6: return 7;
    case 52: return 64;
    default: break;
    }
    if (status >= 32 && status <= 41) return status;
    if (status >= 42 && status <= 51) return status + 6;
    return 256;
}

// Factors below 1 count as 1, which also rules out a division by zero. Rounding to even comes last
// because the division can make an even coordinate odd: 6 / 2 = 3, then 2.
void ReduceRegion(DvcProcessParams& p, const ReadoutSetup& setup, bool mono) {
    const int32_t h = std::max(setup.reductionH, 1), v = std::max(setup.reductionV, 1);
    p.regionLeft /= h;
    p.regionWidth /= h;
    p.regionTop /= v;
    p.regionHeight /= v;
    if (!mono) EvenRegion(p);
}

// Clearing the lowest bit rounds down, so a width of 1 becomes 0.
void EvenRegion(DvcProcessParams& p) {
    p.regionLeft &= ~1;
    p.regionTop &= ~1;
    p.regionWidth &= ~1;
    p.regionHeight &= ~1;
}

int32_t HeldAcquisition::Assign(const DvcAcquisParams& source) {
    const LineSettingList& in = source.features.lines;
    // Checked before anything is written, so a refused record leaves the held one unchanged.
    if (in.count > 0 && !in.entries) return 1;
    record = source;
    const int32_t n = std::clamp(in.count, 0, 21);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        // A null entry ends the list, and the entries behind it are dropped.
        if (!in.entries[i]) break;
        lines[kept] = *in.entries[i];
        pointers[kept] = &lines[kept];
        ++kept;
    }
    // The assignment above brought in the source's count and list pointer; both must be replaced,
    // or the record would still refer to the caller's list.
    record.features.lines.count = kept;
    record.features.lines.entries = kept ? pointers : nullptr;
    return 0;
}

// The colour matrix and shading blocks are copied in; other step data pointers stay the source's,
// so their targets must live as long as this record uses them.
void HeldProcess::Assign(const DvcProcessParams& source) {
    record = source;
    if (source.stepData[kDataColourMatrix]) {
        std::memcpy(&matrix, source.stepData[kDataColourMatrix], sizeof matrix);
        record.stepData[kDataColourMatrix] = &matrix;
    }
    if (source.stepData[kDataShading]) {
        std::memcpy(&shading, source.stepData[kDataShading], sizeof shading);
        record.stepData[kDataShading] = &shading;
    }
}

} // namespace devcore
