#pragma once
// The machine a fixture describes, and the one current instance behind the
// kit and device-tree calls. Internal to the layer.
#include "devinst/DeviceTree.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace devinst {

struct Node {
    std::string instanceId;
    int parent = -1;              // index into Machine::nodes; -1 only for the root
    std::vector<int> children;    // in file order
    // Property code -> its entries (one for a text, several for a list).
    std::map<uint32_t, std::vector<std::string>> properties;
};

struct Controller {
    std::string instanceId;
    int node = 0;                         // its node in Machine::nodes
    std::string description;
    std::array<std::string, 8> details;   // by code 1..7; [0] unused
    std::array<int32_t, 8> detailResults{};
    int32_t infoResult = 0;
    uint32_t status = 0;
    uint32_t problem = 0;
    int32_t kitResult = 0;
    int32_t kitReboot = 0;
    int32_t builtInResult = 0;
    int32_t builtInReboot = 0;
};

struct SetupClass {
    GUID guid;
    std::string name;
};

struct Machine {
    int32_t apiVersion = 1;
    int32_t admin = 1;
    bool hasOs = false;
    int32_t osId = 0;
    bool hasOsResult = false;
    int32_t osResult = 0;
    std::vector<Controller> controllers;
    std::vector<Node> nodes;      // [0] is the root
    std::vector<SetupClass> setupClasses;

    Machine();
    int findNode(const std::string& instanceId) const;   // -1 when missing
    int findController(const std::string& instanceId) const;
};

// Parses a fixture. false with "line <n>: <reason>" in `error` when a line
// cannot be taken; `machine` is then left as it was.
bool ParseFixture(const std::string& text, Machine* machine, std::string* error);

// "{xxxxxxxx-...}" or without braces.
bool ParseGuidText(const std::string& text, GUID* guid);

// Runs one public call; an allocation failure inside becomes the call's own
// out-of-memory result instead of leaving the layer.
template <class R, class F>
R Guarded(R onNoMemory, F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return onNoMemory;
    }
}

// The current machine, read again when the fixture setting or file changed.
// Callers hold the lock for as long as they use the machine or its handles.
class MachineAccess {
public:
    MachineAccess();
    const Machine& machine() const { return *machine_; }
    // Generation of the current machine; node handles carry it.
    uint32_t generation() const { return generation_; }
    // Records one call.
    void record(const char* name, std::vector<std::string> args, int64_t result);

private:
    std::unique_lock<std::mutex> lock_;
    const Machine* machine_;
    uint32_t generation_;
};

} // namespace devinst
