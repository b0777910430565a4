/*
 * Runs a comma-separated script of named steps against a TWAIN source and reports the outcomes as
 * lines of text. Parse turns the script into steps, and Run walks them all for the session state
 * it is given, acting only on those that belong to that state. Sender issues the custom triplets,
 * while ReadCurrent fetches capability values that the report helpers put into words. The progress
 * callbacks receive no context, so they reach the reporter through a global under a lock, which
 * Run fills and the destructor empties.
 */
#include "twainapp/CustomTriplets.h"

#include "CurrentItem.h"
#include "ManagerMemory.h"

#include "base/Text.h"
#include "twain/Constants.h"
#include "twain/Names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <sstream>

namespace twainapp {
namespace {

// The source's name buffer and histogram block.
constexpr size_t kNameBytes = 260;
constexpr size_t kHistogramBins = 4096;
// Four histograms lie one after another, 4 * 4096 * 4 = 65536 bytes in all.
constexpr size_t kHistogramBytes = 4 * kHistogramBins * sizeof(uint32_t);

// The names Parse accepts. A new step needs an entry here and a branch in Run; with the entry
// alone it would be accepted and then silently do nothing.
const char* const kSteps[] = {"livethread", "live",        "histogram", "overwrite", "reset",
                              "whitebalance", "calibration", "colorcal", "imagenumber", "shading",
                              "progress",   "abort",       "black",     "livewait", "captureabort",
                              "supportedcaps", "resolution"};

// Where the progress callbacks report; set while a script that handed them
// over runs.
std::mutex g_reportLock;
Reporter g_report;

// The lock is held while the reporter runs, so the destructor cannot clear it in the middle of a
// report. The reporter must not come back here on the same thread, because the mutex is not
// recursive. Without a reporter the text is dropped.
void Heard(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_reportLock);
    if (g_report) g_report(text);
}

TW_INT32 TWAIN_CALL ProgressInfo(TW_INT32 value) {
    Heard("The progress information callback heard " + std::to_string(value));
    return 0;
}

TW_INT32 TWAIN_CALL ProgressSteps(TW_INT32 a, TW_INT32 b, TW_INT32 c) {
    Heard("The progress steps callback heard " + std::to_string(a) + " " + std::to_string(b) + " " +
          std::to_string(c));
    return 0;
}

// A code without a known name still shows its number, such as "unknown (77)".
std::string Code(const char* name, TW_UINT16 value) {
    return std::string(name ? name : "unknown") + " (" + std::to_string(value) + ")";
}

// Sends one custom triplet and reports it: "Custom DAT/MSG: result[,
// condition][: detail]". `detail` is asked for only after the call.
class Sender {
public:
    Sender(const SourceCall& call, const Reporter& report) : call_(call), report_(report) {}

