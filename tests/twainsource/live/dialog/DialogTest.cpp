// The live window comes with the enable with user interface and goes with
// the disable and the close.
#include "DialogSupport.h"

namespace {

class Dialog : public dlgtest::Fixture {};

TEST_F(Dialog, TheWindowComesWithTheEnableAndGoesWithTheDisableOrTheClose) {
    for (bool camera : {true, false}) {
        SCOPED_TRACE(camera);
        ASSERT_NO_FATAL_FAILURE(LoadScripted());
        ASSERT_NO_FATAL_FAILURE(OpenWindow(camera));
        const pfui::HWND window = Dlg()->handle();
        EXPECT_TRUE(pfui::IsWindow(window));
        EXPECT_EQ(Dlg()->Source(), source_->LiveWindowHost());
        EXPECT_EQ(Dlg()->Source()->twain, source_.get());
        ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
        EXPECT_EQ(Dlg(), nullptr);
        EXPECT_FALSE(pfui::IsWindow(window));
        // Enabled again, then closed without a disable.
        ASSERT_EQ(source_->Enable(true), TWRC_SUCCESS);
        const pfui::HWND again = Dlg()->handle();
        ASSERT_EQ(source_->Close(), TWRC_SUCCESS);
        EXPECT_FALSE(pfui::IsWindow(again));
        source_.reset();
    }
}

} // namespace
