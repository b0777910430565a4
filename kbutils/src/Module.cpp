#include "UtilsResources.h"

#include "classlib/App.h"

#include "resources/Resources.h"

namespace kbutils {
namespace {

pfres::ModuleResources MakeResources() {
    pfres::ModuleResources r;
    r.strings = MakeStrings();
    r.dialogs = MakeDialogs();
    return r;
}

const pfres::ModuleResources kResources = MakeResources();
pfres::ResourceRegistration g_registration(&kResources);

// The class library's application object of this library, without additions.
class CKB_UtilsApp : public CWinApp {};
CKB_UtilsApp theApp;

} // namespace

const void* LibraryAnchor() { return &kResources; }

} // namespace kbutils