    // Returns the triplet's own result, whatever the status query below answers.
    TW_UINT16 send(TW_UINT32 dg, TW_UINT16 dat, const char* datName, TW_UINT16 msg, TW_MEMREF data,
                   const std::function<std::string(TW_UINT16 rc)>& detail = nullptr) {
        const TW_UINT16 rc = call_(dg, dat, msg, data);
        std::string line = std::string("Custom ") + datName + "/" + MessageName(msg) + ": " +
                           Code(ReturnCodeName(rc), rc);
        if (rc == TWRC_FAILURE) {
            // The condition is asked for straight after the failure, before another triplet can
            // replace it. If this query fails too, the line simply carries no condition.
            TW_STATUS status{};
            if (call_(DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS)
                line += ", condition " + Code(ConditionCodeName(status.ConditionCode), status.ConditionCode);
        }
        if (detail) {
            // The callback usually captures the buffer the triplet filled, so it has to run after
            // the call. It gets the return code in order to stay empty when the buffer holds no
            // answer.
            const std::string more = detail(rc);
            if (!more.empty()) line += ": " + more;
        }
        report_(line);
        return rc;
    }

private:
    static const char* MessageName(TW_UINT16 msg) {
        switch (msg) {
        case MSG_GET: return "MSG_GET";
        case MSG_GETCURRENT: return "MSG_GETCURRENT";
        case MSG_SET: return "MSG_SET";
        case MSG_RESET: return "MSG_RESET";
        default: return "MSG_?";
        }
    }

    // Held by reference: the call and the reporter must outlive the sender. Run creates it on its
    // stack from its own arguments.
    const SourceCall& call_;
    const Reporter& report_;
};

// A packed bitmap's size and header fields, as the application sees them.
std::string DescribeBitmap(TW_HANDLE handle) {
    if (!handle) return "no new image (null handle)";
    const auto* dib = ManagerLock(handle);
    // The size is worked out from the header: 640 x 480 at 24 bits gives 40 + 1920 * 480 = 921640
    // bytes. It is 0 for a header that describes no bitmap, and then the fields below are left
    // out.
    const size_t size = PackedDibBytes(dib);
    std::ostringstream text;
    text << "a bitmap of " << size << " bytes";
    if (dib && size >= 40) {
        int32_t width = 0, height = 0;
        uint16_t bits = 0;
        // Offsets 4, 8 and 14 are biWidth, biHeight and biBitCount of a BITMAPINFOHEADER. The
        // height may be negative, for top-down rows.
        std::memcpy(&width, dib + 4, 4);
        std::memcpy(&height, dib + 8, 4);
        std::memcpy(&bits, dib + 14, 2);
        text << ", " << width << " x " << height << ", " << bits << " bits";
    }
    ManagerUnlock(handle);
    return text.str();
}

// One poll; true when it gave a bitmap.
bool LivePoll(Sender& sender) {
    // Starts as null so that a source that leaves it alone counts as having no image.
    TW_HANDLE handle = nullptr;
    sender.send(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, "DAT_LIVEIMAGENATIVEXFER", MSG_GET, &handle,
                [&](TW_UINT16 rc) { return rc == TWRC_SUCCESS ? DescribeBitmap(handle) : std::string(); });
    // The handle decides, not the return code. The description was already made inside send, so
    // the block can be freed next.
    const bool bitmap = handle != nullptr;
    // The handle is the application's.
    ManagerFree(handle);
    return bitmap;
}

// Polls the live image until a bitmap comes, at most 30 times.
void LivePollUntilBitmap(Sender& sender) {
    // The polls follow each other without a pause, and each one adds its own report line.
    for (int poll = 0; poll < 30 && !LivePoll(sender); ++poll) {
    }
}

// The current value of a capability as the application reads it: a
// number of a one-value or an enumeration answer, or the text of a string
// item. false when the source answers none.
bool ReadCurrent(const SourceCall& call, TW_UINT16 id, double* number, std::string* text) {
    // The source fills in the container type and allocates the container; the application has to
    // free it. `number` and `text` may be null, and each is written only for an item of its kind.
    // The result tells only that an item was found, so callers give their variables a starting
    // value.
    TW_CAPABILITY cap{id, 0, nullptr};
    if (call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap) != TWRC_SUCCESS || !cap.hContainer) {
        // A source may fail and still leave a container; a null one is ignored by ManagerFree.
        ManagerFree(cap.hContainer);
        return false;
    }
    const uint8_t* block = ManagerLock(cap.hContainer);
    // The handle tells no length, so the size comes from the container's head, and CurrentItem
    // checks the item's position against it.
    const size_t size = ContainerBytes(block, cap.ConType);
    TW_UINT16 type = 0;
    const uint8_t* item = CurrentItem(block, size, cap.ConType, &type);
    const size_t itemSize = ItemBytes(type);
    const bool ok = item != nullptr;
    if (ok) {
        if (type == TWTY_STR255) {
            // The length is capped at the item's 256 bytes in case the string has no terminator.
            if (text) *text = std::string(reinterpret_cast<const char*>(item), strnlen(reinterpret_cast<const char*>(item), 256));
        } else if (type == TWTY_FIX32) {
            TW_FIX32 fix;
            std::memcpy(&fix, item, sizeof fix);
            // The whole part is signed and the fraction always adds: Whole -1 with Frac 32768 is
            // -1 + 0.5 = -0.5.
            if (number) *number = fix.Whole + fix.Frac / 65536.0;
        } else {
            int64_t value = 0;
            // The type decides the sign: the byte 0xFF is -1 as TWTY_INT8 and 255 as TWTY_UINT8.
            // The wider sizes below follow the same rule and are copied out, since an item in a
            // packed list may be unaligned.
            if (itemSize == 1) value = type == TWTY_INT8 ? int8_t(item[0]) : item[0];
            if (itemSize == 2) {
                uint16_t v;
                std::memcpy(&v, item, 2);
                value = type == TWTY_INT16 ? int16_t(v) : v;
            }
            if (itemSize == 4) {
                uint32_t v;
                std::memcpy(&v, item, 4);
                value = type == TWTY_INT32 ? int32_t(v) : v;
            }
            if (number) *number = double(value);
        }
    }
    // `item` points into the locked block, so its value had to be copied out before this.
    ManagerUnlock(cap.hContainer);
    ManagerFree(cap.hContainer);
    return ok;
}

// Four decimals at all times, so 300 becomes "300.0000".
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// CAP_PROGRESS_INFO, where the source leaves the outcome of a measurement.
void ReportProgressInformation(const SourceCall& call, const Reporter& report) {
    double value = 0;
    report(ReadCurrent(call, CAP_PROGRESS_INFO, &value, nullptr)
               ? "Progress information " + std::to_string(int64_t(value))
               : std::string("The progress information could not be read"));
}

// The white balance in force: its list entry and the three factors.
void ReportWhiteBalance(const SourceCall& call, const Reporter& report) {
    std::string name;
    double red = 0, green = 0, blue = 0;
    // The chain stops at the first value that cannot be read, and one message then stands for all
    // four. The progress information is reported either way.
    const bool ok = ReadCurrent(call, ICAP_WHITE_BALANCE, nullptr, &name) &&
                    ReadCurrent(call, ICAP_WHITE_BAL_RED, &red, nullptr) &&
                    ReadCurrent(call, ICAP_WHITE_BAL_GREEN, &green, nullptr) &&
                    ReadCurrent(call, ICAP_WHITE_BAL_BLUE, &blue, nullptr);
    report(ok ? "White balance \"" + name + "\": red " + Fixed(red) + ", green " + Fixed(green) + ", blue " +
                    Fixed(blue)
              : std::string("The white balance could not be read"));
    ReportProgressInformation(call, report);
}

// The colour matrix in force: its preset (1 a calibrated one) and the nine
// elements row by row.
void ReportColourMatrix(const SourceCall& call, const Reporter& report) {
    double preset = 0;
    // Without the preset nothing more is read, whereas a missing element further down only leaves
    // a question mark in its place, so the other elements keep their positions.
    if (!ReadCurrent(call, ICAP_USE_COLOR_MATRIX, &preset, nullptr)) {
        report("The colour matrix could not be read");
        return;
    }
    const TW_UINT16 elements[9] = {ICAP_COLOR_MATRIX00, ICAP_COLOR_MATRIX01, ICAP_COLOR_MATRIX02,
                                   ICAP_COLOR_MATRIX10, ICAP_COLOR_MATRIX11, ICAP_COLOR_MATRIX12,
                                   ICAP_COLOR_MATRIX20, ICAP_COLOR_MATRIX21, ICAP_COLOR_MATRIX22};
    std::string text = "Colour matrix " + std::to_string(int64_t(preset)) + ":";
    for (TW_UINT16 id : elements) {
        double value = 0;
        text += ReadCurrent(call, id, &value, nullptr) ? " " + Fixed(value) : std::string(" ?");
    }
    report(text);
}

// Sets a boolean capability to 1 as an application does, and reports it.
void SetFlag(const SourceCall& call, const Reporter& report, TW_UINT16 id, const char* name) {
    TW_CAPABILITY cap{id, TWON_ONEVALUE, ManagerAllocate(sizeof(TW_ONEVALUE))};
    // Stays a failure when the container cannot be allocated or locked; the source is then not
    // called at all.
    TW_UINT16 rc = TWRC_FAILURE;
    if (auto* one = reinterpret_cast<TW_ONEVALUE*>(const_cast<uint8_t*>(ManagerLock(cap.hContainer)))) {
        one->ItemType = TWTY_BOOL;
        one->Item = 1;
        // Unlocked before the call, because the source locks the handle itself to read it. The
        // container still belongs to the application and is freed after the call.
        ManagerUnlock(cap.hContainer);
        rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    }
    ManagerFree(cap.hContainer);
    report(std::string("Set ") + name + " to 1: " + Code(ReturnCodeName(rc), rc));
}

// A few of the image parameters the reset gives their defaults.
void ReportParameters(const SourceCall& call, const Reporter& report) {
    // The reset step calls this before and after its triplet, so the two lines can be compared. A
    // value that cannot be read shows as a question mark.
    const struct {
        TW_UINT16 id;
        const char* name;
    } parameters[] = {{ICAP_FLIP_HORIZONTAL, "ICAP_FLIP_HORIZONTAL"},
                      {ICAP_AUTOBRIGHT, "ICAP_AUTOBRIGHT"},
                      {ICAP_SHADOW, "ICAP_SHADOW"},
                      {ICAP_HIGHLIGHT, "ICAP_HIGHLIGHT"}};
    std::string text = "Parameters:";
    for (const auto& p : parameters) {
        double value = 0;
        text += std::string(" ") + p.name + " " +
                (ReadCurrent(call, p.id, &value, nullptr) ? std::to_string(int64_t(value)) : std::string("?"));
    }
    report(text);
}

// A measurement on a rectangle (normalised 0..10000) or its reset, each
// followed by `after`, which reports what it left.
struct Measurement {
    TW_UINT16 msg;
    std::array<int32_t, 4> rect;   // sent with MSG_SET
};

void Measure(Sender& sender, TW_UINT16 dat, const char* datName, std::initializer_list<Measurement> measurements,
             const std::function<void()>& after) {
    // Each entry is copied because the list's elements are const, while the triplet takes a
    // pointer to writable memory.
    for (Measurement m : measurements) {
        // Only MSG_SET carries a rectangle; a reset passes null. `after` runs even when the
        // triplet failed, which shows whether the values in force changed.
        sender.send(DG_IMAGE, dat, datName, m.msg, m.msg == MSG_SET ? m.rect.data() : nullptr);
        after();
    }
}

// CAP_SUPPORTEDCAPS as the application reads it: how many, and which of
// the capabilities a TWAIN application negotiates first are among them.
void ReportSupported(const SourceCall& call, const Reporter& report) {
    TW_CAPABILITY cap{CAP_SUPPORTEDCAPS, 0, nullptr};
    const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
    const uint8_t* block = rc == TWRC_SUCCESS ? ManagerLock(cap.hContainer) : nullptr;
    // The block is null when the call failed or the container could not be locked. A container of
    // another type ends here too, with the call's own return code in the message.
    if (!block || cap.ConType != TWON_ARRAY) {
        report("CAP_SUPPORTEDCAPS could not be read: " + Code(ReturnCodeName(rc), rc));
    } else {
        TW_UINT32 count = 0;
        std::memcpy(&count, block + offsetof(TW_ARRAY, NumItems), 4);
        std::vector<TW_UINT16> ids(count);
        // An empty vector may have a null data pointer, so nothing is copied for a count of 0.
        if (count) std::memcpy(ids.data(), block + offsetof(TW_ARRAY, ItemList), std::size_t(count) * 2);
        std::string text = "CAP_SUPPORTEDCAPS lists " + std::to_string(count) + " capabilities";
        const struct {
            TW_UINT16 id;
            const char* name;
        } wanted[] = {{ICAP_XFERMECH, "ICAP_XFERMECH"}, {ICAP_PIXELTYPE, "ICAP_PIXELTYPE"},
                      {ICAP_BITDEPTH, "ICAP_BITDEPTH"}, {ICAP_XRESOLUTION, "ICAP_XRESOLUTION"}};
        // Names are appended in the order of the table, such as ", with ICAP_XFERMECH, without
        // ICAP_PIXELTYPE".
        for (const auto& w : wanted)
            text += std::string(std::find(ids.begin(), ids.end(), w.id) != ids.end() ? ", with " : ", without ") + w.name;
        report(text);
    }
    ManagerUnlock(cap.hContainer);
    ManagerFree(cap.hContainer);
}

// ICAP_XRESOLUTION read, set to its current value as an application
// confirms a choice, and read back.
void NegotiateResolution(const SourceCall& call, const Reporter& report) {
    TW_CAPABILITY cap{ICAP_XRESOLUTION, 0, nullptr};
    // MSG_GET rather than MSG_GETCURRENT, because the whole list is needed to count the offered
    // values. CurrentItem then finds the current one in the same answer.
    TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
    const uint8_t* block = rc == TWRC_SUCCESS ? ManagerLock(cap.hContainer) : nullptr;
    TW_UINT16 type = 0;
    const uint8_t* item = CurrentItem(block, ContainerBytes(block, cap.ConType), cap.ConType, &type);
    // A one-value answer offers just its own value; only an enumeration has a count to read.
    TW_UINT32 offered = 1;
    if (block && cap.ConType == TWON_ENUMERATION) std::memcpy(&offered, block + offsetof(TW_ENUMERATION, NumItems), 4);
    // Holds the raw four bytes of the TW_FIX32, so the value goes back to the source bit for bit,
    // without a detour through a double.
    TW_UINT32 current = 0;
    if (item && type == TWTY_FIX32) std::memcpy(&current, item, 4);
    const bool ok = item && type == TWTY_FIX32;
    ManagerUnlock(cap.hContainer);
    ManagerFree(cap.hContainer);
    // All that is needed was copied before the container was freed. A range also ends here, since
    // CurrentItem reads only one-values and enumerations.
    if (!ok) {
        report("ICAP_XRESOLUTION could not be read: " + Code(ReturnCodeName(rc), rc));
        return;
    }
    TW_FIX32 fix;
    std::memcpy(&fix, &current, sizeof fix);
    // A fraction counts in 65536ths: Whole 300 and Frac 32768 make 300.5.
    const double dpi = fix.Whole + fix.Frac / 65536.0;
    TW_CAPABILITY set{ICAP_XRESOLUTION, TWON_ONEVALUE, ManagerAllocate(sizeof(TW_ONEVALUE))};
    // Reset so that the result of the read above is not reported for a set that could not be sent.
    rc = TWRC_FAILURE;
    if (auto* one = reinterpret_cast<TW_ONEVALUE*>(const_cast<uint8_t*>(ManagerLock(set.hContainer)))) {
        one->ItemType = TWTY_FIX32;
        // Item is a 32-bit field, and for TWTY_FIX32 it carries the structure's bytes, not a
        // converted integer.
        one->Item = current;
        ManagerUnlock(set.hContainer);
        rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set);
    }
    ManagerFree(set.hContainer);
    // Shows as -1.0000 in the report when the value cannot be read back.
    double kept = -1;
    ReadCurrent(call, ICAP_XRESOLUTION, &kept, nullptr);
    report("ICAP_XRESOLUTION offers " + std::to_string(offered) + " value(s), current " + Fixed(dpi) + "; set to " +
           Fixed(dpi) + ": " + Code(ReturnCodeName(rc), rc) + ", the source keeps " + Fixed(kept));
}

} // namespace

