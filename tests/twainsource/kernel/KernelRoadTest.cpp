// The road over the kernel backend: the TWAIN test application acquires
// from the simulated VXC410 through TWAINDSM.so, VemorVXC410.ds and
// UcxVCam.so, by native and by memory transfer, with the kernel backend on
// a model of the kernel's character devices behind the driver interface.
#include "fw1394/KernelModel.h"
#include "simcamera/KernelModelFixture.h"
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"
#include "twain/Constants.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KernelRoad : public ::testing::Test {
protected:
    KernelRoad() {
        // The bus first: the simulation plugs its camera in as it is made.
        model_ = std::make_shared<kerneltest::KernelModel>();
        fw1394::SimBus::Instance().routeNodes(model_);
        fw1394::InstallBackend(fw1394::MakeKernelBackend(model_));
        simulation_ = std::make_unique<twainapp::Simulation>(
            [this](const std::shared_ptr<fw1394::SimVxc410>& cam, bool plugIn) {
                if (plugIn) model_->attach(cam);
                else model_->detach(cam);
            });
    }
    ~KernelRoad() override {
        simulation_.reset();
        fw1394::SimBus::Instance().routeNodes(nullptr);
        fw1394::InstallBackend(fw1394::SimBus::Instance().shared_from_this());
    }
    void SetUp() override {
        ASSERT_TRUE(simulation_->ok()) << simulation_->error();
        // On the kernel's stack the camera takes a maker's image only.
        const fs::path images = fs::path(simulation_->folder()) / "user" / "VemorVXC410" / "camera-images";
        fs::create_directories(images);
        const std::vector<uint8_t> fpga = simcamera::MakerFpgaImage();
        std::ofstream(images / "fpga-105.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(fpga.data()), std::streamsize(fpga.size()));
    }

    std::shared_ptr<kerneltest::KernelModel> model_;
    std::unique_ptr<twainapp::Simulation> simulation_;
};

TEST_F(KernelRoad, ImagesByNativeAndMemoryTransfer) {
    for (const twainapp::Mechanism mechanism : {twainapp::Mechanism::Native, twainapp::Mechanism::Memory}) {
        SCOPED_TRACE(int(mechanism));
        twainapp::Options options;
        options.productName = "Vemor VXC410";
        options.mechanism = mechanism;
        options.pixelType = TWPT_RGB;
        options.bitDepth = 8;
        options.timeoutMs = 20000;
        options.outputFile = (fs::path(simulation_->folder()) / "image.bmp").string();
        std::vector<std::string> lines;
        const twainapp::Outcome outcome =
            twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(outcome.images, 1) << ::testing::PrintToString(lines);
        if (mechanism == twainapp::Mechanism::Memory) {
            EXPECT_GT(outcome.strips, 0);
        }
        ASSERT_EQ(outcome.files.size(), 1u);
        EXPECT_GT(fs::file_size(outcome.files[0]), 54u);
    }
    // The camera's answers came as request events, every one answered.
    EXPECT_GT(model_->requestsToHost(), 0u);
    EXPECT_EQ(model_->unanswered(), 0u);
    EXPECT_GT(model_->packetsCarried(), 0u);
}

} // namespace
