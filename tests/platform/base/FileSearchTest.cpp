/*
 * Covers caseless wildcard matching, the file search built on such patterns, and the lookup of
 * loaded modules by address and by name. The search test builds a small folder tree on disk, while
 * the module test uses the running program and the shared base library as its subjects, so it
 * depends on the file names both are built under.
 */
#include "base/Module.h"
#include "base/Path.h"

#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST(FileSearch, WildcardsMatchWithoutCase) {
    struct Case { const char* name; const char* pattern; bool match; };
    const Case cases[] = {
        {"VemorVXC410.Ger.Resource.so", "vemorvxc410.*.resource.SO", true},
        {"VemorVXC410..Resource.so", "VemorVXC410.*.Resource.so", true},   // "*" may be empty
        {"VemorVXC410.Ger.Resource.so.bak", "VemorVXC410.*.Resource.so", false},
        {"VemorVXC410.Ger.Resource.so", "VemorVXC410.???.Resource.so", true},
        {"VemorVXC410.Ge.Resource.so", "VemorVXC410.???.Resource.so", false},
        {"a.b.c", "*.*", true},
        {"", "*", true},
        {"abc", "", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},   // no blow-up
    };
    for (const auto& c : cases)
        EXPECT_EQ(pfbase::WildcardMatch(c.name, c.pattern), c.match) << c.name << " / " << c.pattern;
}

TEST(FileSearch, FindsRegularFilesSortedInAFolderNamedInAnotherCase) {
    namespace fs = std::filesystem;
    pftest::TestFolder folder("pfsearch");
    const fs::path& root = folder.path();
    // Its name fits the search pattern, so only the check for a regular file keeps it out.
    fs::create_directories(root / "Satellites" / "X.Dir.Resource.so");   // a folder: not listed
    for (const char* f : {"X.Ita.Resource.so", "x.ger.resource.SO", "X.Resource.so", "Y.Fra.Resource.so"})
        std::ofstream(root / "Satellites" / f) << "x";
    // "X.Resource.so" is left out because the pattern needs both dots around the star. The order
    // is by byte value: "X" comes before "x", where a caseless sort would put "ger" ahead of
    // "Ita".
    EXPECT_EQ(pfbase::FindFiles((root / "SATELLITES").string(), "X.*.Resource.so"),
              (std::vector<std::string>{"X.Ita.Resource.so", "x.ger.resource.SO"}));
    EXPECT_TRUE(pfbase::FindFiles((root / "missing").string(), "*").empty());
}

TEST(FileSearch, ProgramHandleAndPath) {
    // A static object lies inside the program's own image, so its address leads to the program's
    // handle.
    static const int anchor = 0;
    pfbase::ModuleHandle self = pfbase::ModuleHandleOf(&anchor);
    ASSERT_NE(self, nullptr);
    // A null handle stands for the program itself, so the identities are compared here, not the
    // handles.
    EXPECT_EQ(pfbase::ModuleIdentity(self), pfbase::ModuleIdentity(nullptr));
    EXPECT_EQ(pfbase::ModuleIdentity(self), pfbase::ModuleIdentityOf(&anchor));
    std::string path;
    ASSERT_TRUE(pfbase::ModuleFilePath(nullptr, &path));
    EXPECT_EQ(pfbase::BaseName(path), "test_platform_base");
    // The shared base library, found by its name and by one of its functions.
    pfbase::ModuleHandle base = pfbase::LoadedModuleHandle("libplatform_base.so");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base, pfbase::ModuleHandleOf(reinterpret_cast<const void*>(&pfbase::FindFiles)));
    ASSERT_TRUE(pfbase::ModuleFilePath(base, &path));
    EXPECT_EQ(pfbase::BaseName(path), "libplatform_base.so");
    EXPECT_EQ(pfbase::LoadedModuleHandle("NotLoaded.dll"), nullptr);
}

} // namespace
