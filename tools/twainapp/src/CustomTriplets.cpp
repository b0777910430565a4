#include "twainapp/CustomTriplets.h"

#include "base/GlobalMemory.h"
#include "base/Text.h"
#include "twain/Constants.h"
#include "twain/Names.h"

#include <cstring>
#include <mutex>
#include <sstream>

namespace twainapp {
namespace {

// The source's name buffer and histogram block.
constexpr size_t kNameBytes = 260;
constexpr size_t kHistogramBins = 4096;
constexpr size_t kHistogramBytes = 4 * kHistogramBins * sizeof(uint32_t);

const char* const kSteps[] = {"live",        "histogram",   "overwrite", "reset",    "whitebalance",
                              "calibration", "imagenumber", "shading",   "progress", "abort"};

// Where the progress callbacks report; set while a script that handed them
// over runs.
std::mutex g_reportLock;
Reporter g_report;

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

std::string Code(const char* name, TW_UINT16 value) {
    return std::string(name ? name : "unknown") + " (" + std::to_string(value) + ")";
}

// Sends one custom triplet and reports it: "Custom DAT/MSG: result[,
// condition][: detail]". `detail` is asked for only after the call.
class Sender {
public:
    Sender(const SourceCall& call, const Reporter& report) : call_(call), report_(report) {}

