#pragma once
// The logging library the XML module and the data source write their traces
// through. Its entry points keep their names; texts and source-file paths are
// UTF-16, as the "W" of their names says.
//
// The log-type mask comes from the environment variable VXC_TRACEX_LOGTYPE
// (decimal, or hexadecimal with "0x"; missing or malformed: 0, logging off),
// read afresh by every GetLogType: a module reads it once at its load and
// keeps it (CTracex, tracex/TracexModule.h), so a test sets the variable
// before it loads the module. Entries go to every live tracex::Capture and,
// when VXC_TRACEX_FILE names a file or SetLogFile chose one, are appended to
// that file. All functions may be called from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#define TRACEX_CALL
#define TRACEX_EXPORT extern "C" __attribute__((visibility("default")))
#define TRACEX_API __attribute__((visibility("default")))

// The mask bits the callers use; an entry's level is the bit it was written
// under.
enum : int32_t {
    kTracexErrors = 1,          // error texts
    kTracexNotifications = 4,   // source-manager notifications, image information, capability values
    kTracexTriplets = 8,        // every triplet and timing traces
};

TRACEX_EXPORT int32_t TRACEX_CALL GetLogType();
// Prepares the library; returns 1. Calling it again changes nothing.
TRACEX_EXPORT int32_t TRACEX_CALL LogInit();
// Null texts are written as empty ones.
TRACEX_EXPORT void TRACEX_CALL LogWriteW(int32_t level, const char16_t* text,
                                         const char16_t* sourceFile, int32_t line);
TRACEX_EXPORT void TRACEX_CALL LogModuleStartW(const char16_t* modulePath);
TRACEX_EXPORT void TRACEX_CALL LogModuleEndW(const char16_t* modulePath);

namespace tracex {

constexpr const char* kMaskVariable = "VXC_TRACEX_LOGTYPE";
constexpr const char* kFileVariable = "VXC_TRACEX_FILE";

struct Entry {
    enum class Kind { Write, ModuleStart, ModuleEnd };
    Kind kind;
    int32_t level;        // 0 for module start and end
    std::string text;     // UTF-8; the module path for start and end
    std::string file;     // UTF-8
    int32_t line;
};

// The file every entry is appended to from now on; "" writes to no file.
// Overrides VXC_TRACEX_FILE for the rest of the process.
TRACEX_API void SetLogFile(const std::string& path);

// Collects every entry while it lives. Several captures may be alive at
// once; each sees everything.
class TRACEX_API Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Entry> entries() const;
    void clear();
    void add(const Entry& entry);

private:
    mutable std::mutex m_;   // guards entries_
    std::vector<Entry> entries_;
};

} // namespace tracex
