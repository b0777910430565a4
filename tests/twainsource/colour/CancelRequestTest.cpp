// The cancel request of the long operations (the black reference and the
// sensor-shift scanner calibration) over the scripted camera API: a Cancel
// given once the operation has begun, while it is still stopping live mode,
// ends it; one left over from before it began does not.
#include "ColourFixture.h"

namespace {

using namespace colourtest;

CHardware* g_hardware = nullptr;
int g_cancelRow = -1;

// The panel's Cancel, pressed while the camera API is in the given call.
void CancelIn(int row) {
    if (g_hardware && row == g_cancelRow) g_hardware->Records().m_bAbort = true;
}

class CancelRequest : public ColourFixture {
protected:
    void SetUp() override {
        ColourFixture::SetUp();
        hw_->Records().m_nSensorWidth = 1360;
        hw_->Records().m_nSensorHeight = 1024;
        AddLiveFormat(1360, 1024);
        hw_->SetLiveMode(true);
        ASSERT_TRUE(hw_->Live().LiveState().m_bLive);
        g_hardware = hw_.get();
    }
    void TearDown() override {
        if (script_.SetCallHook) script_.SetCallHook(nullptr);
        g_hardware = nullptr;
        g_cancelRow = -1;
        ColourFixture::TearDown();
    }
};

struct Operation {
    const char* what;
    int row;   // the call that marks the operation's work (not done when cancelled)
    bool (*run)(CHardware&);
};

const Operation kOperations[] = {
    {"scanner calibration", camapi::kRow_ucxCalibrateScanner,
     [](CHardware& hw) {
         std::string message;
         return hw.CalibrateScanner(&message);
     }},
    {"black reference", camapi::kRow_ucxGetBlackRef,
     [](CHardware& hw) { return hw.TakeBlackReference() == UCX_OK; }},
};

TEST_F(CancelRequest, ACancelWhileLiveModeStopsEndsTheOperation) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.what);
        script_.Reset();
        ASSERT_TRUE(hw_->Live().LiveState().m_bLive);
        // The operation's first step stops live mode: the Cancel comes then.
        g_cancelRow = camapi::kRow_ucxAbortAcquisition;
        script_.SetCallHook(&CancelIn);
        EXPECT_FALSE(op.run(*hw_));
        script_.SetCallHook(nullptr);
        EXPECT_EQ(script_.Calls(op.row), 0);
        EXPECT_TRUE(hw_->Records().m_bAbort);
        // Live mode comes back either way.
        EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
    }
}

TEST_F(CancelRequest, ACancelFromBeforeTheOperationBeganIsNotItsOwn) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.what);
        script_.Reset();
        hw_->Records().m_bAbort = true;
        op.run(*hw_);
        EXPECT_GE(script_.Calls(op.row), 1);
    }
}

} // namespace
