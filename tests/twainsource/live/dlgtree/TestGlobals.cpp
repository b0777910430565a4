// The module globals the data source's code expects of its deliverable.
#include "classlib/App.h"
#include "common/KbException.h"
#include "tracex/Tracex.h"

#include <cstdlib>

CWinApp theApp("DialogTreeTest");

// Errors are logged (bit 1), as the refresh's failure line is under test.
const CTracex& KbModuleLog() {
    static const bool errorsLogged = ::setenv(tracex::kMaskVariable, "1", 1) == 0;
    static CTracex log("test_twainsource_dlgtree", false);
    (void)errorsLogged;
    return log;
}
