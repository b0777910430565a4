#include "base/Module.h"

#include "base/Path.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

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

namespace {

// The handle of a module already loaded, without keeping a reference: the
// no-load open counts one, which is given back at once. The handle stays
// valid for as long as the module stays loaded.
ModuleHandle HandleOfLoaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h;
}

ModuleHandle ProgramHandle() {
    void* h = dlopen(nullptr, RTLD_LAZY);
    if (h) dlclose(h);
    return h;
}

link_map* LinkMapOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
    return map;
}

} // namespace

ModuleHandle LoadedModuleHandle(const std::string& moduleName) {
    if (moduleName.empty()) return ProgramHandle();
    std::string path;
    if (!LoadedModulePath(moduleName, &path)) return nullptr;
    return HandleOfLoaded(path);
}

ModuleHandle ModuleHandleOf(const void* address) {
    link_map* map = LinkMapOf(address);
    if (!map) return nullptr;
    // The program's own entry has no name.
    if (!map->l_name || !*map->l_name) return ProgramHandle();
    return HandleOfLoaded(map->l_name);
}

bool ModuleFilePath(ModuleHandle module, std::string* path) {
    link_map* map = nullptr;
    if (!module) module = ProgramHandle();
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
    std::string found;
    if (map->l_name && *map->l_name) {
        found = map->l_name;
    } else {
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return false;
        found.assign(buf, static_cast<size_t>(n));
    }
    if (path) *path = found;
    return true;
}

const void* ModuleIdentity(ModuleHandle module) {
    link_map* map = nullptr;
    if (!module) module = ProgramHandle();
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

const void* ModuleIdentityOf(const void* address) { return LinkMapOf(address); }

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