CustomTriplets::~CustomTriplets() {
    // Only an object that ran the progress step clears the global reporter. The source may still
    // hold the callbacks; they are free functions and find no reporter from then on. Taking the
    // lock waits for a report that is under way.
    if (!callbacksHanded_) return;
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_report = nullptr;
}

bool CustomTriplets::Parse(const std::string& list) {
    // Starting afresh lets the same object parse again. After a failure, the steps before the bad
    // one remain in the list, so the result has to be checked before Run.
    steps_.clear();
    error_.clear();
    std::stringstream in(list);
    // Every comma separates, so an argument cannot contain one. Spaces are not trimmed, and an
    // empty item, as in "live,,abort", is refused as an unknown step.
    for (std::string item; std::getline(in, item, ',');) {
        Step step;
        const size_t equals = item.find('=');
        // Without an equals sign the whole item is the name. Only the first sign splits:
        // "shading=a=b" has the argument "a=b".
        step.name = item.substr(0, equals);
        if (equals != std::string::npos) step.argument = item.substr(equals + 1);
        bool known = false;
        for (const char* name : kSteps) known = known || step.name == name;
        if (!known) {
            error_ = "unknown custom step \"" + step.name + "\"";
            return false;
        }
        // The upper limit leaves one byte of the 260-byte name buffer for the terminator; Run
        // copies the argument without checking it again.
        if (step.name == "shading" && (step.argument.empty() || step.argument.size() >= kNameBytes)) {
            error_ = "the shading step needs a path of 1 to 259 bytes";
            return false;
        }
        steps_.push_back(step);
    }
    if (steps_.empty()) error_ = "no custom step given";
    return error_.empty();
}

