/*
 * Carries out one install button: the controller table is rebuilt, the list mark is looked up in
 * the new table and the kit gets a copy of that record's texts. The outcome tells the view what to
 * do next; a kit failure has been shown in a message box by then.
 */
#include "busswitch/InstallCommand.h"

#include "base/Delay.h"
#include "base/Interaction.h"
#include "devinst/D1394Install.h"

namespace busswitch {

std::string InstallProblemMessage(int32_t result, bool windows7, InstallButton button) {
    std::string text = "Driver installation problem ";
    if (result == devinst::kit::kNoMatchingController) text += "\nNo matching controller found";
    if (windows7) text += "\nBe sure that you have Administrator rights";
    if (button == InstallButton::Vemor) text += "\nerror " + std::to_string(result);
    return text;
}

InstallOutcome RunInstallCommand(CSelect_Host_FormApp& app, InstallButton button, int selectionMark,
                                 InstallViewState& view, pfbase::WindowHandle owner) {
    // Stored before the early returns, so the choice stays in the view even when nothing is
    // installed; the Vemor button leaves it as it was.
    if (button == InstallButton::Microsoft) view.legacy = 0;
    if (button == InstallButton::Legacy) view.legacy = 1;
    if (app.EnumerateHostControllers() == 0) return InstallOutcome::NoController;
    // A controller removed since the list was filled leaves a mark beyond
    // the table; looking it up must not add an empty record to it.
    const auto it = app.controllers().find(selectionMark);
    if (selectionMark < 0 || it == app.controllers().end()) return InstallOutcome::NothingSelected;

    // Copying to the base type drops the camera map, leaving just the fixed-width block the kit
    // reads.
    const ControllerTexts copy = it->second;
    int32_t result = devinst::kit::kSuccess;
    if (button == InstallButton::Vemor) {
        const std::string infPath = view.folder + kInfBaseName + "." + kInfExtension;
        result = devinst::T1394DI_InstallD1394UdoDriver(&copy, infPath.c_str(), &view.rebootNeeded);
        // Waits after a failed call too, so the message box appears only once the delay is over.
        pfbase::Delay(kInstallSettleMs);
    } else {
        result = devinst::T1394DI_InstallBuiltInDriver(&copy, view.legacy, &view.rebootNeeded);
    }
    if (result == devinst::kit::kSuccess) return InstallOutcome::Installed;
    pfbase::MessageBox(owner, InstallProblemMessage(result, app.systemInfo().isWindows7, button),
                       kInstallMessageCaption, pfbase::kMbIconExclamation | pfbase::kMbOk);
    return InstallOutcome::Failed;
}

} // namespace busswitch
