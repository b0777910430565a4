/*
 * Simulates a VXC410 camera on top of SimCamera by keeping one register map per configuration in
 * sets_, seeded from two static feature tables. A configure request writes those registers and is
 * logged in configures_, while a query reads them back or reports limits and code lists taken from
 * the tables. Requests and commands not handled here go on to SimCamera. The setters change what
 * later answers contain, and m_ guards the members that they and the request handlers share.
 */
#include "fw1394/SimVxc410.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fw1394 {

namespace {

constexpr uint32_t kCodeConfigure = 12, kCodeQuery = 13;
// Query kinds (the selector's top byte) the VXC410 answers itself.
constexpr uint32_t kQueryValues = 0x00, kQueryMinimum = 0x01, kQueryMaximum = 0x02, kQueryCapability = 0x03,
                   kQueryChunks = 0x0A, kQueryCodes = 0x0B, kQueryVariants = 0x10;
// The status of a request the camera refuses.
constexpr uint32_t kStatusRefused = 1;

// A signal line: code 80 + line; its value word holds the mode in bits 0-3
// and, for modes 2, 4 and 6, the linked feature code in bits 8-15.
constexpr SimFeature Line(int line, uint16_t minimum, uint16_t maximum, uint16_t value) {
    return SimFeature{uint8_t(80 + line), 0xFFFF, minimum, maximum, value};
}

} // namespace

