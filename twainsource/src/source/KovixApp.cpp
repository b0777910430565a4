// The module globals of the data source, in the order they are made when
// the library loads and, reversed, ended when it unloads: the application
// object (whose device source writes its settings back when it goes), then
// the log object. Nothing is logged while the application object is made,
// and the log ends before the application object goes.
#include "source/KovixApp.h"

#include "common/KbException.h"

#include "com/Runtime.h"
#include "tracex/TracexModule.h"

namespace {

CKovixApp theApp;
CTracex g_log("VemorVXC410.ds", true);

// Runs the application object's start-up once every global is made, as
// the class library does for a library it loads.
struct StartUp {
    StartUp() { theApp.InitInstance(); }
} g_startUp;

} // namespace

bool CKovixApp::InitInstance() {
    // The dialogs of this module host no ActiveX controls, so there is no
    // control containment to enable. The apartment stays initialised for
    // as long as the thread lives.
    pfcom::CoInitializeEx(nullptr, pfcom::COINIT_APARTMENTTHREADED);
    m_Language.Initialize("VemorVXC410.*.Resource.dll");
    return true;
}

CKovixTwain& GetKovixTwain() { return theApp.m_Source; }

const void* ModuleAnchor() { return &theApp; }

const CTracex& KbModuleLog() { return g_log; }
