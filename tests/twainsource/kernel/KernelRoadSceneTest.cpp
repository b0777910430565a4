// The demo's known scene over the kernel backend, as the TWAIN test
// application receives it through TWAINDSM.so, VemorVXC410.ds and
// UcxVCam.so: the bitmap is byte for byte the one the same acquisition
// gives over the simulated bus, and with the source's gradation made
// neutral by the application it is the scene, at the demo's figure.
#include "BitmapRead.h"
#include "simcamera/QuickPauses.h"
#include "TestSzene.h"
#include "twain/SetOneValue.h"

#include "fw1394/KernelModel.h"
#include "simcamera/KernelModelFixture.h"
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Picture = roadtest::BitmapFile;

// A capability the application sets to one value in state 4.
struct Setting {
    TW_UINT16 id;
    double value;   // a fixed-point number
};

TW_UINT16 SetFix32(const twainapp::SourceCall& call, const Setting& s) {
    return twainsupport::SetOneValue(call, s.id, TWTY_FIX32, twainsupport::Fix32Item(s.value));
}

enum class Bus { Simulated, KernelModel };

class KernelRoadScene : public ::testing::Test {
protected:
    // One acquisition of an RGB image of 8 bits per sample over `bus`, the
    // settings made first; the picture the application wrote.
    Picture acquire(Bus bus, twainapp::Mechanism mechanism, const std::vector<Setting>& settings = {}) {
        Picture picture;
        std::shared_ptr<kerneltest::KernelModel> model;
        if (bus == Bus::KernelModel) {
            // The bus first: the simulation plugs its camera in as it is made.
            model = std::make_shared<kerneltest::KernelModel>();
            fw1394::SimBus::Instance().routeNodes(model);
            fw1394::InstallBackend(fw1394::MakeKernelBackend(model));
        }
        {
            // The camera sends S400's packets (the road's count per frame
            // an eighth of the simulation's default), on either bus.
            twainapp::Simulation simulation([model](const std::shared_ptr<fw1394::SimVxc410>& cam, bool plugIn) {
                if (plugIn) cam->setStream(1, 2, 4096);
                if (model) {
                    if (plugIn) model->attach(cam);
                    else model->unplug(cam);
                } else if (plugIn) {
                    fw1394::SimBus::Instance().attach(cam);
                } else {
                    fw1394::SimBus::Instance().detach(cam);
                }
            });
            EXPECT_TRUE(simulation.ok()) << simulation.error();
            if (model) {
                // On the kernel's stack the camera takes a maker's image only.
                const fs::path images = fs::path(simulation.folder()) / "user" / "VemorVXC410" / "camera-images";
                fs::create_directories(images);
                const std::vector<uint8_t> fpga = simcamera::MakerFpgaImage();
                std::ofstream(images / "fpga-105.bin", std::ios::binary)
                    .write(reinterpret_cast<const char*>(fpga.data()), std::streamsize(fpga.size()));
            }
            twainapp::Options options;
            options.productName = "Vemor VXC410";
            options.mechanism = mechanism;
            options.pixelType = TWPT_RGB;
            options.bitDepth = 8;
            options.timeoutMs = 20000;
            options.outputFile = (fs::path(simulation.folder()) / "image.bmp").string();
            options.atState = [&](int state, const twainapp::SourceCall& call) {
                if (state != 4) return;
                for (const Setting& s : settings) EXPECT_EQ(SetFix32(call, s), TWRC_SUCCESS) << s.id;
            };
            std::vector<std::string> lines;
            const twainapp::Outcome outcome =
                twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
            EXPECT_EQ(outcome.images, 1) << ::testing::PrintToString(lines);
            if (outcome.files.size() == 1) {
                EXPECT_TRUE(roadtest::ReadBitmap(outcome.files[0], &picture));
            }
        }
        if (model) {
            // The picture came over the model's wire.
            EXPECT_GT(model->packetsCarried(), 0u);
            EXPECT_EQ(model->unanswered(), 0u);
            fw1394::SimBus::Instance().routeNodes(nullptr);
            fw1394::InstallBackend(fw1394::SimBus::Instance().shared_from_this());
        }
        return picture;
    }

    // The long pauses cost a millisecond (simcamera/QuickPauses.h). Before
    // the simulation: in force from its camera's arrival on.
    simcamera::QuickPauses pauses_;
};

// Everything above the driver interface is the same on both buses, and the
// scene stands still: whatever the kernel backend lost, reordered or cut
// short would show in the picture. (The transfer mechanisms differ above the
// camera API only; the road's tests over the simulated bus hold them.)
TEST_F(KernelRoadScene, ThePictureIsTheOneOverTheSimulatedBus) {
    const Picture simulated = acquire(Bus::Simulated, twainapp::Mechanism::Native);
    const Picture kernel = acquire(Bus::KernelModel, twainapp::Mechanism::Native);
    ASSERT_GT(simulated.width, 0);
    EXPECT_EQ(kernel.width, simulated.width);
    EXPECT_EQ(kernel.height, simulated.height);
    EXPECT_EQ(kernel.bits, 24);
    EXPECT_EQ(kernel.bits, simulated.bits);
    ASSERT_EQ(kernel.pixels.size(), simulated.pixels.size());
    EXPECT_TRUE(kernel.pixels == simulated.pixels);
}

// The source develops the camera's image through its gradation (black and
// white levels, gamma), whose default gamma is no identity. An application
// that wants the camera's own picture sets the levels to the full range and
// the gamma to 1: the gradation is then linear, and the picture is the
// scene as the camera API develops it, above the demo's 30 dB.
TEST_F(KernelRoadScene, WithALinearGradationThePictureIsTheSceneAtTheDemosFigure) {
    const Picture p = acquire(Bus::KernelModel, twainapp::Mechanism::Native,
                              {{ICAP_SHADOW, 0.0}, {ICAP_HIGHLIGHT, 255.0}, {ICAP_GAMMA, 1.0}});
    ASSERT_EQ(p.bits, 24);
    ASSERT_GT(p.width, 0);
    ASSERT_GT(p.height, 0);
    ASSERT_GE(p.pixels.size(), ((size_t(p.width) * 3 + 3) & ~size_t(3)) * size_t(p.height));
    const TestSzene scene(p.height, p.width);
    EXPECT_GT(Psnr(scene, p.pixels.data(), p.width, p.height, 0, p.height), 30.0);
}

} // namespace