    TW_UINT16 send(TW_UINT32 dg, TW_UINT16 dat, const char* datName, TW_UINT16 msg, TW_MEMREF data,
                   const std::function<std::string(TW_UINT16 rc)>& detail = nullptr) {
        const TW_UINT16 rc = call_(dg, dat, msg, data);
        std::string line = std::string("Custom ") + datName + "/" + MessageName(msg) + ": " +
                           Code(ReturnCodeName(rc), rc);
        if (rc == TWRC_FAILURE) {
            TW_STATUS status{};
            if (call_(DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS)
                line += ", condition " + Code(ConditionCodeName(status.ConditionCode), status.ConditionCode);
        }
        if (detail) {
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

    const SourceCall& call_;
    const Reporter& report_;
};

// A packed bitmap's size and header fields, as the application sees them.
std::string DescribeBitmap(TW_HANDLE handle) {
    if (!handle) return "no new image (null handle)";
    const size_t size = pfbase::GlobalSize(handle);
    const auto* dib = static_cast<const uint8_t*>(pfbase::GlobalLock(handle));
    std::ostringstream text;
    text << "a bitmap of " << size << " bytes";
    if (dib && size >= 40) {
        int32_t width = 0, height = 0;
        uint16_t bits = 0;
        std::memcpy(&width, dib + 4, 4);
        std::memcpy(&height, dib + 8, 4);
        std::memcpy(&bits, dib + 14, 2);
        text << ", " << width << " x " << height << ", " << bits << " bits";
    }
    pfbase::GlobalUnlock(handle);
    return text.str();
}

void LivePoll(Sender& sender) {
    TW_HANDLE handle = nullptr;
    sender.send(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, "DAT_LIVEIMAGENATIVEXFER", MSG_GET, &handle,
                [&](TW_UINT16 rc) { return rc == TWRC_SUCCESS ? DescribeBitmap(handle) : std::string(); });
    // The handle is the application's.
    pfbase::GlobalFree(handle);
}

} // namespace

CustomTriplets::~CustomTriplets() {
    if (!callbacksHanded_) return;
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_report = nullptr;
}

bool CustomTriplets::Parse(const std::string& list) {
    steps_.clear();
    error_.clear();
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        Step step;
        const size_t equals = item.find('=');
        step.name = item.substr(0, equals);
        if (equals != std::string::npos) step.argument = item.substr(equals + 1);
        bool known = false;
        for (const char* name : kSteps) known = known || step.name == name;
        if (!known) {
            error_ = "unknown custom step \"" + step.name + "\"";
            return false;
        }
        if (step.name == "shading" && (step.argument.empty() || step.argument.size() >= kNameBytes)) {
            error_ = "the shading step needs a path of 1 to 259 bytes";
            return false;
        }
        steps_.push_back(step);
    }
    if (steps_.empty()) error_ = "no custom step given";
    return error_.empty();
}

void CustomTriplets::Run(int state, const SourceCall& call, const Reporter& report) {
    Sender sender(call, report);
    for (const Step& step : steps_) {
        if (state == 6) {
            if (step.name == "live") {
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
        } else if (step.name == "histogram") {
            std::vector<uint32_t> bins(kHistogramBytes / sizeof(uint32_t), 0xFFFFFFFFu);
            sender.send(DG_IMAGE, DAT_HISTOGRAM_ARRAY, "DAT_HISTOGRAM_ARRAY", MSG_GET, bins.data(),
                        [&](TW_UINT16 rc) {
                            if (rc != TWRC_SUCCESS) return std::string();
                            std::string text = "totals";
                            for (size_t h = 0; h < 4; ++h) {
                                uint64_t total = 0;
                                for (size_t i = 0; i < kHistogramBins; ++i) total += bins[h * kHistogramBins + i];
                                text += " " + std::to_string(total);
                            }
                            return text;
                        });
        } else if (step.name == "overwrite") {
            uint8_t flag = 0;
            auto read = [&] {
                flag = 0xEE;
                sender.send(DG_IMAGE, DAT_FILE_OVERWRITE, "DAT_FILE_OVERWRITE", MSG_GET, &flag,
                            [&](TW_UINT16) { return "flag " + std::to_string(flag); });
            };
            sender.send(DG_IMAGE, DAT_FILE_OVERWRITE, "DAT_FILE_OVERWRITE", MSG_SET, &flag);
            read();
            sender.send(DG_IMAGE, DAT_FILE_OVERWRITE, "DAT_FILE_OVERWRITE", MSG_RESET, &flag);
            read();
        } else if (step.name == "reset") {
            sender.send(DG_IMAGE, DAT_CONFIGURATION, "DAT_CONFIGURATION", MSG_RESET, nullptr);
        } else if (step.name == "whitebalance") {
            int32_t rect[4] = {2500, 2500, 7500, 7500};
            sender.send(DG_IMAGE, DAT_WHITE_BALANCE, "DAT_WHITE_BALANCE", MSG_SET, rect);
        } else if (step.name == "calibration") {
            sender.send(DG_IMAGE, DAT_COLOR_CALIBRATION, "DAT_COLOR_CALIBRATION", MSG_RESET, nullptr);
        } else if (step.name == "imagenumber") {
            uint32_t number = 0;
            sender.send(DG_IMAGE, DAT_IMAGE_NUMBER, "DAT_IMAGE_NUMBER", MSG_GET, &number);
        } else if (step.name == "shading") {
            char name[kNameBytes] = {};
            std::memcpy(name, step.argument.data(), step.argument.size());
            sender.send(DG_IMAGE, DAT_SHADING_REFERENCE, "DAT_SHADING_REFERENCE", MSG_GET, name);
            char current[kNameBytes] = {};
            sender.send(DG_IMAGE, DAT_SHADING_REFERENCE, "DAT_SHADING_REFERENCE", MSG_GETCURRENT, current,
                        [&](TW_UINT16 rc) {
                            return rc == TWRC_SUCCESS ? "in use \"" + std::string(current, strnlen(current, kNameBytes)) + "\""
                                                      : std::string();
                        });
        } else if (step.name == "progress") {
            {
                std::lock_guard<std::mutex> lock(g_reportLock);
                g_report = report;
            }
            callbacksHanded_ = true;
            sender.send(DG_CONTROL, DAT_PROGRESS_INFO_CALLBACK, "DAT_PROGRESS_INFO_CALLBACK", MSG_SET,
                        reinterpret_cast<TW_MEMREF>(&ProgressInfo));
            sender.send(DG_CONTROL, DAT_PROGRESS_STEPS_CALLBACK, "DAT_PROGRESS_STEPS_CALLBACK", MSG_SET,
                        reinterpret_cast<TW_MEMREF>(&ProgressSteps));
        }
    }
}

} // namespace twainapp
