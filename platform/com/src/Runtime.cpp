/*
 * Finds and loads in-process COM servers and creates objects from them. A ProgID is turned into a
 * CLSID, the CLSID into a module path, and the module is asked for a class object whose factory
 * makes the instance; built-in classes are looked up before the registry at both steps. Loaded
 * modules are kept in one process-wide list under a mutex, while the initialisation count belongs
 * to the thread. A thread must call CoInitializeEx before it asks for a class object, and modules
 * stay loaded until CoFreeUnusedLibraries finds them idle.
 */
#include "com/Runtime.h"

#include "com/ClassFactory.h"

#include "base/Module.h"
#include "base/Path.h"
#include "base/Text.h"
#include "registry/Registry.h"

#include <strings.h>

#include <mutex>
#include <new>
#include <vector>

namespace pfcom {
namespace {

// Initialisation of the calling thread: how often, and with which model.
struct ThreadInit {
    int count = 0;
    uint32_t model = 0;
};
thread_local ThreadInit t_init;

// Classes of the platform itself, known without registration. Their module
// ships in the same folder as this layer.
struct BuiltinClass {
    const char* progId;
    CLSID clsid;
    const char* module;
};
const BuiltinClass kBuiltins[] = {
    {"Microsoft.XMLDOM", CLSID_DOMDocument, "XmlDom.so"},
};

const BuiltinClass* BuiltinByProgId(const std::string& progId) {
    for (const auto& b : kBuiltins)
        if (strcasecmp(b.progId, progId.c_str()) == 0) return &b;
    return nullptr;
}

const BuiltinClass* BuiltinByClsid(const CLSID& clsid) {
    for (const auto& b : kBuiltins)
        if (b.clsid == clsid) return &b;
    return nullptr;
}

struct LoadedServer {
    std::string path;
    pfbase::ModuleHandle handle;
    DllGetClassObjectFn getClassObject;
    // Null when the module does not export it.
    DllCanUnloadNowFn canUnloadNow;
    int busy;   // calls into DllGetClassObject under way
};

// Guards g_servers. Held while a module is loaded or unloaded, never while
// one of its entries runs, so a server may create objects of other servers.
std::mutex g_serversMutex;
std::vector<LoadedServer> g_servers;

// Asks the module at `path` (loaded on first use) for a class object. Until
// its answer is in, the module counts as busy: before that it holds no lock
// of its own that would keep CoFreeUnusedLibraries from unloading it.
HRESULT AskServer(const std::string& path, const CLSID& clsid, const IID& iid, void** object) {
    DllGetClassObjectFn entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_serversMutex);
        LoadedServer* found = nullptr;
        for (auto& s : g_servers)
            if (s.path == path) found = &s;
        if (!found) {
            pfbase::ModuleHandle h = pfbase::LoadModule(path);
            if (!h) return CO_E_DLLNOTFOUND;
            auto get = reinterpret_cast<DllGetClassObjectFn>(pfbase::ModuleSymbol(h, kDllGetClassObject));
            auto can = reinterpret_cast<DllCanUnloadNowFn>(pfbase::ModuleSymbol(h, kDllCanUnloadNow));
            // The class object entry is required and the unload entry is optional; a module
            // without the first is freed again at once.
            if (!get) {
                pfbase::FreeModule(h);
                return CO_E_ERRORINDLL;
            }
            // If the list cannot grow, the handle would be lost, so the module is freed here.
            try {
                g_servers.push_back(LoadedServer{path, h, get, can, 0});
            } catch (const std::bad_alloc&) {
                pfbase::FreeModule(h);
                return E_OUTOFMEMORY;
            }
            found = &g_servers.back();
        }
        // Raised under the same lock as the lookup, so that no unload can slip in between here and
        // the call below.
        ++found->busy;
        entry = found->getClassObject;
    }
    HRESULT hr = entry(clsid, iid, object);
    std::lock_guard<std::mutex> lock(g_serversMutex);
    // Looked up again by path because other calls may have grown or shrunk the vector while the
    // lock was free, which would leave found dangling. The entry itself is still there, as a busy
    // one is not erased.
    for (auto& s : g_servers)
        if (s.path == path) --s.busy;
    return hr;
}

std::string BuiltinModulePath(const BuiltinClass& b) {
    std::string self;
    // The address of this function identifies the module that holds this code; if its path cannot
    // be found, the bare file name is used.
    if (!pfbase::ModulePathOf(reinterpret_cast<const void*>(&BuiltinModulePath), &self)) return b.module;
    return pfbase::JoinPath(pfbase::DirName(self), b.module);
}

