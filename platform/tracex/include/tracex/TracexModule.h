#pragma once
// The log object of one deliverable: reads the logging library's mask once
// when the deliverable loads and keeps it, announces the module to the
// library and ends its log at unload. Each deliverable holds one as a
// module-global object, so a change of the mask after load is not seen until
// the deliverable is loaded again. Header-only: the object lives in the
// deliverable, not in the library.
#include "tracex/Tracex.h"

#include "base/Module.h"
#include "base/Text.h"

#include <cstdint>
#include <string>

class CTracex {
public:
    // `ownFileName` is the deliverable's file name ("VemorVXC410.ds"); it is
    // replaced by the loaded file's full path when that is found. Only the
    // data source asks for LogInit.
    // Runs at load: memory running out here turns logging off rather than
    // ending the process.
    CTracex(const char* ownFileName, bool callLogInit) noexcept {
        try {
            modulePath_ = ownFileName ? ownFileName : "";
            if (callLogInit) LogInit();
            mask_ = GetLogType();
            if (mask_ == 0) return;
            std::string full;
            // A path longer than the old 260-character limit is kept whole.
            if (pfbase::LoadedModulePath(modulePath_, &full)) modulePath_ = full;
            LogModuleStartW(pfbase::Utf8ToUtf16(modulePath_).c_str());
        } catch (...) {
            mask_ = 0;
        }
    }
    ~CTracex() {
        try {
            if (mask_ != 0) LogModuleEndW(pfbase::Utf8ToUtf16(modulePath_).c_str());
        } catch (...) {
        }
    }
    CTracex(const CTracex&) = delete;
    CTracex& operator=(const CTracex&) = delete;

    int32_t mask() const { return mask_; }
    const std::string& modulePath() const { return modulePath_; }
    bool enabled(int32_t bit) const { return (mask_ & bit) != 0; }

    // Writes `text` with `bit` as its level when the cached mask has the bit.
    // A trace is never worth a failure: an entry that cannot be built is
    // dropped.
    void write(int32_t bit, const std::string& text, const char* sourceFile, int32_t line) const noexcept {
        if (!enabled(bit)) return;
        try {
            LogWriteW(bit, pfbase::Utf8ToUtf16(text).c_str(),
                      pfbase::Utf8ToUtf16(sourceFile ? sourceFile : "").c_str(), line);
        } catch (...) {
        }
    }

private:
    int32_t mask_ = 0;
    std::string modulePath_;
};
