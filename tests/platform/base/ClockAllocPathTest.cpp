/*
 * Checks the base helpers that tests and platform code lean on: a clock that can be set by hand,
 * allocation failures on demand, and path handling that accepts Windows spelling. The clock and
 * the failures are switched on by scope objects and affect calls made through pfbase while the
 * scope lives.
 */
#include "base/Alloc.h"
#include "base/Clock.h"
#include "base/Path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>

namespace {

TEST(Clock, ManualClockDrivesEveryReading) {
    // The manual clock counts milliseconds and the counter runs at 1000000 ticks a second, so 5000
    // ms read as 5000 * 1000 = 5000000 ticks.
    pfbase::ManualClock clock(5000);
    pfbase::ScopedClock scope(clock);
    int64_t f = 0, t = 0;
    ASSERT_TRUE(pfbase::QueryPerformanceFrequency(&f));
    ASSERT_TRUE(pfbase::QueryPerformanceCounter(&t));
    EXPECT_EQ(f, 1000000);
    EXPECT_EQ(t, 5000000);
    clock.advanceMillis(250);
    EXPECT_EQ(pfbase::GetTickCount(), 5250u);
    EXPECT_EQ(pfbase::EpochMillis(), 5250);
    clock.setHasCounter(false);
    EXPECT_FALSE(pfbase::QueryPerformanceFrequency(&f));
}

TEST(Clock, RealClockRestoredAfterScope) {
    {
        pfbase::ManualClock clock(0);
        pfbase::ScopedClock scope(clock);
        EXPECT_EQ(pfbase::GetTickCount64(), 0);
    }
    // The bound lies in 2020, far above the manual clock's 0, so only the real clock can pass it.
    EXPECT_GT(pfbase::EpochMillis(), 1600000000000LL);
}

// Counting starts at 1 and the failure is used up once: the third call returns null and the fourth
// succeeds.
TEST(Alloc, FailsExactlyTheNthAllocation) {
    pfbase::AllocationFailureScope scope(3);
    void* a = pfbase::Malloc(8);
    void* b = pfbase::Malloc(8);
    void* c = pfbase::Malloc(8);
    void* d = pfbase::Malloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    pfbase::Free(a);
    pfbase::Free(b);
    pfbase::Free(d);
}

// Sticky failure lasts from the second allocation on. NewArray reports it by throwing, Calloc by
// returning null.
TEST(Alloc, StickyFailureAndNewArray) {
    pfbase::AllocationFailureScope scope(2, true);
    int* first = pfbase::NewArray<int>(4);
    EXPECT_THROW(pfbase::NewArray<int>(4), std::bad_alloc);
    EXPECT_EQ(pfbase::Calloc(2, 2), nullptr);
    delete[] first;
    pfbase::DisarmAllocationFailure();
    void* ok = pfbase::Malloc(0);
    EXPECT_NE(ok, nullptr);
    pfbase::Free(ok);
}

TEST(Path, NormalizesJoinsAndSplits) {
    struct Case { const char* in; const char* norm; const char* dir; const char* base; };
    // A trailing slash leaves an empty base name, and the root keeps its slash as a folder.
    const Case cases[] = {
        {"C:\\a\\\\b\\c.dll", "C:/a/b/c.dll", "C:/a/b", "c.dll"},
        {"plain.txt", "plain.txt", "", "plain.txt"},
        {"/x/y/", "/x/y/", "/x/y", ""},
        {"/top", "/top", "/", "top"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pfbase::NormalizePath(c.in), c.norm) << c.in;
        EXPECT_EQ(pfbase::DirName(c.in), c.dir) << c.in;
        EXPECT_EQ(pfbase::BaseName(c.in), c.base) << c.in;
    }
    EXPECT_EQ(pfbase::JoinPath("a\\b", "c"), "a/b/c");
    // An absolute second part replaces the first.
    EXPECT_EQ(pfbase::JoinPath("a/", "/abs"), "/abs");
    EXPECT_EQ(pfbase::JoinPath("", "n"), "n");
}

// Only a final .dll is replaced, in either case. The TWAIN names must match the whole file name,
// so MyTWAIN_32 keeps its own.
TEST(Path, ModuleNamesMapDllToSo) {
    EXPECT_EQ(pfbase::ModuleFileName("UcxVCam.dll"), "UcxVCam.so");
    EXPECT_EQ(pfbase::ModuleFileName("DevCore.DLL"), "DevCore.so");
    EXPECT_EQ(pfbase::ModuleFileName("dir\\BusLink.Dll"), "dir/BusLink.so");
    EXPECT_EQ(pfbase::ModuleFileName("VemorVXC410.ds"), "VemorVXC410.ds");
    EXPECT_EQ(pfbase::ModuleFileName("dll"), "dll");
    EXPECT_EQ(pfbase::ModuleFileName("TWAIN_32.DLL"), "TWAINDSM.so");
    EXPECT_EQ(pfbase::ModuleFileName("twaindsm.dll"), "TWAINDSM.so");
    EXPECT_EQ(pfbase::ModuleFileName("C:\\Windows\\twain_32.dll"), "C:/Windows/TWAINDSM.so");
    EXPECT_EQ(pfbase::ModuleFileName("MyTWAIN_32.DLL"), "MyTWAIN_32.so");
}

TEST(Path, ResolvesAnotherCaseOnlyWhenExactIsMissing) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("pfbase_path_" + std::to_string(::getpid()));
    fs::create_directories(root / "Sub");
    // The temporary stream closes at the end of the statement, so the file exists before the
    // lookup.
    std::ofstream(root / "Sub" / "SynthCam.TXT") << "1";
    std::string wanted = (root / "sub" / "synthcam.txt").string();
    EXPECT_EQ(pfbase::ResolvePath(wanted), (root / "Sub" / "SynthCam.TXT").string());
    std::string missing = (root / "sub" / "none.txt").string();
    // With no match in another case either, the path comes back as it was asked for.
    EXPECT_EQ(pfbase::ResolvePath(missing), missing);
    fs::remove_all(root);
}

} // namespace
