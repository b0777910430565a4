#pragma once
// The module state of the class library: which module's resources and which
// application object serve the calling thread. A thread starts with the
// program's; an entry point of a library that must use its own resources
// switches for the call (ModuleStateScope), as the library's entry points
// always did. The application object of a module gives the title of the
// message boxes shown on its behalf.
//
// The state is per thread; the table of application objects may be read and
// changed from any thread.
#include "classlib/RuntimeClass.h"

#include "base/Interaction.h"
#include "base/Module.h"

#include <cstdint>
#include <string>

// Strings of the class library itself.
enum : uint32_t {
    kIdpNoErrorAvailable = 61472,   // the prompt for an error without a message
};

// A message-box help id that means "the prompt's own id".
constexpr uint32_t kHelpIdOfPrompt = 0xFFFFFFFF;

// The application object of one module: a module-global object of the
// module, so that the module is known from its address. One made outside any
// module (on the heap or the stack) stands for the program. The title is the
// given name, else the base name of the module's file.
class CLASSLIB_API CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    const std::string& AppName() const { return appName_; }

private:
    const void* module_;   // identity of the module it serves
    std::string appName_;
};

namespace classlib {

// The module whose resources and application serve the calling thread; null
// means the program.
CLASSLIB_API pfbase::ModuleHandle CurrentModule();

// Switches the calling thread to the module that holds `anchor` (any object
// or function of it) until the scope ends.
class CLASSLIB_API ModuleStateScope {
public:
    explicit ModuleStateScope(const void* anchor);
    ~ModuleStateScope();
    ModuleStateScope(const ModuleStateScope&) = delete;
    ModuleStateScope& operator=(const ModuleStateScope&) = delete;

private:
    pfbase::ModuleHandle previous_;
};

} // namespace classlib

// String `id` of the current module (through its current resource module),
// else of the class library; false when neither has it.
CLASSLIB_API bool AfxLoadString(uint32_t id, std::string* text);

// Title of the current module's application, else of the program's, else the
// base name of the program's file.
CLASSLIB_API std::string AfxGetAppName();

// The application message box: the application title as caption, no owner.
CLASSLIB_API int AfxMessageBox(const std::string& text, uint32_t type = pfbase::kMbOk, uint32_t helpId = 0);
// The same with the text of string `promptId` (empty when there is none);
// the default help id is the prompt's id.
CLASSLIB_API int AfxMessageBox(uint32_t promptId, uint32_t type = pfbase::kMbOk,
                               uint32_t helpId = kHelpIdOfPrompt);
