#pragma once
// Loading modules by name at run time and binding their entry points through
// a table. Callers name modules the Windows way ("UsbLink.dll"); the names are
// mapped to our files by ModuleFileName (base/Path.h).
#include <string>

namespace pfbase {

using ModuleHandle = void*;

// Path of a module loaded in this process, looked up by its file name
// ("BusLink.dll" finds BusLink.so). false when no such module is loaded.
bool LoadedModulePath(const std::string& moduleName, std::string* path);

// Path of the module that holds `address` (a function or object of it).
bool ModulePathOf(const void* address, std::string* path);

// Handle of a module loaded in this process, looked up by its file name as
// LoadedModulePath does, without loading it or counting a reference; null
// when it is not loaded. An empty name gives the program itself.
ModuleHandle LoadedModuleHandle(const std::string& moduleName);

// Handle of the module that holds `address`, without counting a reference.
ModuleHandle ModuleHandleOf(const void* address);

// Full path of a loaded module's file; a null handle means the program.
bool ModuleFilePath(ModuleHandle module, std::string* path);

// One value per loaded module, the same whichever handle or address of it is
// asked: tables keyed by module use it. A null handle means the program.
// Handles must be ones this layer gave for a module still loaded.
const void* ModuleIdentity(ModuleHandle module);
const void* ModuleIdentityOf(const void* address);

// Loads a module from a path or, for a bare name, by the system search.
ModuleHandle LoadModule(const std::string& nameOrPath);

// Loads `fileName` from the folder of the loaded module `anchorName`. When the
// anchor's folder is not known, or when `plainFallback` is set and the load
// from that folder fails, loads `fileName` by its plain name.
ModuleHandle LoadModuleBeside(const std::string& anchorName, const std::string& fileName,
                              bool plainFallback);

// Maps a module's file without loading it: nothing of it runs and its
// references to other modules are not resolved. true when the file is where
// a load would look (a path as given, by the one case rule; a bare name in
// the folders a plain-name load searches: LD_LIBRARY_PATH, the platform's
// library folder, the system's) and holds a shared object of this process's
// kind. Tells a module that is missing from one whose dependencies are.
bool MapModuleImage(const std::string& nameOrPath);

void* ModuleSymbol(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

// Text of the last loader failure of the calling thread ("" when none).
std::string LastModuleError();

// One row of a run-time binding table. `slot` starts as `defaultStub` and is
// called through a cast back to the entry point's own type.
using AnyFunction = void (*)();

struct BindingRow {
    bool bound;
    AnyFunction slot;
    AnyFunction defaultStub;
    const char* name;
};

template <class F>
BindingRow MakeBindingRow(F stub, const char* name) {
    return BindingRow{false, reinterpret_cast<AnyFunction>(stub),
                      reinterpret_cast<AnyFunction>(stub), name};
}

template <class F>
F SlotAs(const BindingRow& row) {
    return reinterpret_cast<F>(row.slot);
}

// Looks every name up in `module`: a found name fills the slot, a missing one
// leaves the default stub there. Every row is marked bound. Returns the number
// of rows whose slot is not the default stub.
int BindTable(ModuleHandle module, BindingRow* rows, int count);

// Puts every default stub back and clears every bound flag.
void ResetBindingTable(BindingRow* rows, int count);

} // namespace pfbase
