// Command lists, their answers on channel 2, and block transfers between
// host memory and camera memory through two temporary host ranges.
#include "Device.h"

#include "Quadlets.h"
#include "Trace.h"

#include <cstring>
#include <utility>
#include <vector>

namespace buslink {

namespace {

constexpr uint32_t kToCamera = 0x5AAA0000;
constexpr uint32_t kFromCamera = 0xCAAA0000;
// Sequence numbers run from 0 to 8191, which fits the 14 bits onCommandAnswer uses for its lookup.
constexpr uint32_t kSequenceWrap = 8192;
// Completion status codes of a data transfer.
constexpr uint32_t kCompletionDone = 0x300;
constexpr uint32_t kCompletionShortRead = 0xE12;   // a read that moved another byte count

bool IsTimeout(fw1394::Status st) {
    return st == fw1394::status::kRequestTimeout || st == fw1394::status::kWaitTimeout;
}

// A temporary host range owned by one handle for the length of a transfer.
struct TempRange {
    // Both are references, so the list and the handle must outlive this object.
    HostRangeList& list;
    fw1394::Device& handle;
    uint64_t start = 0;
    uint32_t size = 0;
    bool listed = false;

    TempRange(HostRangeList& l, fw1394::Device& h) : list(l), handle(h) {}
    bool map(uint32_t bytes, uint32_t access, uint32_t flags) {
        // Frees a range the handle may still have. The result is ignored, as there may be none.
        handle.IoControl(fw1394::ioctl::kFreeRange, nullptr, 0, nullptr, 0);
        listed = list.allocate(handle, bytes, access, flags, &start);
        size = bytes;
        return listed;
    }
    ~TempRange() {
        // Nothing is undone when map failed or was not called.
        if (!listed) return;
        handle.IoControl(fw1394::ioctl::kDisableRange, nullptr, 0, nullptr, 0);
        handle.IoControl(fw1394::ioctl::kFreeRange, nullptr, 0, nullptr, 0);
        // Removed from the list last, so the addresses are not given out again while the driver
        // still has them mapped.
        list.remove(start, size);
    }
};

} // namespace

// Packs each command into nine words, a header and 32 command bytes, and sends them all as one
// block. Three commands make 27 words, or 108 bytes, with 3000 ms for the transfer. BUSL_OK means
// that the camera took the list; the answers come separately through onCommandAnswer, so commands
// and response buffers must stay valid until then.
BusLResult Device::sendCommands(int32_t count, CameraCommand** list, CmdCB cb, uintptr_t user) {
    if (count <= 0) return BUSL_ERR_NO_MEMORY;
    if (!list) return BUSL_ERR_BAD_PARAMETER;
    // The whole list is checked before anything is registered, so a bad entry leaves no awaited
    // answers behind.
    for (int32_t i = 0; i < count; ++i)
        if (!list[i] || list[i]->timeoutMs == 0xFFFFFFFFu) return BUSL_ERR_BAD_PARAMETER;
    std::vector<uint32_t> packets;
    try {
        packets.assign(size_t(count) * 9, 0);
    } catch (const std::bad_alloc&) {
        return BUSL_ERR_NO_MEMORY;
    }
    std::vector<std::pair<uint32_t, CameraCommand*>> registered;
    {
        // Registered before the list is sent, because an answer can arrive while transferData is
        // still waiting for its completion.
        pfbase::CriticalSection::Guard g(pendingLock_);
        for (int32_t i = 0; i < count; ++i) {
            CameraCommand* c = list[i];
            uint32_t* p = packets.data() + size_t(i) * 9;
            // Only a command with a response buffer uses up a sequence number and gets an entry.
            // The others are sent with the send-only kind and no answer is expected.
            if (c->response) {
                uint32_t seq = sequence_;
                sequence_ = (sequence_ + 1) % kSequenceWrap;
                p[0] = uint32_t(c->tag) | (uint32_t(kKindList) << 8) | (seq << 16);
                // The first command byte is kept because the answer must repeat it. An entry still
                // waiting under the same number, 8192 answered commands back, is replaced.
                awaited_[seq] = Awaited{c->tag, kKindList, c->command[0], c};
                registered.emplace_back(seq, c);
            } else {
                p[0] = uint32_t(c->tag) | (uint32_t(kKindSendOnly) << 8);
            }
            std::memcpy(p + 1, c->command, 32);
        }
        // One callback pair per receiver: the last list's pair applies.
        cmdCb_ = cb;
        cmdUser_ = user;
    }
    uint32_t address[2] = {0, 0};
    // Sent without pendingLock_, so that answers can be taken in during the transfer.
    const BusLResult result = transferData(true, uint32_t(packets.size() * 4), packets.data(), 3, 1, address,
                                           uint32_t(count) * 1000);
    if (result != BUSL_OK) {
        // The caller was told the list failed and owns its commands again;
        // an answer the camera still sends must not be written into them.
        pfbase::CriticalSection::Guard g(pendingLock_);
        for (const auto& r : registered) {
            auto it = awaited_.find(r.first);
            // The number may have been given to another command since, so an entry is erased only
            // if it still points to this one.
            if (it != awaited_.end() && it->second.command == r.second) awaited_.erase(it);
        }
    }
    return result;
}

// Matches an answer to the command waiting for it, copies it into that command's response buffer
// and then calls the client. An answer that fits no entry is ignored.
void Device::onCommandAnswer(uint8_t* data, uint32_t bytes) {
    // One header word and 128 bytes of answer. A shorter packet leaves zeros at the end and a
    // longer one is cut.
    uint32_t answer[33] = {};
    std::memcpy(answer, data, std::min<uint32_t>(bytes, sizeof answer));
    BusToHost(answer, sizeof answer);
    // A header of 0x00050312 gives tag 0x12, kind 3 and sequence number 5.
    const uint32_t tag = answer[0] & 0xFF, kind = (answer[0] >> 8) & 0xFF, seq = answer[0] >> 16;
    const uint8_t* proper = reinterpret_cast<const uint8_t*>(answer + 1);
    CameraCommand* cmd = nullptr;
    CmdCB cb = nullptr;
    uintptr_t user = 0;
    {
        // The answer is written while the entry is still awaited, so a list
        // that failed meanwhile (and took its entries back) gets nothing.
        pfbase::CriticalSection::Guard g(pendingLock_);
        auto it = awaited_.find(seq & 0x3FFF);
        if (it == awaited_.end()) return;
        const Awaited& w = it->second;
        // An answer that does not fit leaves the entry waiting, so the right one can still arrive.
        if (w.tag != tag || w.kind != kind || w.code != proper[0]) return;
        cmd = w.command;
        awaited_.erase(it);
        if (!cmd->response) return;
        // Always copies 128 bytes, whatever the packet's length, so the response buffer must have
        // that much room.
        std::memcpy(cmd->response, proper, 128);
        cb = cmdCb_;
        user = cmdUser_;
    }
    // Called without the lock: the client may send further commands from
    // here or hand them to a thread of its own and wait for it.
    if (cb) cb(0, user, cmd);
}

// Moves a block by letting the camera access host memory itself. One temporary range holds the
// data and another, of 8 bytes, receives the camera's completion notice; a register write starts
// the transfer. Steps after the first failure are skipped by testing result, and the ranges are
// released on leaving the inner block. timeoutMs limits only the wait for the notice, not the
// setup.
BusLResult Device::transferData(bool toCamera, uint32_t length, void* data, uint32_t kind, uint32_t subkind,
                                const uint32_t* address, uint32_t timeoutMs) {
    const uint32_t bits = reportBits();
    if (!data || !address) return BUSL_ERR_BAD_PARAMETER;
    Trace(bits, kReportData, toCamera ? "Datatransfer host->camera\n" : "Datatransfer camera->host\n");
    // Held to the end, so a device runs one transfer at a time; both handles and their ranges
    // serve a single transfer.
    pfbase::CriticalSection::Guard g(transferLock_);
    Trace(bits, kReportData, "DataTransfer::Do started\n");
    BusLResult result = BUSL_OK;
    {
        auto ready = [this](auto& handle) {
            // Opened at first need and left open for the next transfer.
            return handle.IsOpen() ||
                   handle.OpenByClass(interfaceClass(), instanceIndex()) == fw1394::status::kSuccess;
        };
        // The transfer handles belong to a connection: a slot that only
        // keeps the id of a disconnected camera opens none.
        if (!open_ || !ready(completionHandle_) || !ready(transferHandle_)) {
            Trace(bits, kReportData, "Transferobject open failed\n");
            return BUSL_ERR_FAILED;
        }
        // Keeps the rounding below from wrapping: 0xFFFFFFFD + 3 would be 0.
        if (length > 0xFFFFFFFFu - 3) return BUSL_ERR_BAD_PARAMETER;
        // Up to whole quadlets, so 10 bytes become 12 and 12 stay 12.
        const uint32_t rounded = (length + 3) & ~3u;
        std::vector<uint8_t> staging;
        try {
            // A length of 0 still gets one quadlet, so there is a buffer to point to.
            staging.assign(rounded ? rounded : 4, 0);
        } catch (const std::bad_alloc&) {
            Trace(bits, kReportData, "DataTransfer::BusL_RES_NO_MEMORY\n");
            return BUSL_ERR_NO_MEMORY;
        }
        if (toCamera) {
            std::memcpy(staging.data(), data, length);
            // The swap is done in the copy, so the caller's data stays in host order. Padding
            // bytes are zero.
            HostToBus(staging.data(), rounded);
        }
        // Maps a host range; the trace names its address or the failure.
        auto map = [bits](TempRange& range, uint32_t size, uint32_t access, uint32_t flags, const char* name,
                          const char* failure) {
            if (!range.map(size, access, flags)) {
                Trace(bits, kReportData, "TransferData::Do: %s\n", failure);
                return false;
            }
            Trace(bits, kReportData, "AddressRange %s: %8.8lX%8.8lX \n", name,
                  static_cast<unsigned long>(range.start >> 32), static_cast<unsigned long>(range.start & 0xFFFFFFFF));
            return true;
        };
        TempRange completion(hostRanges(), completionHandle_);
        if (!map(completion, 8, fw1394::kAccessNodeWrites, 32, "Completion", "Map error1"))
            result = BUSL_ERR_TRANSFER_SETUP;
        TempRange transfer(hostRanges(), transferHandle_);
        // A size that is a multiple of 65536 is mapped one quadlet larger: 65536 becomes 65540 and
        // 0 becomes 4, while 100 stays 100.
        const uint32_t mapped = rounded + (rounded % 65536 == 0 ? 4 : 0);
        if (result == BUSL_OK &&
            !map(transfer, mapped, toCamera ? fw1394::kAccessNodeReads : fw1394::kAccessNodeWrites, 0, "Transfer",
                 "Map error2"))
            result = BUSL_ERR_TRANSFER_SETUP;
        if (result == BUSL_OK && !toCamera) {
            // Enabled before the request goes out, since the camera may start writing as soon as
            // it has it.
            fw1394::Status st = transferHandle_.IoControl(fw1394::ioctl::kEnableRange, nullptr, 0, nullptr, 0);
            Trace(bits, kReportData, "tt_form_camera: EnableAddressRange(Data): vhpdstate=%u\n", st);
            if (st != fw1394::status::kSuccess) {
                Trace(bits, kReportData, "TransferData::Do: Map error3\n");
                result = BUSL_ERR_TRANSFER_SETUP;
            }
        }
        if (result == BUSL_OK) {
            uint8_t zero[8] = {};
            uint32_t offset = 0;
            fw1394::Status st =
                completionHandle_.IoControl(fw1394::ioctl::kWriteRangeBuffer, &offset, 4, zero, sizeof zero);
            Trace(bits, kReportData, "Completion.AddressRangeWriteBuffer: vhpdstate=%u\n", st);
            if (st != fw1394::status::kSuccess) {
                Trace(bits, kReportData, "TransferData::Do: Map error4\n");
                result = BUSL_ERR_TRANSFER_SETUP;
            } else {
                st = completionHandle_.IoControl(fw1394::ioctl::kEnableRange, nullptr, 0, nullptr, 0);
                Trace(bits, kReportData, "Completion.EnableAddressRange: vhpdstate=%u\n", st);
                if (st != fw1394::status::kSuccess) {
                    Trace(bits, kReportData, "TransferData::Do: Completion.EnableAddressRange error\n");
                    result = BUSL_ERR_TRANSFER_SETUP;
                }
            }
        }
        uint8_t notice[sizeof(fw1394::RangeNotice) + 8] = {};
        fw1394::Overlapped ov;
        if (result == BUSL_OK) {
            fw1394::Status st =
                completionHandle_.Submit(ov, fw1394::ioctl::kWaitRangeWrite, nullptr, 0, notice, sizeof notice);
            if (st != fw1394::status::kPending && st != fw1394::status::kSuccess) result = BUSL_ERR_TRANSFER_SETUP;
        }
        if (result == BUSL_OK && toCamera) {
            uint32_t offset = 0;
            // The data is put in place before the range is enabled, so the camera cannot read a
            // partly filled one.
            fw1394::Status st = transferHandle_.IoControl(fw1394::ioctl::kWriteRangeBuffer, &offset, 4,
                                                          staging.data(), rounded);
            Trace(bits, kReportData, "to_camera:AddressRangeWriteBuffer(DataBuf): vhpdstate=%u\n", st);
            if (st == fw1394::status::kSuccess) {
                st = transferHandle_.IoControl(fw1394::ioctl::kEnableRange, nullptr, 0, nullptr, 0);
                Trace(bits, kReportData, "to_camera:EnableAdressRang: vhpdstate=%u\n", st);
            }
            if (st != fw1394::status::kSuccess) {
                Trace(bits, kReportData, "TransferData::Do AddressRangeWriteBuffer failed\n");
                result = BUSL_ERR_TRANSFER_SETUP;
            }
        }
        // Sending kind 3 with subkind 1 gives 0x5AAA0301. The camera repeats the lower half,
        // 0x0301, in its completion.
        const uint32_t kindWord = (toCamera ? kToCamera : kFromCamera) | ((kind & 0xFF) << 8) | (subkind & 0xFF);
        if (result == BUSL_OK) {
            // Carries the caller's exact length, not the rounded one. The 64-bit addresses go with
            // the lower word first.
            uint32_t request[8] = {kindWord,
                                   length,
                                   uint32_t(transfer.start),
                                   uint32_t(transfer.start >> 32),
                                   uint32_t(completion.start),
                                   uint32_t(completion.start >> 32),
                                   address[0],
                                   address[1]};
            if (writeRegister(kRegDataRequest, request, 8, pfbase::kInfinite) != fw1394::status::kSuccess) {
                Trace(bits, kReportData, "Send Datarequest failed\n");
                result = BUSL_ERR_TRANSFER_SETUP;
            }
        }
        if (result == BUSL_OK) {
            uint32_t got = 0;
            // The request was submitted earlier; this waits for the camera's write to the
            // completion range.
            fw1394::Status st = completionHandle_.Wait(ov, timeoutMs, &got);
            fw1394::RangeNotice n{};
            std::memcpy(&n, notice, sizeof n);
            if (IsTimeout(st)) {
                Trace(bits, kReportData, "TransferData::Do  Timeout\n");
                result = BUSL_ERR_TIMEOUT;
            } else if (st != fw1394::status::kSuccess || n.bytes != 8) {
                result = BUSL_ERR_TRANSFER_SETUP;
            } else {
                uint32_t words[2];
                std::memcpy(words, notice + sizeof n, 8);
                BusToHost(words, 8);
                // A first word of 0x03000301 gives code 0x300 and echo 0x0301; the top four bits
                // are left out.
                const uint32_t code = (words[0] >> 16) & 0xFFF, echo = words[0] & 0xFFFF;
                Trace(bits, kReportData, "DataTransfer::complete\n");
                Trace(bits, kReportData, "DataTransfer success=%4.4x\n", code);
                // When reading, code 0xE12 is also accepted if the second word equals the rounded
                // size. For a length of 10 the camera may report 12 bytes, which is the whole
                // block with its padding.
                const bool accepted =
                    (!toCamera && code == kCompletionShortRead) ? words[1] == rounded : code == kCompletionDone;
                // The echo ties the notice to this request's kind and subkind; one that names
                // another kind is not taken as success.
                if (accepted && echo == (kindWord & 0xFFFF)) {
                    if (!toCamera) {
                        uint32_t offset = 0;
                        if (transferHandle_.IoControl(fw1394::ioctl::kReadRangeBuffer, &offset, 4,
                                                      staging.data(), rounded) != fw1394::status::kSuccess) {
                            result = BUSL_ERR_TRANSFER_SETUP;
                        } else {
                            BusToHost(staging.data(), rounded);
                            // Only the exact length is copied out, so the padding never runs past
                            // the caller's buffer.
                            std::memcpy(data, staging.data(), length);
                        }
                    }
                } else if (accepted && code == kCompletionDone) {
                    Trace(bits, kReportData, "TransferData::Do: mismatch\n");
                    result = BUSL_ERR_TRANSFER_MISMATCH;
                } else if (code >= BUSL_ERR_CAMERA_TRANSFER_FIRST && code <= BUSL_ERR_CAMERA_TRANSFER_LAST) {
                    // Codes within the camera's own error range are handed to the caller
                    // unchanged.
                    result = BusLResult(code);
                } else if (code == 0xE10) {
                    result = BUSL_ERR_TRANSFER_E10;
                } else if (code == 0xE11) {
                    result = BUSL_ERR_TRANSFER_E11;
                } else if (code == kCompletionShortRead) {
                    result = BUSL_ERR_TRANSFER_E12;
                } else {
                    result = BUSL_ERR_TRANSFER_MISMATCH;
                }
            }
        } else if (ov.pending()) {
            completionHandle_.Wait(ov, 0);
        }
    }
    // The temporary ranges are already gone here, but transferLock_ is still held, also during the
    // status refresh below.
    Trace(bits, kReportData, "DataTransfer::Do finished\n");
    // A configuration download changes what the camera reports about itself.
    if (result == BUSL_OK && toCamera && kind == 2) createCamStatus();
    return result;
}

} // namespace buslink
