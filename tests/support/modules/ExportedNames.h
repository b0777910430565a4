#pragma once
// What a module lets other modules bind: the names its dynamic symbol table
// defines with global, weak or unique binding and default or protected
// visibility, read from the file itself. For the tests that pin a library's
// export list.
#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace testmodules {

namespace detail {

template <class T>
bool ReadAt(const std::vector<uint8_t>& file, uint64_t offset, T* out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

} // namespace detail

// The path of `file` in the test program's own folder, where the build puts
// the modules the tests load.
inline std::string BesideTestProgram(const std::string& file) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? size_t(n) : 0);
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + file;
}

// Empty with `error` set when the file cannot be read as a 64-bit ELF file.
inline std::set<std::string> ExportedNames(const std::string& path, std::string* error) {
    using detail::ReadAt;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> file(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()));
    std::set<std::string> names;
    Elf64_Ehdr eh;
    if (!ReadAt(file, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr)) {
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
            const auto end =
                std::find(file.begin() + ptrdiff_t(std::min<uint64_t>(at, file.size())), file.end(), 0);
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

// Success when the module at `path` exports exactly `expected`; otherwise
// the names it exports beyond them and those it lacks.
inline ::testing::AssertionResult ExportsExactly(const std::string& path, const std::set<std::string>& expected) {
    std::string error;
    const std::set<std::string> exported = ExportedNames(path, &error);
    if (!error.empty()) return ::testing::AssertionFailure() << path << ": " << error;
    std::string extra, missing;
    for (const std::string& name : exported)
        if (!expected.count(name)) extra += " " + name;
    for (const std::string& name : expected)
        if (!exported.count(name)) missing += " " + name;
    if (extra.empty() && missing.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " exports beyond its list:" << extra << "; lacks:" << missing;
}

} // namespace testmodules
