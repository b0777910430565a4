/*
 * Checks messages passed between endpoints that a sender finds by title or by class. A receiver
 * opens an endpoint and then blocks in Serve, whose handler's return value travels back to the
 * sender as the answer. The cases run the receiver on a second thread or in a forked child. Serve
 * returns after Quit, so each serving thread is told to quit before it is joined.
 */
#include "msgendpoint/MessageEndpoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The process id keeps titles of test programs running at the same time apart.
std::string Title(const char* what) { return std::string("vxc-ep-") + what + "-" + std::to_string(getpid()); }

TEST(MessageEndpoint, SendReachesTitledEndpointAndWaitsForAnswer) {
    pfmsg::MessageEndpoint ep;
    ASSERT_TRUE(ep.Open("TestClass", Title("a")));
    pfmsg::CopyData seen;
    // Open has already succeeded here, so the title can be found even if this thread starts late.
    std::thread server([&] {
        ep.Serve([&](const pfmsg::CopyData& d) {
            seen = d;
            return intptr_t(42);
        });
    });
    intptr_t answer = 0;
    const char payload[] = "record";
    ASSERT_TRUE(pfmsg::SendCopyData(pfmsg::EndpointOfTitle(Title("a")), 0x52505254, payload, 6, "Sender", &answer));
    EXPECT_EQ(answer, 42);
    ep.Quit();
    // The join comes before seen is read, so the handler's write to it is finished.
    server.join();
    EXPECT_EQ(seen.tag, 0x52505254u);
    EXPECT_EQ(std::string(seen.data.begin(), seen.data.end()), "record");
    EXPECT_EQ(seen.senderTitle, "Sender");
    // After Quit the same title no longer takes messages.
    EXPECT_FALSE(pfmsg::SendCopyData(pfmsg::EndpointOfTitle(Title("a")), 1, payload, 6, ""));
}

TEST(MessageEndpoint, UntitledEndpointIsFoundByClassAndTitleIsUnique) {
    pfmsg::MessageEndpoint hidden, first, second;
    ASSERT_TRUE(hidden.Open("HiddenClass-" + std::to_string(getpid()), ""));
    const auto found = pfmsg::EndpointsOfClass("HiddenClass-" + std::to_string(getpid()));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], hidden.Path());
    ASSERT_TRUE(first.Open("C", Title("u")));
    std::thread server2([&] { first.Serve(nullptr); });
    EXPECT_FALSE(second.Open("C", Title("u")));
    first.Quit();
    server2.join();
}

TEST(MessageEndpoint, ReachesAnotherProcess) {
    const std::string title = Title("x");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pfmsg::MessageEndpoint ep;
        bool ok = ep.Open("Child", title);
        // The byte holds the parent back until the title exists, and tells it whether Open
        // succeeded.
        char b = ok ? 1 : 0;
        (void)!write(ready[1], &b, 1);
        int code = 1;
        if (ok)
            ep.Serve([&](const pfmsg::CopyData& d) {
                // Exit code 0 means "ping" arrived, 2 other data, and 1 that Open failed or no
                // message was handled.
                code = (d.data.size() == 4 && std::memcmp(d.data.data(), "ping", 4) == 0) ? 0 : 2;
                ep.Quit();
                return intptr_t(7);
            });
        // Leaves without running the exit handlers and test framework code inherited from the
        // parent.
        _exit(code);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    ASSERT_EQ(b, 1);
    intptr_t answer = 0;
    EXPECT_TRUE(pfmsg::SendCopyData(pfmsg::EndpointOfTitle(title), 9, "ping", 4, "Parent", &answer));
    EXPECT_EQ(answer, 7);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
}

} // namespace
