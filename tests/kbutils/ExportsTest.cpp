#include "kbutils/KbUtils.h"

#include "base/Module.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Names the library's dynamic symbol table defines with global or weak
// binding: what other modules can link or look up.
std::set<std::string> ExportedNames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
    auto section = [&](std::size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings = section(symbols.sh_link);
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + symbols.sh_offset + at, sizeof sym);
            int binding = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            names.insert(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

TEST(KbUtilsLibrary, ExportsExactlyItsNamedEntryPoints) {
    std::string path;
    ASSERT_TRUE(pfbase::ModulePathOf(reinterpret_cast<const void*>(&KBLoadString), &path));
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "libKB_Utils.so");
    const std::set<std::string> expected = {
        "GetFileExceptionDescription", "GetCommDlgErrorDescription", "GetLeadErrorDescription",
        "KBLoadString",                "VBAddRef",                   "VBRelease",
        "GetPassword",                 "GetCheckFileErrorDescription", "GetPasswordEx",
        "GetMapiErrorDescription",     "GetPasswordW",               "GetPasswordExW",
        "KBLoadDialog",
    };
    EXPECT_EQ(ExportedNames(path), expected);
}

// An object that counts its references and never ends, so the test can read
// the count after the last release.
class CountedObject : public pfcom::IUnknown {
public:
    pfcom::HRESULT QueryInterface(const pfcom::IID&, void** out) override {
        if (out) *out = nullptr;
        return pfcom::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    uint32_t count = 1;
};

TEST(KbUtilsLibrary, ReferenceHelpersCallTheObjectOnceAndIgnoreNull) {
    VBAddRef(nullptr);
    VBRelease(nullptr);
    CountedObject object;
    VBAddRef(&object);
    EXPECT_EQ(object.count, 2u);
    VBAddRef(&object);
    VBRelease(&object);
    VBRelease(&object);
    EXPECT_EQ(object.count, 1u);
}

} // namespace
