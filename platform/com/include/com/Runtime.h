#pragma once
// The client side of the component layer: per-thread initialisation, class
// ids by ProgID and creation of in-process objects.
//
// Classes are found in this order: the platform's built-in classes (the XML
// document "Microsoft.XMLDOM"), known without registration and served by a
// module that ships beside this layer; then the registry's class root, where
// a server's registration wrote "<ProgID>\CLSID" and
// "CLSID\{id}\InprocServer32". A server module is loaded once and stays
// loaded until CoFreeUnusedLibraries finds that it may be unloaded.
//
// All functions may be called from any thread; creation needs the calling
// thread to be initialised.
#include "com/Guid.h"
#include "com/Unknown.h"
#include "com/Bstr.h"

#include <cstdint>
#include <string>

namespace pfcom {

// Threading models of CoInitializeEx.
constexpr uint32_t COINIT_MULTITHREADED = 0x0;
constexpr uint32_t COINIT_APARTMENTTHREADED = 0x2;

// Server kinds; only in-process servers exist here.
constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t CLSCTX_ALL = 0x17;

// S_OK on the thread's first initialisation, S_FALSE on a nested one,
// RPC_E_CHANGED_MODE when the thread was initialised with another model.
// Every success is matched by one CoUninitialize.
HRESULT CoInitializeEx(void* reserved, uint32_t coinit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// CO_E_CLASSSTRING for a ProgID that is neither built in nor registered, or
// whose registered class id is no valid text; REGDB_E_READREGDB when the
// registry cannot be read.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid);
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid);

// CO_E_NOTINITIALIZED on a thread that is not initialised;
// REGDB_E_CLASSNOTREG for a class id that is neither built in nor
// registered; CO_E_DLLNOTFOUND when its module does not load;
// CO_E_ERRORINDLL when the module has no DllGetClassObject; otherwise what
// the module answers (CLASS_E_CLASSNOTAVAILABLE for a class it does not
// serve).
HRESULT CoGetClassObject(const CLSID& clsid, uint32_t clsctx, void* reserved, const IID& iid,
                         void** object);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t clsctx, const IID& iid,
                         void** object);
// CLSIDFromProgID and CoCreateInstance in one step.
HRESULT CreateInstanceByProgID(const std::string& progId, const IID& iid, void** object);

// Unloads every loaded server module whose DllCanUnloadNow answers S_OK and
// that is not answering a creation request. A module unlocks itself in the
// destructor of its last object, before that destructor has returned, so
// call this only while no other thread may be releasing that module's
// objects.
void CoFreeUnusedLibraries();
// Number of server modules loaded by this layer (for tests).
size_t LoadedServerCount();

// Type libraries are never registered by this layer's servers; removing one
// that is not there fails as it would on the platform.
enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };
// Removes "TypeLib\{id}\<major>.<minor>" from the class root;
// TYPE_E_REGISTRYACCESS when it does not exist or cannot be removed.
HRESULT UnRegisterTypeLib(const GUID& libId, uint16_t major, uint16_t minor, uint32_t lcid,
                          SYSKIND kind);

// The built-in XML document class.
constexpr CLSID CLSID_DOMDocument = {0x2933BF90, 0x7B36, 0x11D2,
                                     {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

} // namespace pfcom
