/*
 * Opens the same named block twice, first within one process and then across a fork, and checks
 * that the first open creates it and later ones share its bytes. Each test unlinks its name before
 * and after use.
 */
#include "sharedmem/SharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process id keeps test runs going on at the same time apart.
std::string UniqueName() { return "vxc-shm-test-" + std::to_string(getpid()); }

TEST(SharedMemory, FirstOpenCreatesZeroedLaterOpenSeesWrites) {
    const std::string name = UniqueName();
    // A block left by an aborted run would make Created() false and the bytes nonzero.
    pfshm::SharedMemory::Unlink(name);
    pfshm::SharedMemory a;
    ASSERT_TRUE(a.Open(name, 4096));
    EXPECT_TRUE(a.Created());
    const auto* bytes = static_cast<const unsigned char*>(a.Data());
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(bytes[i], 0u) << i;
    std::memcpy(a.Data(), "abcd", 4);

    pfshm::SharedMemory b;
    ASSERT_TRUE(b.Open(name, 4096));
    EXPECT_FALSE(b.Created());
    EXPECT_EQ(std::memcmp(b.Data(), "abcd", 4), 0);
    pfshm::SharedMemory::Unlink(name);
}

// Another process writes; this one sees it through its own mapping.
TEST(SharedMemory, ReachesAnotherProcess) {
    const std::string name = UniqueName() + "-x";
    pfshm::SharedMemory::Unlink(name);
    pfshm::SharedMemory a;
    ASSERT_TRUE(a.Open(name, 64));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pfshm::SharedMemory c;
        bool ok = c.Open(name, 64) && !c.Created();
        if (ok)
            std::memcpy(c.Data(), "from child", 10);
        // Leaves at once, so the child neither runs the remaining tests nor the parent's exit
        // handlers.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::memcmp(a.Data(), "from child", 10), 0);
    pfshm::SharedMemory::Unlink(name);
}

TEST(SharedMemory, RefusesEmptyNameOrSize) {
    pfshm::SharedMemory m;
    EXPECT_FALSE(m.Open("", 16));
    EXPECT_FALSE(m.Open(UniqueName() + "-z", 0));
    // A refused open leaves nothing mapped.
    EXPECT_EQ(m.Data(), nullptr);
}

} // namespace
