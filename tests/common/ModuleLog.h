#pragma once
// The test program is the deliverable the exception object is compiled
// into: its log object reads the mask when it is made, so a test that needs
// another mask makes a new one for its duration.
#include "tracex/Tracex.h"

#include <string>
#include <vector>

namespace kbtest {

class LogMaskScope {
public:
    explicit LogMaskScope(const char* mask);
    ~LogMaskScope();
    LogMaskScope(const LogMaskScope&) = delete;
    LogMaskScope& operator=(const LogMaskScope&) = delete;
};

// The write entries a capture saw (module start and end left out).
std::vector<tracex::Entry> Writes(const tracex::Capture& capture);

} // namespace kbtest
