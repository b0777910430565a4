/*
 * Tests module loading and symbol binding, debug output capture, version information and the delay
 * hook. The module tests lean on the system's C library as one that is already loaded, and compare
 * stub results with real ones to see which function a slot calls. Captures, the presented system
 * version and the delay hook are scoped objects: they act while alive, and the tests check the
 * state during the scope, after it, or both.
 */
#include "base/Delay.h"
#include "base/DebugOutput.h"
#include "base/Module.h"
#include "base/Path.h"
#include "base/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using StrlenFn = size_t (*)(const char*);
// Returns a value the real strlen cannot give for "abcd", so the result shows which of the two was
// called.
size_t StubStrlen(const char*) { return 999; }
int StubMissing() { return 1; }

TEST(Module, FindsLoadedModuleByFileNameAnyCase) {
    std::string path;
    ASSERT_TRUE(pfbase::LoadedModulePath("LIBC.SO.6", &path));
    // The search ignores case, but the path handed back carries the file's own spelling.
    EXPECT_NE(path.find("libc.so.6"), std::string::npos);
    EXPECT_FALSE(pfbase::LoadedModulePath("NoSuchModule.dll", &path));
}

TEST(Module, BindTableKeepsStubsForMissingNames) {
    pfbase::ModuleHandle libc = pfbase::LoadModule("libc.so.6");
    ASSERT_NE(libc, nullptr);
    pfbase::BindingRow rows[] = {
        pfbase::MakeBindingRow(&StubStrlen, "strlen"),
        pfbase::MakeBindingRow(&StubMissing, "NoSuchEntryPoint_X"),
    };
    // Only strlen is found, so the count is 1. The bound flag is set on both rows all the same: it
    // tells that the table was processed, not that the name was found, and the second slot still
    // calls its stub.
    EXPECT_EQ(pfbase::BindTable(libc, rows, 2), 1);
    EXPECT_TRUE(rows[0].bound);
    EXPECT_TRUE(rows[1].bound);
    EXPECT_EQ(pfbase::SlotAs<StrlenFn>(rows[0])("abcd"), 4u);
    EXPECT_EQ(pfbase::SlotAs<int (*)()>(rows[1])(), 1);
    // Puts the stubs back before the module is released, so that no slot is left pointing into it.
    pfbase::ResetBindingTable(rows, 2);
    EXPECT_FALSE(rows[0].bound);
    EXPECT_EQ(pfbase::SlotAs<StrlenFn>(rows[0])("abcd"), 999u);
    pfbase::FreeModule(libc);
}

TEST(Module, MissingLibraryGivesNullAndAnError) {
    EXPECT_EQ(pfbase::LoadModuleBeside("libc.so.6", "UsbLink.dll", true), nullptr);
    EXPECT_FALSE(pfbase::LastModuleError().empty());
    EXPECT_EQ(pfbase::LoadModule("/nonexistent/folder/X.dll"), nullptr);
    pfbase::BindingRow row = pfbase::MakeBindingRow(&StubMissing, "x");
    // With no module to search, nothing is bound and the count is 0.
    EXPECT_EQ(pfbase::BindTable(nullptr, &row, 1), 0);
}

TEST(Module, LoadsBesideTheAnchorModule) {
    // libm lives in libc's folder on every system we build on.
    pfbase::ModuleHandle m = pfbase::LoadModuleBeside("libc.so.6", "libm.so.6", false);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(pfbase::ModuleSymbol(m, "cos"), nullptr);
    pfbase::FreeModule(m);
}

TEST(DebugOutput, CapturesWhileAliveOnly) {
    pfbase::OutputDebugString("before\n");
    std::string seen;
    {
        pfbase::DebugOutputCapture cap;
        // The precision of 8 pads with zeros, so 0x1234 prints as 00001234.
        pfbase::DebugPrintf("value=%8.8X\n", 0x1234u);
        pfbase::OutputDebugString("plain\n");
        // Taken before clear() empties the capture, and kept in an outer string so it can be
        // compared once the capture has ended.
        seen = cap.text();
        cap.clear();
        EXPECT_EQ(cap.text(), "");
    }
    EXPECT_EQ(seen, "value=00001234\nplain\n");
}

