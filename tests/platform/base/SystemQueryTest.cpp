/*
 * Checks language ids, drive types and the exit code of worker threads in pfbase. The language and
 * the drive type overrides are settings that outlast a call, so the tests that change them restore
 * them at the end. Drive types are derived both from a mount table given as text and from root
 * paths, and the worker test uses events to hold its thread at a known point.
 */
#include "base/DriveType.h"
#include "base/Sync.h"
#include "base/SystemInfo.h"
#include "base/WorkerThread.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemQuery, DefaultLanguageIsEnglishUnlessSet) {
    EXPECT_EQ(pfbase::GetSystemDefaultLangID(), 1033);
    pfbase::SetSystemDefaultLangID(1031);
    EXPECT_EQ(pfbase::GetSystemDefaultLangID(), 1031);
    // Zero removes the setting instead of storing it, which brings back 1033 and leaves the
    // default for later tests.
    pfbase::SetSystemDefaultLangID(0);
    EXPECT_EQ(pfbase::GetSystemDefaultLangID(), 1033);
}

TEST(SystemQuery, DriveTypeFromTheMountTable) {
    // Laid out like /proc/mounts: device, mount point, file system type, options. A space in a
    // mount point is written as the octal escape \040, and a line without these fields is skipped.
    const std::string table =
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "server:/export /mnt/net nfs4 rw 0 0\n"
        "/dev/sr0 /media/cd\\040rom iso9660 ro 0 0\n"
        "/dev/sdb1 /media/stick vfat rw 0 0\n"
        "garbage\n"
        "//nas/share /mnt/net/inner cifs rw 0 0\n";
    struct Case { const char* path; pfbase::DriveType type; };
    const Case cases[] = {
        {"/home/user/images", pfbase::kDriveFixed},
        {"/tmp/x", pfbase::kDriveRamdisk},
        {"/tmpfiles", pfbase::kDriveFixed},   // a prefix is not a mount point
        {"/mnt/net/dir", pfbase::kDriveRemote},
        {"/mnt/net/inner/a", pfbase::kDriveRemote},
        {"/media/cd rom/images", pfbase::kDriveCdrom},
        {"/media/stick", pfbase::kDriveRemovable},
    };
    // The deepest mount point that holds the path decides: /tmp/x lies under both / and /tmp and
    // comes out as a RAM disk.
    for (const auto& c : cases) EXPECT_EQ(pfbase::DriveTypeFromMounts(table, c.path), c.type) << c.path;
    EXPECT_EQ(pfbase::DriveTypeFromMounts("", "/x"), pfbase::kDriveUnknown);
}

TEST(SystemQuery, DriveTypeOfRoots) {
    EXPECT_EQ(pfbase::GetDriveType("\\\\server\\"), pfbase::kDriveRemote);
    EXPECT_EQ(pfbase::GetDriveType("D:"), pfbase::kDriveNoRootDir);
    EXPECT_NE(pfbase::GetDriveType("/"), pfbase::kDriveUnknown);
    pfbase::SetDriveTypeOverride("D:", pfbase::kDriveCdrom);
    pfbase::SetDriveTypeOverride("/data", pfbase::kDriveRemovable);
    EXPECT_EQ(pfbase::GetDriveType("D:"), pfbase::kDriveCdrom);
    // Finds the override stored for "/data", so backslashes and slashes count as the same.
    EXPECT_EQ(pfbase::GetDriveType("\\data"), pfbase::kDriveRemovable);
    pfbase::ClearDriveTypeOverrides();
    EXPECT_EQ(pfbase::GetDriveType("D:"), pfbase::kDriveNoRootDir);
}

TEST(WorkerThread, ExitCodeIsStillActiveWhileRunningThenTheResult) {
    pfbase::WorkerThread worker;
    uint32_t code = 0;
    EXPECT_FALSE(worker.exitCode(&code));   // never started

    pfbase::Event release(true, false), entered(true, false);
    ASSERT_TRUE(worker.start([&] {
        entered.set();
        release.wait(pfbase::kInfinite);
        return 7u;
    }));
    // Proves that the function is running and blocked, so the code read next belongs to a live
    // thread.
    ASSERT_EQ(entered.wait(pfbase::kInfinite), pfbase::WaitResult::Signaled);
    ASSERT_TRUE(worker.exitCode(&code));
    EXPECT_EQ(code, pfbase::kStillActive);
    EXPECT_FALSE(worker.start([] { return 1u; }));   // one thread at a time
    release.set();
    ASSERT_TRUE(worker.join(pfbase::kInfinite));
    ASSERT_TRUE(worker.exitCode(&code));
    EXPECT_EQ(code, 7u);

    // Started again, the old result is gone at once.
    release.reset();
    // `release` had to be reset first, or this function could end before the code is read below.
    ASSERT_TRUE(worker.start([&] {
        release.wait(pfbase::kInfinite);
        return 0u;
    }));
    ASSERT_TRUE(worker.exitCode(&code));
    EXPECT_EQ(code, pfbase::kStillActive);
    release.set();
    ASSERT_TRUE(worker.join(pfbase::kInfinite));
    ASSERT_TRUE(worker.exitCode(&code));
    EXPECT_EQ(code, 0u);
}

} // namespace
