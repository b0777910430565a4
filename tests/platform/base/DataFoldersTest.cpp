/*
 * Checks where GetDataFolder places the per-user, common and temporary folders and with which
 * permissions it creates them. The tests work below root_ and steer the lookup either with
 * ScopedDataFolder or with environment variables set through SetEnv, whose old values the
 * fixture's destructor puts back. The flag argument decides between only naming a folder and also
 * creating it; the result comes back through the path pointer, and Mode then reads the real
 * permission bits from disk.
 */
#include "base/DataFolders.h"

#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DataFolders : public ::testing::Test {
protected:
    static mode_t Mode(const fs::path& p) {
        // lstat does not follow a link, and the zeroed struct makes a missing path read as mode 0,
        // which fails a comparison with 0700.
        struct stat st{};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 0777;
    }

    // Sets an environment variable for the test and restores it after.
    void SetEnv(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag keeps an unset variable apart from one set to an empty string.
        saved_.push_back({name, old ? old : "", old != nullptr});
        ::setenv(name, value.c_str(), 1);
    }
    ~DataFolders() override {
        // Newest first matters when a test sets one name twice, as with XDG_DATA_HOME: the second
        // entry holds the first test value, so only the oldest entry, applied last, brings back
        // the original.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) ::setenv(it->name, it->value.c_str(), 1);
            else ::unsetenv(it->name);
        }
    }

    struct Saved { const char* name; std::string value; bool had; };
    std::vector<Saved> saved_;
    pftest::TestFolder folder_{"pfdata"};
    // Refers into folder_, so it must stay declared after it.
    const fs::path& root_ = folder_.path();
};

TEST_F(DataFolders, FoldersSetByATestAreCreatedOwnerOnlyWhenPerUser) {
    // Mixed separators and a trailing one: the expected result is user/deep/data with plain
    // slashes and no slash at the end.
    pfbase::ScopedDataFolder user(pfbase::DataFolder::UserAppData, (root_ / "user" / "deep\\data\\").string());
    pfbase::ScopedDataFolder common(pfbase::DataFolder::CommonAppData, (root_ / "common").string());
    std::string path;
    ASSERT_TRUE(pfbase::GetDataFolder(pfbase::DataFolder::UserAppData, false, &path));
    EXPECT_EQ(path, (root_ / "user" / "deep" / "data").string());
    EXPECT_FALSE(fs::exists(path));   // not created unless asked

    ASSERT_TRUE(pfbase::GetDataFolder(pfbase::DataFolder::UserAppData, true, &path));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(Mode(path), 0700u);
    EXPECT_EQ(Mode(root_ / "user"), 0700u);   // parents made on the way too

    ASSERT_TRUE(pfbase::GetDataFolder(pfbase::DataFolder::CommonAppData, true, &path));
    EXPECT_EQ(path, (root_ / "common").string());
    // The umask can only be read by setting it, so the lambda sets 0 and puts the old one back.
    // With a mask of 022 the expected mode is 0755.
    EXPECT_EQ(Mode(path), 0777u & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
}

TEST_F(DataFolders, DefaultsFollowTheEnvironment) {
    SetEnv("XDG_DATA_HOME", (root_ / "xdg").string());
    SetEnv("TMPDIR", root_.string());
    std::string path;
    ASSERT_TRUE(pfbase::GetDataFolder(pfbase::DataFolder::UserAppData, false, &path));
    EXPECT_EQ(path, (root_ / "xdg").string());
    ASSERT_TRUE(pfbase::GetDataFolder(pfbase::DataFolder::CommonAppData, false, &path));
    EXPECT_EQ(path, (root_ / "xdg-common").string());
    ASSERT_TRUE(pfbase::GetDataFolder(pfbase::DataFolder::Temp, true, &path));
    EXPECT_EQ(path, (root_ / ("vxc-" + std::to_string(::getuid()))).string());
    EXPECT_EQ(Mode(path), 0700u);

    // A relative XDG_DATA_HOME does not count, so the lookup falls back to .local/share below
    // HOME.
    SetEnv("XDG_DATA_HOME", "relative/is/ignored");
    SetEnv("HOME", (root_ / "home").string());
    ASSERT_TRUE(pfbase::GetDataFolder(pfbase::DataFolder::UserAppData, false, &path));
    EXPECT_EQ(path, (root_ / "home" / ".local" / "share").string());
}

TEST_F(DataFolders, TemporaryFolderIsClosedToOthersAndNeverALink) {
    SetEnv("TMPDIR", root_.string());
    fs::path own = root_ / ("vxc-" + std::to_string(::getuid()));
    fs::create_directory(own);
    ::chmod(own.c_str(), 0777);
    std::string path;
    ASSERT_TRUE(pfbase::GetDataFolder(pfbase::DataFolder::Temp, true, &path));
    EXPECT_EQ(Mode(own), 0700u);

    // Someone put a link where the folder belongs: refused, path unchanged.
    fs::remove(own);
    fs::create_directory(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", own);
    path = "unchanged";
    EXPECT_FALSE(pfbase::GetDataFolder(pfbase::DataFolder::Temp, true, &path));
    EXPECT_EQ(path, "unchanged");
}

TEST_F(DataFolders, AFolderThatCannotBeMadeFails) {
    // A regular file as parent makes creation fail whatever rights the test runs with.
    std::ofstream(root_ / "file") << "x";
    pfbase::ScopedDataFolder user(pfbase::DataFolder::UserAppData, (root_ / "file" / "sub").string());
    std::string path = "unchanged";
    EXPECT_FALSE(pfbase::GetDataFolder(pfbase::DataFolder::UserAppData, true, &path));
    EXPECT_EQ(path, "unchanged");
}

} // namespace
