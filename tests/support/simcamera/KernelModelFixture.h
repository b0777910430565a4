#pragma once
// The simulated VXC410 behind the kernel backend: the backend on a model of
// the kernel's FireWire character devices (fw1394/KernelModel.h), the
// camera a node of that model, the camera API as the base fixture `Base`
// reaches it (UcxModuleFixture, DataSourceApiFixture). What runs above the
// driver interface is the same as over the simulated bus.
#include "fw1394/KernelBus.h"
#include "fw1394/KernelModel.h"

#include <memory>

namespace simcamera {

template <class Base>
class KernelModelFixture : public Base {
protected:
    void prepareBus() override {
        model_ = std::make_shared<kerneltest::KernelModel>();
        fw1394::SimBus::Instance().routeNodes(model_);
        backend_ = fw1394::MakeKernelBackend(model_);
        fw1394::InstallBackend(backend_);
    }
    void putOnBus(const std::shared_ptr<fw1394::SimVxc410>& cam) override { model_->attach(cam); }
    void TearDown() override {
        Base::TearDown();
        for (const auto& cam : this->cameras_) model_->detach(cam, false);
        fw1394::SimBus::Instance().routeNodes(nullptr);
        // The simulated bus behind the driver interface again, as the
        // process began.
        fw1394::InstallBackend(fw1394::SimBus::Instance().shared_from_this());
        backend_.reset();
    }

    std::shared_ptr<kerneltest::KernelModel> model_;
    std::shared_ptr<fw1394::Backend> backend_;
};

} // namespace simcamera