// Built once and shared by all instances, so this holds starting values and limits only; live
// register values are in sets_. Keep the rows in ascending code order: reported() returns them as
// they stand when the extra codes are off.
const std::vector<SimFeature>& SimVxc410::Features() {
    // {code, capability, minimum, maximum, value}
    static const std::vector<SimFeature> features = {
        {0, 0xFF7F, 0x0000, 0xFF7F, 0x0100},    // readout control; bit 8 set
        {1, 0xFF33, 0x1100, 0x5533, 0x1111},    // binning: factors 1 to 5
        {2, 0xF701, 0x0000, 0xF701, 0x0000},
        {3, 0x0FFF, 0x0000, 0x0FFF, 0x0000},    // timing code
        {4, 0x0003, 0x0000, 0x0003, 0x0000},
        {5, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
        {6, 0x0003, 0x0000, 0x0003, 0x0000},
        {7, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
        {16, 0x07FD, 0x0000, 0x07FD, 0x0004},   // progressive: no two-field bit
        {17, 0x0001, 0x0000, 0x0001, 0x0000},
        {18, 0x0007, 0x0000, 0x0007, 0x0000},
        {24, 0x002F, 0x0000, 0x002F, 0x0008},
        {26, 0xFFFF, 0x0000, 0xFFFF, 0x0003},   // line mask A: lines 0 to 15
        {27, 0x0000, 0x0000, 0x0000, 0x0000},
        {28, 0xFFFF, 0x0000, 0xFFFF, 0x0000},   // line mask B
        {29, 0x8000, 0x0000, 0x8000, 0x0000},   // bit 31: the line flag
        {32, 0xFFFF, 0x0000, 0xFFFF, 0x0000},   // transfer window
        {33, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
        {34, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
        {35, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
        {42, 0xFFFF, 0x0000, 0xFFFF, 1000},
        {43, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
        // The scanner positions (46/47 the next one, 50/51 this frame's):
        // whole steps of the piezo's command byte.
        {46, 0xFFFF, kMinPosition, kMaxPosition, 0x0000},
        {47, 0xFFFF, kMinPosition, kMaxPosition, 0x0000},
        {48, 0xFFFF, 0x0001, 0xFFFF, 1000},     // exposure, low half
        {49, 0x00FF, 0x0000, 0x00FF, 0x0000},   // exposure, high half
        {50, 0xFFFF, kMinPosition, kMaxPosition, 0x0000},
        {51, 0xFFFF, kMinPosition, kMaxPosition, 0x0000},
        {52, 0x0003, 0x0001, 0x0002, 0x0001},
        {53, 0xFFFF, 0x0000, 0xFFFF, 0x0000},   // fine exposure
        {54, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
        {55, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
        {64, 0x07FF, 0, 1360, 0},               // normal window
        {65, 0x07FF, 0, 1360, 1360},
        {66, 0x07FF, 0, 1024, 0},
        {67, 0x07FF, 0, 1024, 1024},
        {68, 0x07FF, 0, 1360, 0},               // second window
        {69, 0x07FF, 0, 1360, 1360},
        {70, 0x07FF, 0, 1024, 0},
        {71, 0x07FF, 0, 1024, 1024},
        {72, 0x07FF, 0, 680, 0},                // binned window
        {73, 0x07FF, 0, 680, 680},
        {74, 0x07FF, 0, 512, 0},
        {75, 0x07FF, 0, 512, 512},
        {76, 0x00FF, 0x0000, 0x0044, 0x0001},   // binning split
        {77, 0x00FF, 0x0000, 0x0044, 0x0001},
        // The lines where the host's feature rows expect them: the trigger
        // input on line 2, the scanner position on line 4 (linked to 50),
        // the trigger outputs on lines 9 and 12, the exposure on line 11.
        Line(0, 0x3602, 0x36F2, 0x3602),        // mode 2, linked to 54
        Line(1, 0x2A02, 0x2AF2, 0x2A02),        // mode 2, linked to 42
        Line(2, 0x0000, 0x03F0, 0x0000),        // mode 0: the trigger input
        Line(3, 0x0004, 0x00F4, 0x0004),        // mode 4, linked to nothing
        Line(4, 0x3206, 0x32F6, 0x3206),        // mode 6, linked to 50: the scanner position
        Line(5, 0x0005, 0xFF05, 0x0005),        // mode 5
        Line(6, 0x0003, 0x0003, 0x0003),        // mode 3, sub-kind 0
        Line(7, 0x0023, 0x0023, 0x0023),        // mode 3, sub-kind 2
        Line(8, 0x2E06, 0x2EF6, 0x2E06),        // mode 6, linked to 46: the next position
        Line(9, 0x0001, 0x03F1, 0x0151),        // mode 1, params 1, 1, 1: trigger out
        Line(10, 0x0000, 0x03F0, 0x0090),       // mode 0, params 1 and 1
        Line(11, 0x3002, 0x30F2, 0x3002),       // mode 2, linked to 48: the exposure
        Line(12, 0x0001, 0x03F1, 0x0001),       // mode 1: trigger out
        Line(13, 0x0013, 0x0013, 0x0013),       // mode 3, sub-kind 1
    };
    return features;
}

// Codes 56 to 63 fill the gap between 55 and 64 in the main table, so a merged list has to be
// sorted again.
const std::vector<SimFeature>& SimVxc410::ExtraFeatures() {
    static const std::vector<SimFeature> extra = {
        {56, 0xFFFF, 0, 0xFFFF, 0}, {57, 0xFFFF, 0, 0xFFFF, 0}, {58, 0xFFFF, 0, 0xFFFF, 0},
        {59, 0xFFFF, 0, 0xFFFF, 0}, {60, 0xFFFF, 0, 0xFFFF, 0}, {61, 0xFFFF, 0, 0xFFFF, 0},
        {62, 0xFFFF, 0, 0xFFFF, 0}, {63, 0xFFFF, 0, 0xFFFF, 0},
    };
    return extra;
}

SimVxc410::SimVxc410(uint64_t uniqueId) : SimCamera(uniqueId), sets_(kConfigurations) {
    std::vector<uint8_t> block(kParameterBlockBytes, 0);
    block[0] = 0x45;
    block[1] = 0x23;
    block[8] = 1;
    block[10] = 2;
    const uint32_t stamp = kParameterTime;
    std::memcpy(block.data() + 12, &stamp, 4);
    setMemory(kParameterTransfer, 0, 0, 0, block);
    for (int i = 0; i < kConfigurations; ++i) {
        // Both tables are loaded whatever extra_ says, so switching the extra codes on later needs
        // no new registers.
        for (const SimFeature& f : Features()) sets_[size_t(i)][f.code] = f.value;
        for (const SimFeature& f : ExtraFeatures()) sets_[size_t(i)][f.code] = f.value;
        // Must come after the table loop, which has just put the common default of 1000 into code
        // 48.
        sets_[size_t(i)][48] = DefaultExposure(i);
    }
    // Serial number (little-endian), then the identification bytes: byte 4
    // the board revision, bytes 5 to 9 the production date and run
    // ("2025-03-0042").
    std::vector<uint8_t> identity(12, 0);
    const uint32_t serial = kSerialNumber;
    std::memcpy(identity.data(), &serial, 4);
    // The run number is stored high byte first, unlike the serial: 0x00, 0x2A is 42.
    const uint8_t production[] = {1, 20, 25, 3, 0x00, 0x2A};
    std::memcpy(identity.data() + 4, production, sizeof production);
    setMemory(kInfoTransfer, 0, kIdentityAddress, 0, identity);
    setSensorLetter('C');
    std::vector<uint8_t> positions(256, 0);
    // Start offsets of the grids for n = 2 to 6. A grid takes 1 + 2 * n * n bytes, so n = 2 fills
    // 9 bytes from offset 4 and n = 3 starts at 13; the last one ends at 116 + 73 = 189, inside
    // the 256 bytes.
    const size_t grids[] = {4, 13, 32, 65, 116};
    for (int n = 2; n <= 6; ++n) {
        uint8_t* t = positions.data() + grids[n - 2];
        t[0] = n == 5 ? 0 : 2;
        for (int e = 0; e < n * n; ++e) {
            // Cells are stored in reverse, last cell first. For n = 2, entry 0 is cell 3 with
            // offsets 128 and 128 from rest, and entry 3 is cell 0 with 64 and 64. Multiplying
            // before dividing keeps the truncation small: n = 3 gives 42, 85 and 128.
            const int f = n * n - 1 - e;
            t[1 + 2 * e] = uint8_t(kRestPosition + (f % n + 1) * 128 / n);
            t[2 + 2 * e] = uint8_t(kRestPosition + (f / n + 1) * 128 / n);
        }
    }
    setMemory(kPositionTransfer, 0, 0, 0, positions);
}

// The constructor calls this with 'C', which is therefore the default letter.
void SimVxc410::setSensorLetter(char letter) {
    setMemory(kInfoTransfer, 0, kSensorLetterAddress, 0, {uint8_t(letter), 0, 0, 0});
}

// Changes the code list, the chunk count and the limit queries through reported() and find().
// Value queries read sets_ directly and are not affected.
void SimVxc410::setExtraCodes(bool on) {
    std::lock_guard<std::mutex> g(m_);
    extra_ = on;
}

// Replaces the whole list. A listed code disappears from the code list and its limits read 0, even
// if it is an extra code, but its register can still be written and read.
void SimVxc410::setMissingCodes(std::vector<uint8_t> codes) {
    std::lock_guard<std::mutex> g(m_);
    missing_ = std::move(codes);
}

// At most the first 44 bytes are sent in a variants answer.
void SimVxc410::setVariantAnswer(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> g(m_);
    variantAnswer_ = std::move(bytes);
}

// Returns 0 for a configuration out of range and for a code never stored, so 0 alone does not
// prove that a register exists.
uint16_t SimVxc410::value(int configuration, uint8_t code) const {
    std::lock_guard<std::mutex> g(m_);
    if (configuration < 0 || configuration >= kConfigurations) return 0;
    auto it = sets_[size_t(configuration)].find(code);
    return it == sets_[size_t(configuration)].end() ? 0 : it->second;
}

// Stores the value as given, without the range correction that a configure request applies to
// scanner positions. A configuration out of range is ignored.
void SimVxc410::setValue(int configuration, uint8_t code, uint16_t value) {
    std::lock_guard<std::mutex> g(m_);
    if (configuration >= 0 && configuration < kConfigurations) sets_[size_t(configuration)][code] = value;
}

// Returns a copy taken under the lock, so the caller can walk it while new requests arrive.
// Refused requests are not in it.
std::vector<ConfigureRequest> SimVxc410::configureRequests() const {
    std::lock_guard<std::mutex> g(m_);
    return configures_;
}

void SimVxc410::clearConfigureRequests() {
    std::lock_guard<std::mutex> g(m_);
    configures_.clear();
}

// Counts value queries only, one per request however many codes it asks for.
int SimVxc410::configurationQueries() const {
    std::lock_guard<std::mutex> g(m_);
    return configurationQueries_;
}

// The caller must hold m_: this reads missing_ and extra_ without locking, and locking here would
// deadlock answerFrameRequest(). The result points into a static table, so it stays valid after
// the lock is released.
const SimFeature* SimVxc410::find(uint8_t code) const {
    if (std::find(missing_.begin(), missing_.end(), code) != missing_.end()) return nullptr;
    for (const SimFeature& f : Features())
        if (f.code == code) return &f;
    if (extra_)
        for (const SimFeature& f : ExtraFeatures())
            if (f.code == code) return &f;
    return nullptr;
}

// Builds the list the camera admits to, in ascending code order; the chunk queries slice it by
// index, so the order must not vary between calls. The caller must hold m_.
std::vector<SimFeature> SimVxc410::reported() const {
    std::vector<SimFeature> all = Features();
    if (extra_) {
        all.insert(all.end(), ExtraFeatures().begin(), ExtraFeatures().end());
        std::sort(all.begin(), all.end(), [](const SimFeature& a, const SimFeature& b) { return a.code < b.code; });
    }
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const SimFeature& f) {
                                 return std::find(missing_.begin(), missing_.end(), f.code) != missing_.end();
                             }),
              all.end());
    return all;
}

// The header word holds the request code in bits 0-7, the payload length in bytes in bits 8-15, p1
// in bits 16-23 and p2 in bits 24-31. For a configure request p1 is the configuration; for a query
// p2 is the kind and p1 a configuration or chunk index. Up to 44 payload bytes are read, so q must
// hold as many as the length claims up to that limit.
void SimVxc410::answerFrameRequest(const uint32_t* q, std::vector<uint32_t>* answer) {
    const uint32_t code = q[0] & 0xFF, length = (q[0] >> 8) & 0xFF;
    const uint32_t p1 = (q[0] >> 16) & 0xFF, p2 = q[0] >> 24;
    // Payload bytes are packed low byte first: byte 5 is bits 8-15 of q[2].
    auto payloadByte = [&](uint32_t i) { return uint8_t(q[1 + i / 4] >> (8 * (i % 4))); };
    // Code 0 gets no answer here; after this step it falls through to SimCamera below.
    if (code == 0) prepareFrameTypes(q);
    // Replaces whatever the answer held. The byte count is passed separately because a variants
    // answer need not fill its last word. A good query answer of 4 bytes has the header
    // 0x0000040D.
    auto reply = [&](uint32_t status, const std::vector<uint32_t>& payload, uint32_t bytes) {
        answer->assign(1, code | (bytes << 8) | (status << 24));
        answer->insert(answer->end(), payload.begin(), payload.end());
    };
    if (code == kCodeConfigure) {
        std::lock_guard<std::mutex> g(m_);
        // Refused before anything is stored or logged, so a bad request leaves no trace.
        if (p1 >= uint32_t(kConfigurations)) return reply(kStatusRefused, {}, 0);
        ConfigureRequest r{p1, p2, {}};
        // One entry per whole word, at most 11; a length of 10 gives two entries and drops the
        // last two bytes.
        const uint32_t n = std::min<uint32_t>(length / 4, 11);
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t id = uint8_t(q[1 + k] >> 24);
            const uint32_t v = q[1 + k] & 0xFFFFFF;
            // The log keeps all 24 bits while the register keeps 16: 0x012345 is logged whole and
            // stored as 0x2345. If a code occurs twice, both entries are logged and the last one
            // stays in the register. Table limits are not checked.
            r.entries.emplace_back(id, v);
            // The registers are 16 bits wide; a scanner position lands on
            // the piezo's range.
            sets_[p1][id] = id == 46 || id == 47 || id == 50 || id == 51 ? CorrectedPosition(int16_t(v))
                                                                           : uint16_t(v);
        }
        configures_.push_back(std::move(r));
        return reply(0, {}, 0);
    }
    if (code != kCodeQuery ||
        (p2 != kQueryValues && p2 != kQueryMinimum && p2 != kQueryMaximum && p2 != kQueryCapability &&
         p2 != kQueryChunks && p2 != kQueryCodes && p2 != kQueryVariants)) {
        SimCamera::answerFrameRequest(q, answer);
        return;
    }
    // The header flag of a frame type is answered in bit 9 of feature 48,
    // as the generic camera does.
    const bool header = p2 == kQueryValues && frameTypeHasHeader(p1);
    // Held to the end because reported() and find() below rely on it.
    std::lock_guard<std::mutex> g(m_);
    const std::vector<SimFeature> features = reported();
    // Rounds up, so a partly filled last chunk is counted too.
    const uint32_t chunks = uint32_t((features.size() + kCodesPerChunk - 1) / kCodesPerChunk);
    std::vector<uint32_t> payload;
    switch (p2) {
    case kQueryChunks:
        // The chunk count goes in the upper half and the kind is echoed below it: 4 chunks would
        // read 0x0004000A.
        return reply(0, {(chunks << 16) | kQueryChunks}, 4);
    case kQueryCodes:
        // Here p1 is the chunk index. An index past the end gives an empty payload with status 0,
        // not a refusal.
        for (size_t i = size_t(p1) * kCodesPerChunk; i < features.size() && i < size_t(p1 + 1) * kCodesPerChunk; ++i)
            payload.push_back(uint32_t(features[i].code) << 24);
        return reply(0, payload, uint32_t(payload.size() * 4));
    case kQueryVariants: {
        // The exact byte count is reported although the payload is padded to whole words: 5 bytes
        // travel in 2 words with a length of 5.
        const uint32_t bytes = uint32_t(std::min<size_t>(variantAnswer_.size(), 44));
        payload.assign((bytes + 3) / 4, 0);
        for (uint32_t i = 0; i < bytes; ++i) payload[i / 4] |= uint32_t(variantAnswer_[i]) << (8 * (i % 4));
        return reply(0, payload, bytes);
    }
    default:
        break;
    }
    if (p2 == kQueryValues) ++configurationQueries_;
    // Each payload byte is a code answered by one word, so 44 codes give 176 bytes, which still
    // fits the 8-bit length field.
    const uint32_t n = std::min<uint32_t>(length, 44);
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t id = payloadByte(k);
        uint32_t v = 0;
        if (p2 == kQueryValues) {
            // Unlike a configure request, a configuration out of range is not refused; its values
            // read as 0, as do codes never stored.
            if (p1 < uint32_t(kConfigurations)) {
                auto it = sets_[p1].find(id);
                if (it != sets_[p1].end()) v = it->second;
            }
            if (id == 48 && header) v |= 1u << 9;
        } else if (const SimFeature* f = find(id)) {
            v = p2 == kQueryMinimum ? f->minimum : p2 == kQueryMaximum ? f->maximum : f->capability;
        }
        // The code goes in the top byte and the value in the low half: the maximum of code 65,
        // 1360, reads 0x41000550.
        payload.push_back((uint32_t(id) << 24) | (v & 0xFFFF));
    }
    reply(0, payload, uint32_t(payload.size() * 4));
}

// The text is stored without a terminating zero, so its length is the only mark of its end.
InfoRecord InfoText(uint32_t tag, const std::string& text) {
    return InfoRecord{tag, std::vector<uint8_t>(text.begin(), text.end())};
}

InfoRecord InfoWord(uint32_t tag, uint32_t value) {
    std::vector<uint8_t> data(4);
    std::memcpy(data.data(), &value, 4);
    return InfoRecord{tag, data};
}

// Builds a fixed 256-byte block: the magic at 0, the record count at 12, then from 16 each record
// as tag, length and data padded to 4 bytes. A negative count means the real number of records;
// any other value is written as given, so a block can claim more or fewer records than it holds.
std::vector<uint8_t> MakerInfoBlock(const std::vector<InfoRecord>& records, int64_t count, uint32_t magic) {
    std::vector<uint8_t> block(256, 0);
    auto put = [&](size_t at, uint32_t v) {
        // A word that would not fit whole is left out, so a record near the end may lack its tag
        // or length.
        if (at + 4 <= block.size()) std::memcpy(block.data() + at, &v, 4);
    };
    put(0, magic);
    put(12, uint32_t(count < 0 ? int64_t(records.size()) : count));
    size_t at = 16;
    for (const InfoRecord& r : records) {
        put(at, r.tag);
        // A declared length changes only this word. The data copied and the step to the next
        // record follow the real size.
        put(at + 4, uint32_t(r.declaredLength < 0 ? int64_t(r.data.size()) : r.declaredLength));
        for (size_t i = 0; i < r.data.size() && at + 8 + i < block.size(); ++i) block[at + 8 + i] = r.data[i];
        // The 8 bytes are the tag and length words. With 5 data bytes the step is 8 + 8 = 16, so a
        // first record at 16 puts the second at 32.
        at += 8 + (r.data.size() + 3) / 4 * 4;
        if (at >= block.size()) break;
    }
    return block;
}

// These bytes answer command 10 from answer byte 2 on; anything beyond 126 bytes is cut off.
void SimVxc410::setCapabilityAnswer(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> g(m_);
    capabilityAnswer_ = std::move(bytes);
}

// Changes only the length that command 37 reports, not the stored parameter block.
void SimVxc410::setParameterBlockLength(uint32_t length) {
    std::lock_guard<std::mutex> g(m_);
    parameterLength_ = length;
}

// Used for selector 0 of command 11; other selectors report 3 and their own number.
void SimVxc410::setFirmwareVersion(uint8_t major, uint8_t minor) {
    std::lock_guard<std::mutex> g(m_);
    firmwareMajor_ = major;
    firmwareMinor_ = minor;
}

// Reads 32 bytes of command and may write up to 128 bytes of answer, so both buffers must be that
// large. The order matters: the loader handler is asked first and can claim any command, even
// those with a branch below.
void SimVxc410::answerCommand(const uint32_t* command, uint8_t* answer) {
    uint8_t cmd[32];
    std::memcpy(cmd, command, 32);
    if (answerLoaderCommand(cmd, answer)) return;
    if (cmd[0] == 10) {
        answer[0] = cmd[0];
        answer[1] = 0;
        std::lock_guard<std::mutex> g(m_);
        for (size_t i = 0; i < capabilityAnswer_.size() && i + 2 < 128; ++i) answer[2 + i] = capabilityAnswer_[i];
    } else if (cmd[0] == 11) {
        // Byte 1 selects the part; byte 3 counts only when byte 1 is 0.
        const uint8_t selector = cmd[1] ? cmd[1] : cmd[3];
        answer[0] = cmd[0];
        answer[1] = 0;
        // Selector 2, for example, answers 3 and 2 with the text "VXC410 part 2". Selector 0
        // overwrites both bytes just below.
        answer[4] = 3;
        answer[5] = selector;
        if (selector == 0) {
            std::lock_guard<std::mutex> g(m_);
            answer[4] = firmwareMajor_;
            answer[5] = firmwareMinor_;
        }
        answer[8] = uint8_t(10 + selector);
        answer[9] = 6;
        answer[10] = uint8_t(2026 & 0xFF);
        answer[11] = uint8_t(2026 >> 8);
        std::snprintf(reinterpret_cast<char*>(answer + 12), 100, "VXC410 part %u", unsigned(selector));
    } else if (cmd[0] == 37 && cmd[1] == kParameterTransfer) {
        answer[0] = cmd[0];
        answer[1] = 0;
        std::lock_guard<std::mutex> g(m_);
        std::memcpy(answer + 12, &parameterLength_, 4);
    } else if (answerSensorCommand(cmd, answer)) {
    } else if (answerControlCommand(cmd, answer)) {
    } else {
        // Reached only when the sensor and control handlers have both declined. Their branches are
        // empty because the call in the condition already fills the answer.
        SimCamera::answerCommand(command, answer);
    }
}

} // namespace fw1394
