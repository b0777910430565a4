// BusLink.so is bound by name: it exports its 31 entry points and nothing
// else. The names come from its dynamic symbol table, read from the file.
#include "buslink/BusLink.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kEntryPoints[] = {
    "BusL_AbortAcquisition",     "BusL_Alloc_ACQPARA",        "BusL_Alloc_FRAME_FEATURES",
    "BusL_Alloc_FRAME_SEQUENCE", "BusL_CanHandle",            "BusL_CloseFrameTransfer",
    "BusL_ConfigureFrame",       "BusL_ConfigureFrameEx",     "BusL_ConfigureFrameInterim",
    "BusL_ConnectCamera",        "BusL_ConnectLoader",        "BusL_DisconnectCamera",
    "BusL_Exit",                 "BusL_FindCameras",          "BusL_Free",
    "BusL_Get1394DriverVersion", "BusL_GetCameraVersion",     "BusL_GetFPGALoadCapabilities",
    "BusL_GetFPGAStatus",        "BusL_GetFrameTransferMode", "BusL_GetVersion",
    "BusL_Init",                 "BusL_InternConfig",         "BusL_OpenFrameTransfer",
    "BusL_OperateCommand",       "BusL_QueryFrame",           "BusL_ReadDataFromCamera",
    "BusL_SendCommands",         "BusL_StartAcquisition",     "BusL_UnRegisterGenCB",
    "BusL_WriteDataToCamera",
};

template <class T>
bool ReadAt(const std::vector<uint8_t>& file, uint64_t offset, T* out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

// Names of the symbols a 64-bit ELF file defines and lets other modules
// bind (global, weak or unique binding; default or protected visibility).
// Empty with `error` set when the file cannot be read as such.
std::set<std::string> ExportedNames(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> file(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()));
    std::set<std::string> names;
    Elf64_Ehdr eh;
    if (!ReadAt(file, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr)) {
        *error = "not a 64-bit ELF file";
        return names;
    }
    auto section = [&](uint32_t index, Elf64_Shdr* sh) {
        return index < eh.e_shnum && ReadAt(file, eh.e_shoff + uint64_t(index) * sizeof(Elf64_Shdr), sh);
    };
    for (uint32_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sym, str;
        if (!section(i, &sym) || sym.sh_type != SHT_DYNSYM) continue;
        if (!section(sym.sh_link, &str) || sym.sh_entsize != sizeof(Elf64_Sym)) {
            *error = "bad dynamic symbol table";
            return {};
        }
        for (uint64_t k = 1; k < sym.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym s;
            if (!ReadAt(file, sym.sh_offset + k * sizeof(Elf64_Sym), &s) || s.st_name >= str.sh_size) {
                *error = "bad symbol";
                return {};
            }
            const unsigned bind = ELF64_ST_BIND(s.st_info), vis = ELF64_ST_VISIBILITY(s.st_other);
            if (s.st_shndx == SHN_UNDEF) continue;
            if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
            if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
            const uint64_t at = str.sh_offset + s.st_name;
            const auto end = std::find(file.begin() + ptrdiff_t(std::min<uint64_t>(at, file.size())), file.end(), 0);
            if (at >= file.size() || end == file.end()) {
                *error = "bad symbol name";
                return {};
            }
            names.emplace(file.begin() + ptrdiff_t(at), end);
        }
    }
    if (names.empty() && error->empty()) *error = "no dynamic symbols";
    return names;
}

std::string BusLinkPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&BusL_Init), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

TEST(Exports, OnlyTheEntryPointsAreExported) {
    const std::string path = BusLinkPath();
    ASSERT_NE(path.find("BusLink.so"), std::string::npos) << path;
    std::string error;
    const std::set<std::string> exported = ExportedNames(path, &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::set<std::string> expected(std::begin(kEntryPoints), std::end(kEntryPoints));
    EXPECT_EQ(expected.size(), 31u);
    std::vector<std::string> extra, missing;
    std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(extra.empty()) << extra.size() << " more, the first " << extra.front();
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing.front();

    // And a loader binds every one of them by name.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : kEntryPoints) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

} // namespace
