#pragma once
// The simulated VXC410 on the simulated bus, connected through the transport
// that DevCore binds by name.
#include "camera/Camera.h"
#include "fw1394/BusFixture.h"
#include "fw1394/SimVxc410.h"
#include "manager/CameraManager.h"
#include "transport/Transport.h"

#include <memory>

namespace devcoretest {

class CameraFixture : public bustest::BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        ASSERT_EQ(devcore::transport::Load(nullptr, nullptr, false), 31);
    }
    void TearDown() override {
        for (const auto& id : opened_) devcore::CameraManager::Instance().CloseCamera(id.first, id.second);
        BusFixture::TearDown();
        devcore::transport::Unload();
    }
    // Attaches `cam` and connects it through DevCore's binding.
    void connect(const std::shared_ptr<fw1394::SimCamera>& cam) {
        fw1394::SimBus::Instance().attach(cam);
        lo_ = bustest::Lo(cam->uniqueId());
        hi_ = bustest::Hi(cam->uniqueId());
        ASSERT_EQ(devcore::transport::BusL_Init(nullptr, 0), BUSL_OK);
        ASSERT_EQ(devcore::transport::BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    }
    std::shared_ptr<fw1394::SimVxc410> connectVxc410() {
        auto cam = std::make_shared<fw1394::SimVxc410>();
        connect(cam);
        return cam;
    }
    // Opens the connected camera in the manager (the transport answers
    // "already connected", which the manager takes as connected).
    void markOpen() {
        ASSERT_EQ(devcore::CameraManager::Instance().ConnectCamera(lo_, hi_, nullptr, 0), 0);
        opened_.emplace_back(lo_, hi_);
    }
    std::vector<std::pair<uint32_t, uint32_t>> opened_;
};

// A camera object attached to the simulated VXC410.
class CameraObjectFixture : public CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        cam_ = connectVxc410();
        ASSERT_EQ(camera_.Attach(lo_, hi_), 0);
    }
    void TearDown() override {
        camera_.Detach();
        CameraFixture::TearDown();
    }
    std::shared_ptr<fw1394::SimVxc410> cam_;
    devcore::CCamera camera_;
};

} // namespace devcoretest
