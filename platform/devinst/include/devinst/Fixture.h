#pragma once
// The machine the device-installation kit and the device tree describe. Linux
// has neither, so both answer from a fixture file of controllers, their
// details and scripted install results, and device nodes (format in the
// README beside this layer). Every call and its arguments is recorded, so a
// test can see what a program asked and in which order.
//
// Without a fixture file the machine has no controller and no device below
// the root. A fixture that cannot be read or parsed counts as no fixture and
// leaves its reason in FixtureError.
//
// All functions may be called from any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace devinst {

// The fixture file. At the first call of the layer it is taken from the
// environment variable VXC_DEVINST_FIXTURE (so a program run from the command
// line can be pointed at one); SetFixtureFile replaces it. "" means none.
// The file is read again whenever it changes on disk.
void SetFixtureFile(const std::string& path);
std::string FixtureFile();

// Why the current fixture was not used ("" when it was, or when there is none):
// "<path>: line <n>: <reason>" or "<path>: cannot be read".
std::string FixtureError();

// One call of the kit or the device tree: its name ("T1394DI_GetDevNodeInfo",
// "CM_Get_Child_Ex", ...), its arguments as texts (numbers in decimal,
// handles as node instance ids, texts as read within their buffers) and its
// result.
struct RecordedCall {
    std::string name;
    std::vector<std::string> args;
    int64_t result;
};

std::vector<RecordedCall> RecordedCalls();
// Only the calls of one function, in order.
std::vector<RecordedCall> RecordedCalls(const std::string& name);
void ClearRecordedCalls();

// Sets the fixture file for a scope, with an empty call record, and restores
// the previous file after.
class ScopedFixtureFile {
public:
    explicit ScopedFixtureFile(const std::string& path) : previous_(FixtureFile()) {
        SetFixtureFile(path);
        ClearRecordedCalls();
    }
    ~ScopedFixtureFile() { SetFixtureFile(previous_); }
    ScopedFixtureFile(const ScopedFixtureFile&) = delete;
    ScopedFixtureFile& operator=(const ScopedFixtureFile&) = delete;

private:
    std::string previous_;
};

} // namespace devinst
