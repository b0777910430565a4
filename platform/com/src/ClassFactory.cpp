/*
 * Serves the classes of one server module and keeps their registry entries. A class id is looked
 * up in the module's table, a factory is made around the matching create function, and the client
 * then creates objects through that factory. Registration writes the keys that lead from a ProgID
 * to the class id and on to the module path; unregistration removes both key trees.
 */
#include "com/ClassFactory.h"

#include "com/ComObject.h"

#include "base/Module.h"
#include "registry/Registry.h"

#include <new>

namespace pfcom {
namespace {

// A factory for one class. It locks its module while it lives, so a client
// holding a factory keeps the module loaded.
class Factory final : public ComObject<IClassFactory> {
public:
    // The lock taken here is paired with the Unlock in the destructor, so the module's lock count
    // covers the factory's whole life.
    Factory(ServerModule& module, CreateObjectFn create) : module_(module), create_(create) {
        module_.Lock();
    }
    ~Factory() override { module_.Unlock(); }

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // The create function has no parameter for an outer object, so aggregation is refused
        // before it is called.
        if (outer) return CLASS_E_NOAGGREGATION;
        try {
            // Exceptions are turned into result codes here so that none unwinds into the client
            // that called through the interface.
            return create_(iid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
    // Each nonzero call needs one later call with 0. These locks come on top of the one the
    // factory holds itself.
    HRESULT LockServer(int32_t lock) override {
        if (lock) module_.Lock();
        else module_.Unlock();
        return S_OK;
    }

private:
    // Held by reference, so the module object must outlive every factory made for it.
    ServerModule& module_;
    CreateObjectFn create_;
};

std::string ClsidKey(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }

} // namespace

HRESULT GetServerClassObject(ServerModule& module, const ServerClass* classes, size_t count,
                             const CLSID& clsid, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // A null table is accepted only together with a count of 0, and the lookup then ends in
    // CLASS_E_CLASSNOTAVAILABLE.
    if (!classes && count) return E_INVALIDARG;
    for (size_t i = 0; i < count; ++i) {
        if (classes[i].clsid != clsid) continue;
        if (!classes[i].create) return E_UNEXPECTED;
        Factory* f = NewObject<Factory>(module, classes[i].create);
        if (!f) return E_OUTOFMEMORY;
        // This temporary reference keeps the factory alive during the query. If the query fails,
        // the Release below drops the last reference and the factory goes away; if it succeeds,
        // the client's reference remains.
        f->AddRef();
        HRESULT hr = f->QueryInterface(iid, object);
        f->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterServerClass(const ServerClass& cls, const std::string& modulePath) {
    if (!cls.progId || !*cls.progId || modulePath.empty()) return SELFREG_E_CLASS;
    try {
        using pfreg::Root;
        const std::string progId = cls.progId;
        const std::string description = cls.description ? cls.description : cls.progId;
        const std::string id = GuidToString(cls.clsid);
        const std::string key = ClsidKey(cls.clsid);
        // The writes stop at the first failure. The module path comes last, after the keys that
        // name the class.
        bool ok = pfreg::SetString(Root::ClassesRoot, progId, "", description) &&
                  pfreg::SetString(Root::ClassesRoot, progId + "\\CLSID", "", id) &&
                  pfreg::SetString(Root::ClassesRoot, key, "", description) &&
                  pfreg::SetString(Root::ClassesRoot, key + "\\ProgID", "", progId) &&
                  pfreg::SetString(Root::ClassesRoot, key + "\\InprocServer32", "", modulePath);
        return ok ? S_OK : SELFREG_E_CLASS;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterServerClass(const ServerClass& cls) {
    if (!cls.progId || !*cls.progId) return SELFREG_E_CLASS;
    try {
        for (const std::string& key : {std::string(cls.progId), ClsidKey(cls.clsid)}) {
            pfreg::RegStatus st = pfreg::DeleteKeyTree(pfreg::Root::ClassesRoot, key);
            // A key that is already gone counts as removed, so unregistering twice still answers
            // S_OK.
            if (st != pfreg::kRegOk && st != pfreg::kRegNotFound) return SELFREG_E_CLASS;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The address picks the module whose path is wanted. Failure gives an empty path, which
// RegisterServerClass rejects with SELFREG_E_CLASS.
std::string ServerModulePath(const void* address) {
    std::string path;
    try {
        if (!pfbase::ModulePathOf(address, &path)) return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
    return path;
}

} // namespace pfcom
