#pragma once
// What the live window's tests share: a device source over the scripted
// camera API (with its own registry and data folders) enabled with its user
// interface, so that the live window exists, and the window layer's test
// driver to work it.
#include "../../lifecycle/LifecycleSupport.h"

#include "model/ModeRecord.h"
#include "live/SetupDlg3.h"

#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <memory>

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

    // Puts a format capability of one mode of width x height (three
    // channels) in the place of the camera's.
    void ReplaceFormat(uint32_t id, int width, int height, int bits, int bytes) {
        CHardware* hw = Hardware();
        auto mode = std::make_unique<CMode>();
        mode->m_ModeId = 1;
        mode->m_Width = width;
        mode->m_Height = height;
        mode->m_Channels = 3;
        mode->m_Bits = bits;
        mode->m_BytesPerSample = bytes;
        hw->RemoveCap(id);
        CTWAINCap* format = CTWAINCap::CreateEnumeration(id, TWTY_UINT16, 0, source_.get(), false, 1);
        format->SetNotify(false);
        CCapItem* item = nullptr;
        format->SetValue(1, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, &item, false);
        format->SetNotify(true);
        item->SetUserData(mode.get());
        hw->Records().m_modes.push_back(std::move(mode));
        hw->Records().m_caps.Add(format);
    }

    CSetupDlg3* Dlg() const { return source_ ? source_->GetMainDlg() : nullptr; }
    CHardware* Hardware() const { return source_ ? source_->GetHardware() : nullptr; }

    std::unique_ptr<lctest::Source> source_;
};

} // namespace dlgtest
