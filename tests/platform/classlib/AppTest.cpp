/*
 * Checks how nested scopes switch the thread's current module, which application object supplies
 * the name, and what a message box hands on. The tests count on an application titled "Classlib
 * Test" that exists before they run. InteractionCapture records the boxes, so text, caption, owner
 * and help id can be checked afterwards.
 */
#include "classlib/App.h"

#include "base/Interaction.h"
#include "base/Module.h"

#include <gtest/gtest.h>

namespace {

// An object of the program.
const int kProgramAnchor = 0;

// Any object of the class library's own module.
const void* ClasslibAnchor() { return reinterpret_cast<const void*>(&AfxGetAppName); }

TEST(ClasslibModuleState, ScopeSwitchesTheThreadAndRestoresIt) {
    EXPECT_EQ(classlib::CurrentModule(), nullptr);
    {
        classlib::ModuleStateScope outer(ClasslibAnchor());
        EXPECT_EQ(classlib::CurrentModule(), pfbase::ModuleHandleOf(ClasslibAnchor()));
        {
            classlib::ModuleStateScope inner(&kProgramAnchor);
            // A null handle has the same identity as the program's module, so identities are
            // compared here and not handles.
            EXPECT_EQ(pfbase::ModuleIdentity(classlib::CurrentModule()), pfbase::ModuleIdentity(nullptr));
        }
        EXPECT_EQ(classlib::CurrentModule(), pfbase::ModuleHandleOf(ClasslibAnchor()));
    }
    EXPECT_EQ(classlib::CurrentModule(), nullptr);
}

TEST(ClasslibModuleState, ModuleWithoutApplicationUsesTheProgramsTitle) {
    EXPECT_EQ(AfxGetAppName(), "Classlib Test");
    classlib::ModuleStateScope state(ClasslibAnchor());
    EXPECT_EQ(AfxGetAppName(), "Classlib Test");
}

TEST(ClasslibModuleState, NewestApplicationObjectServesUntilItEnds) {
    {
        // The block ends this object's life, so the check after it sees the earlier title again.
        CWinApp later("Later");   // made outside any module: stands for the program
        EXPECT_EQ(AfxGetAppName(), "Later");
    }
    EXPECT_EQ(AfxGetAppName(), "Classlib Test");
}

TEST(ClasslibMessageBox, PromptIdIsTheDefaultHelpId) {
    pfbase::InteractionCapture capture;
    EXPECT_EQ(AfxMessageBox(kIdpNoErrorAvailable, pfbase::kMbOk), pfbase::kIdOk);
    EXPECT_EQ(AfxMessageBox(kIdpNoErrorAvailable, pfbase::kMbOk, 7), pfbase::kIdOk);
    EXPECT_EQ(AfxMessageBox("plain text", pfbase::kMbYesNo), pfbase::kIdYes);

    auto boxes = capture.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "No error message is available.");
    // Without a help id the prompt's own id is used, an explicit 7 replaces it, and a box made
    // from plain text has no id to fall back on and gets 0.
    EXPECT_EQ(boxes[0].helpId, kIdpNoErrorAvailable);
    EXPECT_EQ(boxes[1].helpId, 7u);
    EXPECT_EQ(boxes[2].text, "plain text");
    EXPECT_EQ(boxes[2].helpId, 0u);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.caption, "Classlib Test");
        EXPECT_EQ(b.owner, nullptr);
    }
}

TEST(ClasslibMessageBox, MissingPromptShowsAnEmptyText) {
    pfbase::InteractionCapture capture;
    // The uint32_t type picks the overload that takes a prompt id; no text is found for this one,
    // yet the box still appears.
    AfxMessageBox(uint32_t{54321});
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].text, "");
}

} // namespace
