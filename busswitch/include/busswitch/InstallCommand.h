#pragma once
// The form view's three install buttons: the kit's bus driver ("Vemor") and
// the system's own driver, current ("Microsoft") or legacy ("Legacy"), for
// the controller marked in the controller list. Failures are told in a
// message box; the view rebuilds its lists as the outcome says.
//
// Runs on the user-interface thread; the kit call and the settle wait block it.
#include "busswitch/App.h"

#include "base/WindowMessage.h"

#include <cstdint>
#include <string>

namespace busswitch {

// Control ids of the buttons.
enum class InstallButton : int {
    Vemor = 1017,
    Microsoft = 1016,
    Legacy = 1015,
};

// The form view's state the commands use: the reboot flag the kit writes
// (nothing reads it), the legacy choice of the built-in buttons and the
// program folder the INF is found in.
struct InstallViewState {
    int32_t rebootNeeded = 0;
    int32_t legacy = 0;
    std::string folder;
};

enum class InstallOutcome {
    NoController,      // the machine has none: the view refreshes
    NothingSelected,   // the view adds "no controller selected" to the camera list
    Installed,         // the view refreshes
    Failed,            // the message is shown; the lists stay as they were
};

// The row the view adds when nothing is marked.
constexpr const char* kNoControllerSelected = "no controller selected";
constexpr const char* kInstallMessageCaption = "Vemor Firewire Driver";

// The message of a failed installation.
std::string InstallProblemMessage(int32_t result, bool windows7, InstallButton button);

// Runs one button for the controller list's selection mark (-1 when nothing
// is marked). A mark that names no controller of the new table counts as
// nothing marked.
InstallOutcome RunInstallCommand(CSelect_Host_FormApp& app, InstallButton button, int selectionMark,
                                 InstallViewState& view, pfbase::WindowHandle owner);

} // namespace busswitch
