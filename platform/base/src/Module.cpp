/*
 * Finds, loads and inspects shared objects through the dynamic loader, and binds tables of
 * function slots to their symbols. Lookups of loaded modules go by file name or by an address
 * inside the module, and give handles that hold no reference. LoadModule and LoadModuleBeside do
 * take a reference, which FreeModule gives back. MapModuleImage only reads file headers to tell
 * whether a fitting image exists. Except for the last load error, which is kept per thread, the
 * loader itself holds the state.
 */
#include "base/Module.h"

#include "base/Path.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pfbase {
namespace {

// Set by a failed LoadModule and cleared by a successful one; the lookups leave it alone.
thread_local std::string t_lastError;

struct Search {
    std::string wanted;   // file name to match, case-insensitively
    std::string found;
};

int VisitObject(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<Search*>(data);
    // The main program is listed with an empty name, so it is never found by file name.
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    std::string base = BaseName(info->dlpi_name);
    if (strcasecmp(base.c_str(), s->wanted.c_str()) == 0) {
        s->found = info->dlpi_name;
        // A nonzero result ends dl_iterate_phdr, so the first match in the loader's order wins.
        return 1;
    }
    return 0;
}

} // namespace

// Only the file name counts; a folder in `moduleName` is dropped before the comparison. `*path` is
// written only on success.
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

// A null name makes dlopen return the handle of the program itself. The reference is given back at
// once, as in HandleOfLoaded.
ModuleHandle ProgramHandle() {
    void* h = dlopen(nullptr, RTLD_LAZY);
    if (h) dlclose(h);
    return h;
}

// The loader's own entry for the module that contains the address, or null when the address lies
// in no loaded module.
link_map* LinkMapOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
    return map;
}

} // namespace

// An empty name means the program. The handle holds no reference, so a caller must not pass it to
// FreeModule, which would give back someone else's.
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

// A null module means the program. Its loader entry has no name, so its path comes from the link
// /proc/self/exe instead.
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
        // readlink writes no terminating null, so the length comes from its result.
        found.assign(buf, static_cast<size_t>(n));
    }
    if (path) *path = found;
    return true;
}

// The address of the loader's entry serves as identity: it equals ModuleIdentityOf for an address
// in the same module. It must not be kept past an unload, as a later module may get the same
// address.
const void* ModuleIdentity(ModuleHandle module) {
    link_map* map = nullptr;
    if (!module) module = ProgramHandle();
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

const void* ModuleIdentityOf(const void* address) { return LinkMapOf(address); }

ModuleHandle LoadModule(const std::string& nameOrPath) {
    std::string file = ModuleFileName(nameOrPath);
    // A name with a folder is resolved to a path; a plain name is left for dlopen's own search.
    if (file.find('/') != std::string::npos) file = ResolvePath(file);
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps the symbols from serving modules loaded later.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror forgets its message once read, and later loader calls may replace it, so it is
        // copied at once.
        const char* e = dlerror();
        t_lastError = e ? e : "load failed";
    } else {
        t_lastError.clear();
    }
    return h;
}

// Looks in the folder of the loaded anchor module, whatever folder `fileName` itself names. If the
// anchor is not loaded, the plain name is tried even without `plainFallback`.
ModuleHandle LoadModuleBeside(const std::string& anchorName, const std::string& fileName,
                              bool plainFallback) {
    std::string anchorPath;
    if (!LoadedModulePath(anchorName, &anchorPath)) return LoadModule(BaseName(fileName));
    ModuleHandle h = LoadModule(JoinPath(DirName(anchorPath), BaseName(fileName)));
    // The second attempt also replaces the stored error, so LastModuleError then tells of the
    // plain-name load.
    if (!h && plainFallback) h = LoadModule(BaseName(fileName));
    return h;
}