// Where the server of `clsid` lives: a built-in module or the registered
// in-process server path.
HRESULT ServerPath(const CLSID& clsid, std::string* path) {
    // A built-in class wins over a registration of the same CLSID.
    if (const BuiltinClass* b = BuiltinByClsid(clsid)) {
        *path = BuiltinModulePath(*b);
        return S_OK;
    }
    std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    std::string value;
    if (!pfreg::QueryString(pfreg::Root::ClassesRoot, key, "", &value) || value.empty())
        return REGDB_E_CLASSNOTREG;
    // Registered paths may be written the Windows way.
    *path = pfbase::ResolvePath(pfbase::ModuleFileName(pfbase::NormalizePath(value)));
    return S_OK;
}

} // namespace

HRESULT CoInitializeEx(void* reserved, uint32_t coinit) {
    if (reserved) return E_INVALIDARG;
    // Just the apartment bit is compared; other flags may differ between calls.
    uint32_t model = coinit & COINIT_APARTMENTTHREADED;
    if (t_init.count > 0) {
        // A refused call does not raise the count, so it must not be matched by a CoUninitialize.
        if (t_init.model != model) return RPC_E_CHANGED_MODE;
        ++t_init.count;
        return S_FALSE;
    }
    t_init.count = 1;
    t_init.model = model;
    return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // Surplus calls are ignored, which keeps the count from going negative. The model is left as
    // it is, since the next first call sets it anew.
    if (t_init.count > 0) --t_init.count;
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid) {
    if (!clsid) return E_INVALIDARG;
    if (progId.empty()) return CO_E_CLASSSTRING;
    // The string work can throw, and callers expect an HRESULT, so bad_alloc becomes
    // E_OUTOFMEMORY.
    try {
        if (const BuiltinClass* b = BuiltinByProgId(progId)) {
            *clsid = b->clsid;
            return S_OK;
        }
        std::string text;
        if (!pfreg::QueryString(pfreg::Root::ClassesRoot, progId + "\\CLSID", "", &text))
            return CO_E_CLASSSTRING;
        // *clsid is written after this text has parsed, so a bad registry value leaves it
        // unchanged.
        CLSID id;
        if (!GuidFromString(text, &id)) return CO_E_CLASSSTRING;
        *clsid = id;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid) {
    if (!progId) return E_INVALIDARG;
    try {
        return CLSIDFromProgID(
            pfbase::Utf16ToUtf8(std::u16string_view(progId, pfbase::Utf16Length(progId))), clsid);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoGetClassObject(const CLSID& clsid, uint32_t clsctx, void* reserved, const IID& iid,
                         void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (reserved) return E_INVALIDARG;
    if (t_init.count == 0) return CO_E_NOTINITIALIZED;
    if (!(clsctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    try {
        std::string path;
        HRESULT hr = ServerPath(clsid, &path);
        if (FAILED(hr)) return hr;
        return AskServer(path, clsid, iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t clsctx, const IID& iid,
                         void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused before a module is loaded for it.
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<IClassFactory> factory;
    // The factory reference is released on return; from then on the module has to report through
    // DllCanUnloadNow that the created object still needs it.
    HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory, factory.putVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, iid, object);
}

HRESULT CreateInstanceByProgID(const std::string& progId, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

void CoFreeUnusedLibraries() {
    std::lock_guard<std::mutex> lock(g_serversMutex);
    // A module is idle when no AskServer call into it is under way and the module itself answers
    // S_OK. The busy count is tested first, so a busy module is not asked.
    for (auto it = g_servers.begin(); it != g_servers.end();) {
        // A module without DllCanUnloadNow cannot tell, so it stays.
        if (it->busy == 0 && it->canUnloadNow && it->canUnloadNow() == S_OK) {
            pfbase::FreeModule(it->handle);
            // erase returns the element after the removed one, so the iterator is not advanced in
            // this branch.
            it = g_servers.erase(it);
        } else {
            ++it;
        }
    }
}

size_t LoadedServerCount() {
    std::lock_guard<std::mutex> lock(g_serversMutex);
    return g_servers.size();
}

HRESULT UnRegisterTypeLib(const GUID& libId, uint16_t major, uint16_t minor, uint32_t,
                          SYSKIND) {
    try {
        // The whole version key goes with everything beneath it; the two unnamed arguments do not
        // narrow the deletion.
        std::string key = "TypeLib\\" + GuidToString(libId) + "\\" + std::to_string(major) + "." +
                          std::to_string(minor);
        return pfreg::DeleteKeyTree(pfreg::Root::ClassesRoot, key) == pfreg::kRegOk
                   ? S_OK
                   : TYPE_E_REGISTRYACCESS;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace pfcom
