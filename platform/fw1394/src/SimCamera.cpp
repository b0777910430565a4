/*
 * Simulates one camera node on the simulated bus. Register traffic enters through asyncRead and
 * asyncWrite, passes the silent switch and the injected faults, reaches the register model and is
 * logged. A write that completes a packet goes on to onPacket, which builds an answer and sends it
 * back through SimBus to an address the host supplied. The mutex m_ guards the register model,
 * faults, log and stored memory, and it is released before packets are handled or the bus is
 * called, because those paths take it again.
 */
#include "fw1394/SimCamera.h"

#include "fw1394/SimBus.h"

#include <cstdio>
#include <cstring>

namespace fw1394 {

namespace {

// Command codes the firmware answers with more than an echo.
constexpr uint8_t kCmdVersion = 1;
constexpr uint8_t kCmdStatus = 17;

} // namespace

SimCamera::SimCamera(uint64_t uniqueId, const Guid& interfaceClass, const std::string& vendorModel)
    : id_(uniqueId), class_(interfaceClass), vendorModel_(vendorModel) {}

SimCamera::~SimCamera() = default;

std::string SimCamera::interfacePath() const {
    // Sixteen hex digits and the terminator; an id of 0x1234 becomes 0000000000001234.
    char uid[17];
    std::snprintf(uid, sizeof uid, "%016llX", static_cast<unsigned long long>(id_));
    return "\\\\?\\1394#" + vendorModel_ + "#" + uid + "#" + GuidText(class_);
}

int SimCamera::nodeNumber() const {
    std::lock_guard<std::mutex> g(m_);
    return node_;
}

void SimCamera::setNodeNumber(int n) {
    std::lock_guard<std::mutex> g(m_);
    node_ = n;
}

uint64_t SimCamera::owner() const {
    std::lock_guard<std::mutex> g(m_);
    return regs_.owner();
}

uint32_t SimCamera::validWord() const {
    std::lock_guard<std::mutex> g(m_);
    return regs_.validWord();
}

// Both values change under one lock, so a register access cannot meet the new owner with the old
// valid word.
void SimCamera::setOwnership(uint64_t ownerId, uint32_t validWord) {
    std::lock_guard<std::mutex> g(m_);
    regs_.setOwner(ownerId);
    regs_.setValidWord(validWord);
}

bool SimCamera::channelRange(int channel, uint64_t* start) const {
    std::lock_guard<std::mutex> g(m_);
    return regs_.channelRange(channel, start);
}

void SimCamera::setSilent(bool silent) {
    std::lock_guard<std::mutex> g(m_);
    silent_ = silent;
}

bool SimCamera::silent() const {
    std::lock_guard<std::mutex> g(m_);
    return silent_;
}

void SimCamera::addFault(const Fault& f) {
    std::lock_guard<std::mutex> g(m_);
    faults_.push_back(f);
    // faultSeen_ runs parallel to faults_: the entry at the same index counts the accesses that
    // fault has matched, so the two must grow and clear together.
    faultSeen_.push_back(0);
}

void SimCamera::clearFaults() {
    std::lock_guard<std::mutex> g(m_);
    faults_.clear();
    faultSeen_.clear();
}

std::vector<Access> SimCamera::accesses() const {
    std::lock_guard<std::mutex> g(m_);
    return log_;
}

void SimCamera::clearAccesses() {
    std::lock_guard<std::mutex> g(m_);
    log_.clear();
}

// Caller holds m_. Counts the access against every fault of that kind aimed
// at it and reports the first that fires.
bool SimCamera::takeFault(bool write, uint32_t offset, Fault::Kind kind, Fault* hit) {
    bool fired = false;
    for (size_t i = 0; i < faults_.size(); ++i) {
        const Fault& f = faults_[i];
        if (f.kind != kind || f.write != write || f.offset != offset) continue;
        // Counted before the tests below, so a fault still in its skip phase, or beaten by an
        // earlier one, advances too.
        int seen = faultSeen_[i]++;
        if (fired || seen < f.skip) continue;
        // A negative count never runs out. With skip 2 and count 1, the first two matches pass,
        // the third fires and later ones pass again.
        if (f.count >= 0 && seen >= f.skip + f.count) continue;
        if (hit) *hit = f;
        fired = true;
    }
    return fired;
}

Status SimCamera::asyncWrite(uint32_t offset, const uint8_t* wire, uint32_t length) {
    RegisterModel::Packet packet;
    Status st = status::kSuccess;
    {
        std::lock_guard<std::mutex> g(m_);
        Fault f;
        // The order matters: a silent camera uses up no faults, and a faulted write never reaches
        // the register model.
        if (silent_) st = status::kRequestTimeout;
        else if (takeFault(true, offset, Fault::kFailAccess, &f)) st = f.status;
        else if (!wire || !regs_.write(offset, wire, length, &packet)) st = status::kAddressError;
        // Failed writes are logged too, with their status; a null buffer is logged as no bytes.
        log_.push_back(Access{true, offset, std::vector<uint8_t>(wire, wire + (wire ? length : 0)), st});
    }
    // Runs after the lock is gone, since onPacket locks m_ itself and std::mutex is not recursive.
    // The packet is handled on the writer's thread, before this write returns.
    if (st == status::kSuccess && !packet.quadlets.empty()) onPacket(packet);
    return st;
}

Status SimCamera::asyncRead(uint32_t offset, uint8_t* wire, uint32_t length) {
    std::lock_guard<std::mutex> g(m_);
    Status st = status::kSuccess;
    Fault f;
    if (silent_) st = status::kRequestTimeout;
    else if (takeFault(false, offset, Fault::kFailAccess, &f)) st = f.status;
    else if (!wire || !regs_.read(offset, wire, length)) st = status::kAddressError;
    // The buffer holds register data only after success, so a failed read is logged without bytes.
    log_.push_back(Access{false, offset,
                          st == status::kSuccess ? std::vector<uint8_t>(wire, wire + length)
                                                 : std::vector<uint8_t>(),
                          st});
    return st;
}

// Looks up where the host placed the channel and writes the quadlets there in big-endian order.
// The caller must not hold m_, because channelRange takes it.
Status SimCamera::answerOnChannel(int channel, const uint32_t* quadlets, size_t count) {
    uint64_t start = 0;
    if (!channelRange(channel, &start)) return status::kAddressError;
    std::vector<uint8_t> wire(count * 4);
    for (size_t i = 0; i < count; ++i) WriteBigEndian(wire.data() + 4 * i, quadlets[i]);
    return SimBus::Instance().nodeWrite(start, wire.data(), uint32_t(wire.size()));
}

// Expects eight command quadlets and a zeroed answer of 128 bytes; whatever is not set here stays
// zero. Byte 0 repeats the command code and byte 1 is the status.
void SimCamera::answerCommand(const uint32_t* command, uint8_t* answer) {
    uint8_t cmd[32];
    std::memcpy(cmd, command, 32);
    answer[0] = cmd[0];
    answer[1] = 0;
    if (cmd[0] == kCmdVersion) {
        answer[4] = 2;     // firmware 2.10 of 14 March 2025
        answer[5] = 10;
        answer[8] = 14;
        answer[9] = 3;
        // The year is stored low byte first: 0x07E9 is 2025.
        answer[10] = 0xE9;
        answer[11] = 0x07;
        std::snprintf(reinterpret_cast<char*>(answer + 12), 100, "VXC410 simulated firmware");
    } else if (cmd[0] == kCmdStatus) {
        answer[24] = 1;    // FPGA configured
    }
}

void SimCamera::answerFrameRequest(const uint32_t* request, std::vector<uint32_t>* answer) {
    // Close and abort need no state; everything else waits for the frame
    // model.
    uint32_t code = request[0] & 0xFF;
    uint32_t st = (code == 15 || code == 10) ? 0 : 1;
    // The code goes back in the low byte and the status in the top byte: code 15 gives 0x0000000F,
    // code 3 gives 0x01000003.
    answer->assign(1, code | (st << 24));
}

void SimCamera::setMemory(uint32_t kind, uint32_t subkind, uint32_t addr0, uint32_t addr1,
                          std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> g(m_);
    memory_[{kind, subkind, addr0, addr1}] = std::move(bytes);
}

// Returns an empty vector when nothing was stored under the key, which onDataRequest takes as the
// cue to send the pattern instead.
std::vector<uint8_t> SimCamera::memory(uint32_t kind, uint32_t subkind, uint32_t addr0, uint32_t addr1) const {
    std::lock_guard<std::mutex> g(m_);
    auto it = memory_.find({kind, subkind, addr0, addr1});
    return it == memory_.end() ? std::vector<uint8_t>() : it->second;
}

// A repeatable filler, so a reader can compute what to expect. The index >> 8 term makes
// neighbouring 256-byte blocks differ: for kind 1, subkind 2, index 1 gives 0x0D and index 257
// gives 0x0C.
uint8_t SimCamera::PatternByte(uint32_t kind, uint32_t subkind, uint32_t index) {
    return uint8_t((index * 31u) ^ (index >> 8) ^ (kind << 4) ^ subkind);
}

std::vector<std::vector<uint32_t>> SimCamera::listedCommands() const {
    std::lock_guard<std::mutex> g(m_);
    return listed_;
}

void SimCamera::onCommandList(const std::vector<uint8_t>& hostOrder) {
    // Each record is 36 bytes, a header and eight command quadlets, as in a packet written to the
    // command register. An incomplete tail is ignored: 80 bytes give two records.
    for (size_t off = 0; off + 36 <= hostOrder.size(); off += 36) {
        std::vector<uint32_t> q(9);
        std::memcpy(q.data(), hostOrder.data() + off, 36);
        {
            std::lock_guard<std::mutex> g(m_);
            listed_.push_back(q);
        }
        RegisterModel::Packet p;
        p.offset = RegisterModel::kCommandPacket;
        p.quadlets = q;
        onPacket(p);
    }
}

// Serves a block transfer. The request needs eight quadlets: kind word, length, transfer address
// (low, high), completion address (low, high) and the two memory addresses. Data moves first, then
// a completion record is written.
void SimCamera::onDataRequest(const std::vector<uint32_t>& q) {
    const uint32_t kindWord = q[0], length = q[1];
    const bool toCamera = (kindWord & 0xFFFF0000u) == 0x5AAA0000u;
    const uint32_t kind = (kindWord >> 8) & 0xFF, subkind = kindWord & 0xFF;
    const uint64_t transfer = (uint64_t(q[3]) << 32) | q[2];
    const uint64_t completion = (uint64_t(q[5]) << 32) | q[4];
    // The bus moves whole quadlets, so a length of 5 becomes 8 while 8 stays 8.
    const uint32_t rounded = (length + 3) & ~3u;
    Fault f;
    // 0x300 is the success code here; another value skips the transfer but still sends a
    // completion.
    uint32_t code = 0x300, echo = kindWord & 0xFFFF;
    {
        std::lock_guard<std::mutex> g(m_);
        // The three fault kinds are tested separately, so one request can get both an error code
        // and a bad echo. No answer wins over both and leaves without data or completion.
        if (takeFault(true, RegisterModel::kDataRequest, Fault::kNoAnswer, &f)) return;
        if (takeFault(true, RegisterModel::kDataRequest, Fault::kErrorStatus, &f)) code = f.status & 0xFFF;
        if (takeFault(true, RegisterModel::kDataRequest, Fault::kBadEcho, &f)) echo ^= 1;
    }
    std::vector<uint8_t> wire(rounded);
    if (code == 0x300 && toCamera) {
        if (SimBus::Instance().nodeRead(transfer, wire.data(), rounded) != status::kSuccess) return;
        std::vector<uint8_t> host(rounded);
        for (uint32_t i = 0; i < rounded; i += 4) {
            uint32_t v = ReadBigEndian(wire.data() + i);
            std::memcpy(host.data() + i, &v, 4);
        }
        // Drops the padding so the stored block has the requested length.
        host.resize(length);
        // This one address is executed as a command list rather than stored.
        if (kind == 3 && subkind == 1 && q[6] == 0 && q[7] == 0) {
            onCommandList(host);
        } else {
            std::lock_guard<std::mutex> g(m_);
            memory_[{kind, subkind, q[6], q[7]}] = host;
        }
    } else if (code == 0x300) {
        std::vector<uint8_t> host = memory(kind, subkind, q[6], q[7]);
        if (host.empty())
            for (uint32_t i = 0; i < length; ++i) host.push_back(PatternByte(kind, subkind, i));
        // Stored memory shorter than the request is filled with zeros, longer memory is cut.
        host.resize(rounded, 0);
        for (uint32_t i = 0; i < rounded; i += 4) {
            uint32_t v;
            std::memcpy(&v, host.data() + i, 4);
            WriteBigEndian(wire.data() + i, v);
        }
        if (SimBus::Instance().nodeWrite(transfer, wire.data(), rounded) != status::kSuccess) return;
    }
    uint8_t done[8];
    // Code in the upper half, echoed kind word in the lower: success for kind 2, subkind 1 is
    // 0x03000201.
    WriteBigEndian(done, (code << 16) | echo);
    // A failed transfer moved nothing.
    WriteBigEndian(done + 4, toCamera || code != 0x300 ? 0 : rounded);
    // Written last, so a host that sees the completion finds its data already in place.
    SimBus::Instance().nodeWrite(completion, done, 8);
}

// Chooses the handler by register offset and ignores other offsets. The caller must not hold m_.
void SimCamera::onPacket(const RegisterModel::Packet& packet) {
    if (packet.offset == RegisterModel::kDataRequest) {
        onDataRequest(packet.quadlets);
        return;
    }
    if (packet.offset == RegisterModel::kFrameRequest) {
        Fault f;
        {
            std::lock_guard<std::mutex> g(m_);
            if (takeFault(true, packet.offset, Fault::kNoAnswer, &f)) return;
        }
        std::vector<uint32_t> answer;
        answerFrameRequest(packet.quadlets.data(), &answer);
        if (answer.empty()) return;
        {
            std::lock_guard<std::mutex> g(m_);
            // The echo is spoiled before the status is replaced, so both faults can act on the
            // same answer; the status keeps just its low 8 bits.
            if (takeFault(true, packet.offset, Fault::kBadEcho, &f)) answer[0] ^= 0xFF;
            if (takeFault(true, packet.offset, Fault::kErrorStatus, &f))
                answer[0] = (answer[0] & 0x00FFFFFF) | (uint32_t(f.status & 0xFF) << 24);
        }
        answerOnChannel(5, answer.data(), answer.size());
        return;
    }
    if (packet.offset != RegisterModel::kCommandPacket) return;
    uint32_t header = packet.quadlets[0];
    int kind = int((header >> 8) & 0xFF);
    // Commands of kind 3 get no answer, and return before they can use up a fault.
    if (kind == 3) return;
    Fault f;
    {
        std::lock_guard<std::mutex> g(m_);
        if (takeFault(true, packet.offset, Fault::kNoAnswer, &f)) return;
    }
    // One header quadlet plus 128 answer bytes makes 33 quadlets.
    uint32_t out[33] = {};
    out[0] = header;
    uint8_t answer[128] = {};
    answerCommand(packet.quadlets.data() + 1, answer);
    {
        std::lock_guard<std::mutex> g(m_);
        if (takeFault(true, packet.offset, Fault::kBadEcho, &f)) answer[0] ^= 0xFF;
        if (takeFault(true, packet.offset, Fault::kErrorStatus, &f)) answer[1] = uint8_t(f.status);
    }
    std::memcpy(out + 1, answer, sizeof answer);
    // Kind 0 is answered on channel 1, the remaining kinds on channel 2.
    answerOnChannel(kind == 0 ? 1 : 2, out, 33);
}

} // namespace fw1394