namespace {

// The ELF header of a file, read without mapping anything executable.
bool ReadElfHeader(const std::string& path, ElfW(Ehdr)* header) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::pread(fd, header, sizeof *header, 0);
    ::close(fd);
    // A file shorter than the header fails by the byte count, before its contents are looked at.
    return n == static_cast<ssize_t>(sizeof *header) && std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0;
}

// A shared object of the same class, byte order and machine as this library.
bool IsLoadableImage(const std::string& path) {
    // Read once, from the file that contains this very function. On failure it is zeroed, and the
    // class of 0 then makes every image count as not loadable.
    static const ElfW(Ehdr) own = [] {
        ElfW(Ehdr) h{};
        std::string self;
        if (!ModulePathOf(reinterpret_cast<const void*>(&IsLoadableImage), &self) || !ReadElfHeader(self, &h))
            std::memset(&h, 0, sizeof h);
        return h;
    }();
    ElfW(Ehdr) h{};
    if (!ReadElfHeader(path, &h) || own.e_ident[EI_CLASS] == 0) return false;
    // Class and byte order are compared first because e_type and e_machine are read in this
    // library's own layout.
    return h.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] && h.e_ident[EI_DATA] == own.e_ident[EI_DATA] &&
           h.e_type == ET_DYN && h.e_machine == own.e_machine;
}

// Where a plain-name load looks: the folders of LD_LIBRARY_PATH, then the
// folder of the platform libraries (the run path a plain-name load from here
// uses), then the folder of the C library and the classic system folders.
std::vector<std::string> PlainNameFolders() {
    std::vector<std::string> folders;
    if (const char* env = std::getenv("LD_LIBRARY_PATH")) {
        std::string list = env;
        size_t start = 0;
        // Empty entries are skipped: "/a::/b" gives "/a" and "/b". After the last entry `start` is
        // size + 1, which ends the loop.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    std::string path;
    if (ModulePathOf(reinterpret_cast<const void*>(&PlainNameFolders), &path)) folders.push_back(DirName(path));
    if (LoadedModulePath("libc.so.6", &path)) folders.push_back(DirName(path));
    for (const char* f : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) folders.push_back(f);
    return folders;
}

} // namespace

// Reads headers only and runs no code of the module. True does not promise that LoadModule
// succeeds: a library it depends on may still be missing.
bool MapModuleImage(const std::string& nameOrPath) {
    const std::string file = ModuleFileName(nameOrPath);
    if (file.empty()) return false;
    if (file.find('/') != std::string::npos)
        return IsLoadableImage(ResolvePath(file));
    // A file that is missing or built for another machine does not end the search; the next folder
    // is tried.
    for (const std::string& folder : PlainNameFolders())
        if (IsLoadableImage(ResolvePath(JoinPath(folder, file)))) return true;
    return false;
}

// Null for a null module or name. For a valid handle dlsym also searches the libraries the module
// depends on.
void* ModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

void FreeModule(ModuleHandle module) {
    if (module) dlclose(module);
}

std::string LastModuleError() { return t_lastError; }

// Fills each slot with the module's symbol or, where there is none, with the row's stub. With a
// null module every row gets its stub and the result is 0; three rows with one symbol missing give
// 2.
int BindTable(ModuleHandle module, BindingRow* rows, int count) {
    int bound = 0;
    for (int i = 0; i < count; ++i) {
        BindingRow& r = rows[i];
        // Set for stubbed rows too: it tells that binding was done, not that the symbol was found.
        r.bound = true;
        void* sym = ModuleSymbol(module, r.name);
        r.slot = sym ? reinterpret_cast<AnyFunction>(sym) : r.defaultStub;
        if (r.slot != r.defaultStub) ++bound;
    }
    return bound;
}

// Does not free the module. Run it before the module is unloaded, or the slots are left pointing
// at code that is gone.
void ResetBindingTable(BindingRow* rows, int count) {
    for (int i = 0; i < count; ++i) {
        rows[i].slot = rows[i].defaultStub;
        rows[i].bound = false;
    }
}

} // namespace pfbase
