/*
 * Exercises message boxes, beeps, the wait cursor and window messages without a real screen.
 * InteractionCapture answers the boxes from a script and records what was asked, so a test first
 * makes its calls and then reads the records. Window messages go to a receiver registered for the
 * window, else to the server, else they answer zero; receivers end with their scope, but the
 * server stays until it is replaced.
 */
#include "base/DebugOutput.h"
#include "base/Interaction.h"
#include "base/WindowMessage.h"

#include <gtest/gtest.h>


namespace {

TEST(MessageBox, ScriptAnswersInOrderThenTheDefaultButton) {
    pfbase::DebugOutputCapture debug;
    // The script holds one answer, so the first box gets No and the second falls back to its
    // default button, Yes.
    pfbase::InteractionCapture capture({pfbase::kIdNo});
    int owner = 0;
    const uint32_t style = pfbase::kMbYesNo | pfbase::kMbIconExclamation | pfbase::kMbTopmost;
    EXPECT_EQ(pfbase::MessageBox(&owner, "Delete it?", "Vemor VXC410", style), pfbase::kIdNo);
    EXPECT_EQ(pfbase::MessageBox(&owner, "Really?", "Vemor VXC410", style, 77), pfbase::kIdYes);

    auto boxes = capture.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, &owner);
    EXPECT_EQ(boxes[0].text, "Delete it?");
    EXPECT_EQ(boxes[0].caption, "Vemor VXC410");
    // The icon is a value within a group of bits and has to be masked out before comparing, while
    // topmost is tested as a flag.
    EXPECT_EQ(boxes[0].style & pfbase::kMbIconMask, pfbase::kMbIconExclamation);
    EXPECT_TRUE(boxes[0].style & pfbase::kMbTopmost);
    EXPECT_EQ(boxes[0].answer, pfbase::kIdNo);
    EXPECT_EQ(boxes[1].helpId, 77u);
    EXPECT_EQ(boxes[1].answer, pfbase::kIdYes);
    EXPECT_TRUE(debug.contains("[Vemor VXC410]: Delete it?"));
}

TEST(MessageBox, DefaultAnswerFollowsTheStyle) {
    // The default button is counted within the style's own button set: the second of Abort, Retry,
    // Ignore gives Retry. A position beyond the set falls back to the first button.
    struct Case { uint32_t style; int answer; };
    const Case cases[] = {
        {pfbase::kMbOk, pfbase::kIdOk},
        {pfbase::kMbOkCancel | pfbase::kMbDefButton2, pfbase::kIdCancel},
        {pfbase::kMbYesNoCancel | pfbase::kMbDefButton3, pfbase::kIdCancel},
        {pfbase::kMbAbortRetryIgnore | pfbase::kMbDefButton2, pfbase::kIdRetry},
        {pfbase::kMbCancelTryContinue | pfbase::kMbDefButton3, pfbase::kIdContinue},
        {pfbase::kMbYesNo | pfbase::kMbDefButton4, pfbase::kIdYes},  // no fourth button
        {0xE, pfbase::kIdOk},                                          // unknown set
    };
    // Without a script, every box here gets its default answer.
    pfbase::InteractionCapture capture;
    for (const auto& c : cases)
        EXPECT_EQ(pfbase::MessageBox(nullptr, "t", "c", c.style), c.answer) << std::hex << c.style;
}

TEST(MessageBox, BeepsAndWaitCursorAreRecorded) {
    pfbase::InteractionCapture capture;
    EXPECT_TRUE(pfbase::MessageBeep(pfbase::kMbIconExclamation));
    EXPECT_EQ(capture.beeps(), std::vector<uint32_t>{pfbase::kMbIconExclamation});

    EXPECT_FALSE(pfbase::WaitCursorShown());
    {
        pfbase::WaitCursor outer;
        pfbase::WaitCursor inner;   // nested: still one appearance
        EXPECT_TRUE(pfbase::WaitCursorShown());
    }
    EXPECT_FALSE(pfbase::WaitCursorShown());
    // If this took the nesting count below zero, the next begin would only bring it back to zero
    // and the cursor would not show.
    pfbase::EndWaitCursor();        // unbalanced end changes nothing
    pfbase::BeginWaitCursor();
    EXPECT_TRUE(pfbase::WaitCursorShown());
    pfbase::EndWaitCursor();
    // The nested pair counts once and the later begin once more.
    EXPECT_EQ(capture.waitCursorShows(), 2);
}

TEST(WindowMessage, ReachesTheRegisteredReceiverOrAnswersZero) {
    // Only the addresses of these variables matter; they serve as window handles.
    int window = 0, other = 0;
    struct Rect { int32_t left, top, right, bottom; } rect{1, 2, 30, 40};
    Rect seen{};
    EXPECT_EQ(pfbase::SendWindowMessage(&window, pfbase::kWmUser + 29, 0,
                                        reinterpret_cast<intptr_t>(&rect)), 0);
    {
        pfbase::ScopedWindowMessageReceiver receiver(
            &window, [&](pfbase::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
                EXPECT_EQ(w, &window);
                EXPECT_EQ(msg, pfbase::kWmUser + 29);
                EXPECT_EQ(wp, 0u);
                // The message carries the address of the caller's rect as an integer, which holds
                // because the receiver runs before the send returns. The copy in seen is what the
                // checks below read.
                seen = *reinterpret_cast<const Rect*>(lp);
                // A receiver may send on: the other window has nobody.
                return 5 + pfbase::SendWindowMessage(&other, 1, 0, 0);
            });
        // The inner send to the other window answers 0, so the sum is 5.
        EXPECT_EQ(pfbase::SendWindowMessage(&window, pfbase::kWmUser + 29, 0,
                                            reinterpret_cast<intptr_t>(&rect)), 5);
        EXPECT_EQ(seen.right, 30);
        EXPECT_EQ(seen.bottom, 40);
    }
    EXPECT_EQ(pfbase::SendWindowMessage(&window, 1, 0, 0), 0);
    EXPECT_EQ(pfbase::SendWindowMessage(nullptr, 1, 0, 0), 0);

    // The server takes every window without a receiver of its own.
    ASSERT_TRUE(pfbase::SetWindowMessageServer([](pfbase::WindowHandle, uint32_t msg, uintptr_t, intptr_t) {
        return static_cast<intptr_t>(msg) * 2;
    }));
    EXPECT_EQ(pfbase::SendWindowMessage(&other, 21, 0, 0), 42);
    // The server is not bound to a scope, so it has to be taken out here or it would answer in
    // later tests too.
    pfbase::SetWindowMessageServer(nullptr);
    EXPECT_EQ(pfbase::SendWindowMessage(&other, 21, 0, 0), 0);
}

} // namespace