TEST(SystemInfo, VersionStringsAndOsVersion) {
    static const pfbase::VersionString strings[] = {{"OriginalFilename", "X.dll"}};
    pfbase::VersionResource res{0x00020003, 0, "040704b0", strings, 1};
    EXPECT_STREQ(pfbase::VersionValue(res, "040704b0", "OriginalFilename"), "X.dll");
    // A value is found only when both the block key and the name fit: here the name is missing,
    // and in the next check the key differs.
    EXPECT_EQ(pfbase::VersionValue(res, "040704b0", "SpecialBuild"), nullptr);
    EXPECT_EQ(pfbase::VersionValue(res, "040904b0", "OriginalFilename"), nullptr);
    EXPECT_EQ(pfbase::GetOsVersion().major, 6u);
    EXPECT_EQ(pfbase::GetOsVersion().minor, 1u);
    int y = 0, m = 0, d = 0;
    EXPECT_FALSE(pfbase::FileWriteDate("/nonexistent/file", &y, &m, &d));
}

// Tests of older systems' branches present another version for a while.
TEST(SystemInfo, OsVersionIsSettableForAScope) {
    {
        pfbase::ScopedOsVersion older({5, 1});
        EXPECT_EQ(pfbase::GetOsVersion().major, 5u);
        EXPECT_EQ(pfbase::GetOsVersion().minor, 1u);
        {
            // Ending the inner scope must bring back 5.1, the version presented before it, and not
            // the built-in one.
            pfbase::ScopedOsVersion first({5, 0});
            EXPECT_EQ(pfbase::GetOsVersion().minor, 0u);
        }
        EXPECT_EQ(pfbase::GetOsVersion().minor, 1u);
    }
    EXPECT_EQ(pfbase::GetOsVersion().major, pfbase::kOsVersion.major);
    EXPECT_EQ(pfbase::GetOsVersion().minor, pfbase::kOsVersion.minor);
}

// A file is mapped, not loaded: found where a load would look and a shared
// object of our kind, whatever it depends on.
TEST(Module, MapsAModuleFileWithoutLoadingIt) {
    std::string self, libc;
    // The address of a function in the base library gives the path of the file that holds it.
    ASSERT_TRUE(pfbase::ModulePathOf(reinterpret_cast<const void*>(&pfbase::MapModuleImage), &self));
    ASSERT_TRUE(pfbase::LoadedModulePath("libc.so.6", &libc));
    EXPECT_TRUE(pfbase::MapModuleImage(self));
    EXPECT_TRUE(pfbase::MapModuleImage("libc.so.6"));                 // the system's folder
    EXPECT_TRUE(pfbase::MapModuleImage(pfbase::BaseName(self)));      // the platform's folder
    EXPECT_FALSE(pfbase::MapModuleImage("NoSuchModule.dll"));
    EXPECT_FALSE(pfbase::MapModuleImage(pfbase::JoinPath(pfbase::DirName(self), "NoSuchModule.dll")));
    EXPECT_FALSE(pfbase::MapModuleImage(""));
    // A file that is no shared object.
    const std::string text = ::testing::TempDir() + "not_a_module.so";
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The text starts with the right four magic bytes, so a check of those alone would accept it.
    // The literal is split because "E" is a hex digit and would otherwise be read as part of the
    // escape.
    std::fputs("\x7f" "ELF but nothing after\n", f);
    std::fclose(f);
    EXPECT_FALSE(pfbase::MapModuleImage(text));
    std::remove(text.c_str());
}

TEST(Delay, HookTakesThePauseOffTheClock) {
    // Declared outside the hook's scope because the hook writes to it by reference and the check
    // comes after the hook has gone.
    std::vector<uint32_t> pauses;
    {
        pfbase::ScopedDelayHook hook([&](uint32_t ms) { pauses.push_back(ms); });
        pfbase::Delay(800);
        pfbase::Delay(100);
    }
    EXPECT_EQ(pauses, (std::vector<uint32_t>{800, 100}));
}

} // namespace
