#include "base/Module.h"

#include "base/Path.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>

namespace pfbase {
namespace {

thread_local std::string t_lastError;

struct Search {
    std::string wanted;   // file name to match, case-insensitively
    std::string found;
};

int VisitObject(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<Search*>(data);
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    std::string base = BaseName(info->dlpi_name);
    if (strcasecmp(base.c_str(), s->wanted.c_str()) == 0) {
        s->found = info->dlpi_name;
        return 1;
    }
    return 0;
}

} // namespace

bool LoadedModulePath(const std::string& moduleName, std::string* path) {
    Search s{BaseName(ModuleFileName(moduleName)), {}};
    if (s.wanted.empty()) return false;
    dl_iterate_phdr(VisitObject, &s);
    if (s.found.empty()) return false;
    if (path) *path = s.found;
    return true;
}

bool ModulePathOf(const void* address, std::string* path) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    if (path) *path = info.dli_fname;
    return true;
}

ModuleHandle LoadModule(const std::string& nameOrPath) {
    std::string file = ModuleFileName(nameOrPath);
    if (file.find('/') != std::string::npos) file = ResolvePath(file);
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        t_lastError = e ? e : "load failed";
    } else {
        t_lastError.clear();
    }
    return h;
}

ModuleHandle LoadModuleBeside(const std::string& anchorName, const std::string& fileName,
                              bool plainFallback) {
    std::string anchorPath;
    if (!LoadedModulePath(anchorName, &anchorPath)) return LoadModule(BaseName(fileName));
    ModuleHandle h = LoadModule(JoinPath(DirName(anchorPath), BaseName(fileName)));
    if (!h && plainFallback) h = LoadModule(BaseName(fileName));
    return h;
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

void FreeModule(ModuleHandle module) {
    if (module) dlclose(module);
}

std::string LastModuleError() { return t_lastError; }

int BindTable(ModuleHandle module, BindingRow* rows, int count) {
    int bound = 0;
    for (int i = 0; i < count; ++i) {
        BindingRow& r = rows[i];
        r.bound = true;
        void* sym = ModuleSymbol(module, r.name);
        r.slot = sym ? reinterpret_cast<AnyFunction>(sym) : r.defaultStub;
        if (r.slot != r.defaultStub) ++bound;
    }
    return bound;
}

void ResetBindingTable(BindingRow* rows, int count) {
    for (int i = 0; i < count; ++i) {
        rows[i].slot = rows[i].defaultStub;
        rows[i].bound = false;
    }
}

} // namespace pfbase