// Meant to be called for several session states with the same script. In TWAIN's numbering, state
// 4 is an open source, 5 an enabled one and 6 a transfer that is ready. A step with no part in the
// given state is passed over without a report.
void CustomTriplets::Run(int state, const SourceCall& call, const Reporter& report) {
    Sender sender(call, report);
    for (const Step& step : steps_) {
        if (state == 5) {
            if (step.name == "captureabort")
                sender.send(DG_IMAGE, DAT_ABORT_ACQUISITION, "DAT_ABORT_ACQUISITION", MSG_SET, nullptr);
            continue;
        }
        if (state == 6) {
            if (step.name == "live" || step.name == "livewait") {
                LivePoll(sender);
            } else if (step.name == "abort") {
                sender.send(DG_IMAGE, DAT_ABORT_ACQUISITION, "DAT_ABORT_ACQUISITION", MSG_SET, nullptr);
            }
            continue;
        }
        if (state != 4) continue;
        if (step.name == "live") {
            LivePoll(sender);
            LivePoll(sender);
        } else if (step.name == "livewait") {
            LivePollUntilBitmap(sender);
        } else if (step.name == "histogram") {
            // Filled with ones so that bins the source did not write stand out: an untouched
            // histogram totals 4096 * 4294967295 = 17592186040320.
            std::vector<uint32_t> bins(kHistogramBytes / sizeof(uint32_t), 0xFFFFFFFFu);
            sender.send(DG_IMAGE, DAT_HISTOGRAM_ARRAY, "DAT_HISTOGRAM_ARRAY", MSG_GET, bins.data(),
                        [&](TW_UINT16 rc) {
                            if (rc != TWRC_SUCCESS) return std::string();
                            std::string text = "totals";
                            for (size_t h = 0; h < 4; ++h) {
                                // 64 bits wide, since the sum of 4096 bins can exceed 32 bits.
                                uint64_t total = 0;
                                for (size_t i = 0; i < kHistogramBins; ++i) total += bins[h * kHistogramBins + i];
                                text += " " + std::to_string(total);
                            }
                            return text;
                        });
        } else if (step.name == "overwrite") {
            uint8_t flag = 0;
            auto read = [&] {
                // A marker that is neither 0 nor 1: "flag 238" in the report means the source
                // wrote nothing.
                flag = 0xEE;
                sender.send(DG_IMAGE, DAT_FILE_OVERWRITE, "DAT_FILE_OVERWRITE", MSG_GET, &flag,
                            [&](TW_UINT16) { return "flag " + std::to_string(flag); });
            };
            // Sets the flag to 0 and reads it back, then resets it and reads again, so both lines
            // show what the source really holds.
            sender.send(DG_IMAGE, DAT_FILE_OVERWRITE, "DAT_FILE_OVERWRITE", MSG_SET, &flag);
            read();
            sender.send(DG_IMAGE, DAT_FILE_OVERWRITE, "DAT_FILE_OVERWRITE", MSG_RESET, &flag);
            read();
        } else if (step.name == "reset") {
            // Two parameters away from their defaults first.
            SetFlag(call, report, ICAP_FLIP_HORIZONTAL, "ICAP_FLIP_HORIZONTAL");
            SetFlag(call, report, ICAP_AUTOBRIGHT, "ICAP_AUTOBRIGHT");
            ReportParameters(call, report);
            sender.send(DG_IMAGE, DAT_CONFIGURATION, "DAT_CONFIGURATION", MSG_RESET, nullptr);
            ReportParameters(call, report);
        } else if (step.name == "supportedcaps") {
            ReportSupported(call, report);
        } else if (step.name == "resolution") {
            NegotiateResolution(call, report);
        } else if (step.name == "livethread") {
            SetFlag(call, report, CAP_LIVE_THREAD_ACTIVE, "CAP_LIVE_THREAD_ACTIVE");
        } else if (step.name == "whitebalance") {
            // The middle of the image, then an empty rectangle (no usable
            // pixels), then the factors reset.
            Measure(sender, DAT_WHITE_BALANCE, "DAT_WHITE_BALANCE",
                    {{MSG_SET, {2500, 2500, 7500, 7500}}, {MSG_SET, {5000, 5000, 5000, 5000}}, {MSG_RESET, {}}},
                    [&] { ReportWhiteBalance(call, report); });
        } else if (step.name == "colorcal") {
            // The matrix before, after a calibration on the whole image,
            // after one on a rectangle too small for the chart's patches and
            // after the reset to the default matrix.
            ReportColourMatrix(call, report);
            Measure(sender, DAT_COLOR_CALIBRATION, "DAT_COLOR_CALIBRATION",
                    {{MSG_SET, {0, 0, 10000, 10000}}, {MSG_SET, {0, 0, 200, 200}}, {MSG_RESET, {}}},
                    [&] { ReportColourMatrix(call, report); });
        } else if (step.name == "calibration") {
            // Sends only the reset of the colour calibration; measuring on rectangles is the
            // colorcal step.
            sender.send(DG_IMAGE, DAT_COLOR_CALIBRATION, "DAT_COLOR_CALIBRATION", MSG_RESET, nullptr);
        } else if (step.name == "black") {
            // The result is put into words only on success, so this starting value shows only if
            // the source succeeds without writing.
            int32_t result = -1;
            sender.send(DG_IMAGE, DAT_BLACK_SHADING_REFERENCE, "DAT_BLACK_SHADING_REFERENCE", MSG_GET, &result,
                        [&](TW_UINT16 rc) {
                            return rc == TWRC_SUCCESS ? "the camera API's result " + std::to_string(result)
                                                      : std::string();
                        });
        } else if (step.name == "imagenumber") {
            uint32_t number = 0;
            sender.send(DG_IMAGE, DAT_IMAGE_NUMBER, "DAT_IMAGE_NUMBER", MSG_GET, &number);
        } else if (step.name == "shading") {
            char name[kNameBytes] = {};
            // The buffer is zero-filled and Parse allows at most 259 bytes, so the path stays
            // terminated.
            std::memcpy(name, step.argument.data(), step.argument.size());
            sender.send(DG_IMAGE, DAT_SHADING_REFERENCE, "DAT_SHADING_REFERENCE", MSG_GET, name);
            // Read before the next triplet, so that it belongs to the shading reference just
            // taken.
            ReportProgressInformation(call, report);
            char current[kNameBytes] = {};
            sender.send(DG_IMAGE, DAT_SHADING_REFERENCE, "DAT_SHADING_REFERENCE", MSG_GETCURRENT, current,
                        [&](TW_UINT16 rc) {
                            return rc == TWRC_SUCCESS ? "in use \"" + std::string(current, strnlen(current, kNameBytes)) + "\""
                                                      : std::string();
                        });
        } else if (step.name == "progress") {
            {
                // The reporter is in place before the source gets the callbacks, as it may use
                // them at once. The lock is released before the triplets go out; a callback made
                // during one of them would otherwise wait for it forever.
                std::lock_guard<std::mutex> lock(g_reportLock);
                g_report = report;
            }
            // Set before the triplets, whose results are not looked at, so the destructor clears
            // the reporter even if the source refuses them.
            callbacksHanded_ = true;
            sender.send(DG_CONTROL, DAT_PROGRESS_INFO_CALLBACK, "DAT_PROGRESS_INFO_CALLBACK", MSG_SET,
                        reinterpret_cast<TW_MEMREF>(&ProgressInfo));
            sender.send(DG_CONTROL, DAT_PROGRESS_STEPS_CALLBACK, "DAT_PROGRESS_STEPS_CALLBACK", MSG_SET,
                        reinterpret_cast<TW_MEMREF>(&ProgressSteps));
        }
    }
}

} // namespace twainapp
