// The module globals the data source's code expects of its deliverable.
#include "classlib/App.h"
#include "common/KbException.h"

CWinApp theApp("KernelLiveWindowTest");

const CTracex& KbModuleLog() {
    static CTracex log("test_twainsource_kernel_live", false);
    return log;
}
