#pragma once
// What the live window's tests share: a device source over the scripted
// camera API (with its own registry and data folders) enabled with its user
// interface, so that the live window exists, and the window layer's test
// driver to work it.
#include "../lifecycle/LifecycleSupport.h"

#include "live/SetupDlg3.h"

#include "ui/TestDriver.h"
#include "ui/Window.h"

namespace dlgtest {

class Fixture : public lctest::Fixture {
protected:
    // Opens the source (with a camera unless `camera` is false) and enables
    // it with its window.
    void OpenWindow(bool camera = true) {
        if (!camera) script_.SetAnswer(0, 31);
        source_ = MakeSource();
        ASSERT_EQ(source_->Open(), TWRC_SUCCESS);
        ASSERT_EQ(source_->HasHardware(), camera);
        ASSERT_EQ(source_->Enable(true), TWRC_SUCCESS);
        ASSERT_NE(Dlg(), nullptr);
    }
    void TearDown() override {
        if (source_) {
            source_->Disable();
            source_->Close();
            source_.reset();
        }
        lctest::Fixture::TearDown();
    }

    // The source the next OpenWindow makes; a test may give its own.
    virtual std::unique_ptr<lctest::Source> MakeSource() { return std::make_unique<lctest::Source>(); }

    CSetupDlg3* Dlg() const { return source_ ? source_->GetMainDlg() : nullptr; }
    CHardware* Hardware() const { return source_ ? source_->GetHardware() : nullptr; }

    std::unique_ptr<lctest::Source> source_;
};

} // namespace dlgtest
