#pragma once
// What a module lets other modules bind: the names its dynamic symbol table
// defines with global, weak or unique binding and default or protected
// visibility, read from the file itself. For the tests that pin a library's
// export list.
#include <elf.h>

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

} // namespace testmodules
