#pragma once
// The simulated VXC410 behind the kernel backend: the backend on a model of
// the kernel's FireWire character devices (fw1394/KernelModel.h), the
// camera a node of that model, the camera API as the base fixture `Base`
// reaches it (UcxModuleFixture, DataSourceApiFixture). What runs above the
// driver interface is the same as over the simulated bus.
#include "base/DataFolders.h"
#include "fw1394/KernelBus.h"
#include "fw1394/KernelModel.h"
#include "fw1394/SimVxc410.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace simcamera {

// A maker's FPGA image of the VXC410 as the user would put it into the
// folder the camera API takes images from on real hardware: the form of
// the image, bytes of its own.
inline std::vector<uint8_t> MakerFpgaImage() {
    const uint32_t bits = 1875648;
    std::vector<uint8_t> image(256 + 4 + (bits + 7) / 8, 0x3C);
    std::memcpy(image.data(), "VTBR", 4);
    std::memcpy(image.data() + 252, "RBTV", 4);
    const char text[] = " VXC410 FPGA configuration";
    std::memcpy(image.data() + 24, text, sizeof text);
    std::memcpy(image.data() + 256, &bits, 4);
    return image;
}

template <class Base>
class KernelModelFixture : public Base {
protected:
    // The folder of the maker's images, in the test's own data folder.
    std::filesystem::path imageFolder() const { return dataRoot_ / "VemorVXC410" / "camera-images"; }
    void putImage(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(imageFolder());
        std::ofstream(imageFolder() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    void prepareBus() override {
        dataRoot_ = this->root_ / "data";
        dataFolder_ = std::make_unique<pfbase::ScopedDataFolder>(pfbase::DataFolder::UserAppData, dataRoot_.string());
        if (withMakerImage_) putImage("fpga-105.bin", MakerFpgaImage());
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
        dataFolder_.reset();
    }

    // Set in a test's constructor to start without the maker's image.
    bool withMakerImage_ = true;
    std::filesystem::path dataRoot_;
    std::unique_ptr<pfbase::ScopedDataFolder> dataFolder_;
    std::shared_ptr<kerneltest::KernelModel> model_;
    std::shared_ptr<fw1394::Backend> backend_;
};

} // namespace simcamera
