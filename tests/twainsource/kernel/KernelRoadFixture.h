#pragma once
// The TWAIN test application over the kernel backend: the simulation's
// camera plugged into a model of the kernel's FireWire character devices,
// the kernel backend installed behind the driver interface, and a maker's
// FPGA image in the data folder, which that backend alone lets through.
#include "fw1394/KernelModel.h"
#include "simcamera/QuickPauses.h"
#include "simcamera/KernelModelFixture.h"
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"
#include "twain/Constants.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kernelroad {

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
                camera_ = cam;
                if (plugIn) model_->attach(cam);
                else model_->unplug(cam);
            });
    }
    ~KernelRoad() override {
        simulation_.reset();
        fw1394::SimBus::Instance().routeNodes(nullptr);
        fw1394::InstallBackend(fw1394::SimBus::Instance().shared_from_this());
    }
    void SetUp() override {
        ASSERT_TRUE(simulation_->ok()) << simulation_->error();
        ASSERT_TRUE(camera_);
        // S400's packets: a frame still spans hundreds of them, an eighth of
        // the events the simulation's default size costs each layer.
        camera_->setStream(1, 2, 4096);
        // On the kernel's stack the camera takes a maker's image only.
        const fs::path images = fs::path(simulation_->folder()) / "user" / "VemorVXC410" / "camera-images";
        fs::create_directories(images);
        const std::vector<uint8_t> fpga = simcamera::MakerFpgaImage();
        std::ofstream(images / "fpga-105.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(fpga.data()), std::streamsize(fpga.size()));
    }

    // One acquisition of an RGB image by native transfer.
    twainapp::Outcome acquire(std::vector<std::string>* lines) {
        twainapp::Options options;
        options.productName = "Vemor VXC410";
        options.pixelType = TWPT_RGB;
        options.bitDepth = 8;
        options.timeoutMs = 20000;
        options.outputFile = (fs::path(simulation_->folder()) / "image.bmp").string();
        return twainapp::Acquire(options, [lines](const std::string& line) { lines->push_back(line); });
    }
    // The bytes of the image the last acquisition wrote.
    std::vector<uint8_t> written() const {
        // In one read: byte by byte, an 8 MB picture costs seconds under the
        // sanitizers.
        const fs::path file = fs::path(simulation_->folder()) / "image.bmp";
        std::error_code ec;
        const uintmax_t size = fs::file_size(file, ec);
        if (ec) return {};
        std::vector<uint8_t> bytes(size_t(size), 0);
        std::ifstream in(file, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return {};
        return bytes;
    }
    // The picture of an acquisition nothing went wrong in: the scene stands
    // still, so every whole frame gives these bytes.
    void takeClean() {
        std::vector<std::string> lines;
        ASSERT_EQ(acquire(&lines).images, 1) << ::testing::PrintToString(lines);
        clean_ = written();
        ASSERT_GT(clean_.size(), 54u);
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // The long pauses cost a millisecond (simcamera/QuickPauses.h). Before
    // the simulation: in force from its camera's arrival on.
    simcamera::QuickPauses pauses_;
    std::shared_ptr<kerneltest::KernelModel> model_;
    std::shared_ptr<fw1394::SimVxc410> camera_;   // the simulation's camera, as it was plugged in
    std::unique_ptr<twainapp::Simulation> simulation_;
    std::vector<uint8_t> clean_;
};

} // namespace kernelroad
