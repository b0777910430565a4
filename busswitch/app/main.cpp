// BusSwitch: switches the driver of the machine's IEEE 1394 host controllers
// between the kit's bus driver and the system's own.
//
//   BusSwitch /s [/l | /u | /g] [/a] [/v]
#include "busswitch/App.h"
#include "busswitch/FormView.h"

#include <cstdio>
#include <exception>

namespace {

// The one application object, built before main runs.
busswitch::CSelect_Host_FormApp theApp;

} // namespace

int main(int argc, char** argv) {
    try {
        theApp.setInteractiveStart(busswitch::RunInteractive);
        if (!theApp.InitInstance(argc, argv)) {
            std::fputs("BusSwitch: the window could not be created\n", stderr);
            return 1;
        }
        return theApp.Run();
    } catch (const std::exception& e) {
        // Installers that call the silent run rely on its exit code 0.
        std::fprintf(stderr, "BusSwitch: %s\n", e.what());
        return busswitch::IsSilentRun() ? 0 : 1;
    }
}
