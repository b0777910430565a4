#pragma once
// The server side of class creation: class objects (factories), the lock
// count that tells whether a server module may be unloaded, and the standard
// registration of a server's classes in the registry's class root.
//
// A server module exports, by name and with C linkage, the four entries
// named below. Creation by ProgID (com/Runtime.h) finds the module through
// what RegisterServerClass wrote and asks its DllGetClassObject for the
// factory.
#include "com/RefCount.h"
#include "com/Unknown.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pfcom {

struct IClassFactory : IUnknown {
    static constexpr IID kIid = {0x00000001, 0x0000, 0x0000,
                                 {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // CLASS_E_NOAGGREGATION when `outer` is not null.
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    // A non-zero `lock` keeps the module loaded until the matching unlock.
    virtual HRESULT LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};
constexpr IID IID_IClassFactory = IClassFactory::kIid;

// Marks the four entries of a server module, which exports nothing else.
#define PFCOM_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

// The four entries of a server module.
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
constexpr const char* kDllGetClassObject = "DllGetClassObject";
constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";
constexpr const char* kDllRegisterServer = "DllRegisterServer";
constexpr const char* kDllUnregisterServer = "DllUnregisterServer";

// One per server module: every live object and every server lock counts, and
// the module may be unloaded only at 0. Any thread may lock and unlock.
class ServerModule {
public:
    void Lock() { locks_.fetch_add(1, std::memory_order_relaxed); }
    void Unlock() { locks_.fetch_sub(1, std::memory_order_acq_rel); }
    long Locks() const { return locks_.load(std::memory_order_acquire); }
    // What the module's DllCanUnloadNow answers.
    HRESULT CanUnloadNow() const { return Locks() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> locks_{0};
};

// Creates a new object of a class and queries it for `iid`.
using CreateObjectFn = HRESULT (*)(const IID& iid, void** object);

// One creatable class of a server module.
struct ServerClass {
    CLSID clsid;
    const char* progId;
    const char* description;
    CreateObjectFn create;
};

// What a module's DllGetClassObject does: a new factory for `clsid` (one of
// `classes`), queried for `iid`; the factory locks `module` while it lives.
// CLASS_E_CLASSNOTAVAILABLE for a class id the module does not serve.
HRESULT GetServerClassObject(ServerModule& module, const ServerClass* classes, size_t count,
                             const CLSID& clsid, const IID& iid, void** object);

// Writes, in the class root, "<ProgID>" (default: description),
// "<ProgID>\CLSID" (default: the class id), "CLSID\{id}" (default:
// description), "CLSID\{id}\ProgID" and "CLSID\{id}\InprocServer32"
// (default: `modulePath`). Existing entries are overwritten. SELFREG_E_CLASS
// when a write fails.
HRESULT RegisterServerClass(const ServerClass& cls, const std::string& modulePath);
// Removes the entries RegisterServerClass wrote. SELFREG_E_CLASS when they
// cannot be removed; S_OK also when they were not there.
HRESULT UnregisterServerClass(const ServerClass& cls);

// The path of the module that holds `address`, for a module registering
// itself ("" when it cannot be told).
std::string ServerModulePath(const void* address);

// Creates a T (default-constructed), queries it for `iid` and hands that
// reference out; the object ends when it is released. E_OUTOFMEMORY when it
// cannot be allocated.
template <class T>
HRESULT CreateObject(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    T* p = NewObject<T>();
    if (!p) return E_OUTOFMEMORY;
    p->AddRef();
    HRESULT hr = p->QueryInterface(iid, object);
    p->Release();
    return hr;
}

} // namespace pfcom
