// The module frame: its resources, its objects in their order of creation
// (destroyed in reverse at unload) and the four server entries.
#include "Module.h"

#include "XmlDomTag.h"
#include "XmlX.h"

#include "kbxml/KBXml.h"

#include "common/KbException.h"

#include "classlib/App.h"
#include "com/ClassFactory.h"
#include "com/Runtime.h"
#include "registry/Registry.h"
#include "resources/Resources.h"
#include "tracex/TracexModule.h"

#include <new>
#include <string>

using namespace pfcom;

namespace kbxml {
namespace {

pfres::ModuleResources MakeResources() {
    pfres::ModuleResources r;
    r.strings = {{kIdsLoadFailed, "An error occured when load the '%s' file."}};
    r.hasVersion = true;
    r.version.fixed = pfres::MakeFixedVersion(1, 0, 0, 1);
    r.version.translations = {{1033, 1200}};
    r.version.tables = {{"040904b0",
                         {{"FileDescription", "KBXml"},
                          {"FileVersion", "1.0.0.1"},
                          {"InternalName", "KBXml"},
                          {"OriginalFilename", "KBXml.dll"},
                          {"ProductName", "KBXml"},
                          {"ProductVersion", "1.0.0.1"}}}};
    return r;
}

const pfres::ModuleResources kResources = MakeResources();
pfres::ResourceRegistration g_resources(&kResources);

// Counts the objects of both classes, their factories and server locks.
ServerModule g_module;

// 1. The object behind the flat exports.
CXmlDomTag g_globalTag(nullptr);

// 2. The application object. Class factories need no start-up here: the
// component layer asks DllGetClassObject, which serves the class table below.
class CKBXmlApp : public CWinApp {};
CKBXmlApp theApp;

// 3. The log object; its name goes through the module-name mapping, so it
// finds KBXml.so.
const CTracex g_log("KBXml.dll", false);

// 4 and 5. The classes the factories create.
const ServerClass kClasses[] = {
    {kClsidXmlDomTag, kXmlDomTagProgId, nullptr, &CreateObject<CXmlDomTag>},
    {kClsidXmlX, kXmlXProgId, nullptr, &CreateObject<CXmlX>},
};

// The dispatch interface of each class, registered with the class.
struct InterfaceEntry {
    IID iid;
    const char* name;
};
const InterfaceEntry kInterfaces[] = {
    {kIidXmlDomTag, "IXmlDomTag"},
    {kIidXmlX, "IXmlX"},
};

std::string InterfaceKey(const IID& iid) { return "Interface\\" + GuidToString(iid); }

// Neutral language, as the type library was registered for.
constexpr uint32_t kLangNeutral = 0;

} // namespace

ServerModule& KBXmlModule() { return g_module; }

const void* ModuleAnchor() { return &kResources; }

CXmlDomTag& GlobalXmlDomTag() { return g_globalTag; }

} // namespace kbxml

const CTracex& KbModuleLog() { return kbxml::g_log; }

PFCOM_SERVER_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    classlib::ModuleStateScope state(kbxml::ModuleAnchor());
    return GetServerClassObject(kbxml::g_module, kbxml::kClasses, std::size(kbxml::kClasses), clsid, iid,
                                object);
}

PFCOM_SERVER_EXPORT HRESULT DllCanUnloadNow() {
    classlib::ModuleStateScope state(kbxml::ModuleAnchor());
    return kbxml::g_module.CanUnloadNow();
}

PFCOM_SERVER_EXPORT HRESULT DllRegisterServer() {
    classlib::ModuleStateScope state(kbxml::ModuleAnchor());
    try {
        const std::string path = ServerModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
        for (const ServerClass& c : kbxml::kClasses) {
            HRESULT hr = RegisterServerClass(c, path);
            if (FAILED(hr)) return hr;
        }
        for (const kbxml::InterfaceEntry& i : kbxml::kInterfaces) {
            if (!pfreg::SetString(pfreg::Root::ClassesRoot, kbxml::InterfaceKey(i.iid), "", i.name))
                return SELFREG_E_CLASS;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

PFCOM_SERVER_EXPORT HRESULT DllUnregisterServer() {
    classlib::ModuleStateScope state(kbxml::ModuleAnchor());
    // The module never registers its type library; removing it fails unless
    // someone else registered it, and then the class entries stay.
    if (FAILED(UnRegisterTypeLib(kbxml::kTypeLibId, kbxml::kTypeLibMajor, kbxml::kTypeLibMinor,
                                 kbxml::kLangNeutral, SYS_WIN32)))
        return SELFREG_E_TYPELIB;
    try {
        for (const ServerClass& c : kbxml::kClasses) {
            if (FAILED(UnregisterServerClass(c))) return SELFREG_E_CLASS;
        }
        for (const kbxml::InterfaceEntry& i : kbxml::kInterfaces) {
            pfreg::RegStatus st = pfreg::DeleteKeyTree(pfreg::Root::ClassesRoot, kbxml::InterfaceKey(i.iid));
            if (st != pfreg::kRegOk && st != pfreg::kRegNotFound) return SELFREG_E_CLASS;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
