#pragma once
// How every public operation of the module runs: with the module's own
// state switched in (its strings, its application's title on message
// boxes) and inside the error scope, so an error ends as one message box and
// never reaches the caller.
#include "Module.h"

#include "common/KbErrorScope.h"

#include "classlib/App.h"
#include "com/ErrorInfo.h"

namespace kbxml {

// Error information left on the thread by an earlier call must not be
// mistaken for that of a call failing now, so the slot starts empty.
inline void ClearThreadErrorInfo() noexcept { pfcom::SetErrorInfo(0, nullptr); }

template <class Body>
void RunOperation(const char* function, const char* sourceFile, int line, Body&& body) noexcept {
    classlib::ModuleStateScope state(ModuleAnchor());
    ClearThreadErrorInfo();
    RunInKbErrorScope(kSource, function, sourceFile, line, body);
}

} // namespace kbxml

// `function` is the class name, two colons and the operation's name; the
// body is a callable (variadic only because a lambda may hold commas).
#define KBXML_OPERATION(function, ...) ::kbxml::RunOperation(function, __FILE__, __LINE__, __VA_ARGS__)
