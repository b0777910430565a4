// The run's simulated VXC410, registry, data folders and XML module.
#include "twainapp/Simulation.h"

#include "SzenenKamera.h"

#include "com/ClassFactory.h"
#include "com/Runtime.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "registry/Registry.h"

#include "base/DataFolders.h"
#include "base/Module.h"
#include "base/Path.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace twainapp {

namespace fs = std::filesystem;

// The known scene, or the black of a covered camera.
class Simulation::SceneFrames : public fw1394::FrameGenerator {
public:
    SceneFrames(fw1394::SimVxc410& camera, std::shared_ptr<fw1394::FrameGenerator> scene)
        : camera_(camera), scene_(std::move(scene)) {}

    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        scene_->fill(frameNumber, data, bytes);
        cover(data, bytes);
    }
    void fillFrame(uint8_t type, uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        scene_->fillFrame(type, frameNumber, data, bytes);
        cover(data, bytes);
    }

    void setCovered(bool covered) { covered_ = covered; }

private:
    // A covered camera sends its black level in every sample of the window.
    void cover(uint8_t* data, uint32_t bytes) {
        if (!covered_) return;
        const uint32_t header = fw1394::SimVxc410::kHeaderBytes;
        if (bytes <= header) return;
        const int64_t width = int64_t(camera_.value(0, 65)) - camera_.value(0, 64);
        const int64_t height = int64_t(camera_.value(0, 67)) - camera_.value(0, 66);
        const uint64_t samples =
            std::min<uint64_t>((bytes - header) / 2, uint64_t(std::max<int64_t>(0, width * height)));
        const uint16_t black = fw1394::SimVxc410::kBlackLevel;
        for (uint64_t i = 0; i < samples; ++i) {
            data[header + 2 * i] = uint8_t(black);
            data[header + 2 * i + 1] = uint8_t(black >> 8);
        }
    }

    fw1394::SimVxc410& camera_;
    std::shared_ptr<fw1394::FrameGenerator> scene_;
    std::atomic<bool> covered_{false};
};

Simulation::Simulation() {
    std::error_code ec;
    const fs::path root = fs::temp_directory_path(ec) / ("vxc-twainapp-" + std::to_string(::getpid()));
    fs::remove_all(root, ec);
    for (const char* part : {"registry", "user", "common", "temp"}) fs::create_directories(root / part, ec);
    if (ec) {
        error_ = "cannot make the run's folder " + root.string();
        return;
    }
    folder_ = root.string();
    registry_ = std::make_unique<pfreg::ScopedRootFolder>((root / "registry").string());
    user_ = std::make_unique<pfbase::ScopedDataFolder>(pfbase::DataFolder::UserAppData, (root / "user").string());
    common_ = std::make_unique<pfbase::ScopedDataFolder>(pfbase::DataFolder::CommonAppData, (root / "common").string());
    temp_ = std::make_unique<pfbase::ScopedDataFolder>(pfbase::DataFolder::Temp, (root / "temp").string());

    // The XML module registers itself in the run's registry, from the
    // program's folder where every library of the system lands.
    std::string program;
    if (pfbase::ModuleFilePath(nullptr, &program))
        xmlModule_ = pfbase::LoadModule(pfbase::JoinPath(pfbase::DirName(program), "KBXml.so"));
    auto reg = xmlModule_ ? reinterpret_cast<pfcom::DllRegisterServerFn>(
                                pfbase::ModuleSymbol(static_cast<pfbase::ModuleHandle>(xmlModule_),
                                                     pfcom::kDllRegisterServer))
                          : nullptr;
    if (!reg || reg() != pfcom::S_OK) {
        error_ = "cannot register the XML module: " + pfbase::LastModuleError();
        return;
    }

    camera_ = std::make_shared<fw1394::SimVxc410>();
    camera_->streamCameraFrames(true);
    frames_ = std::make_shared<SceneFrames>(*camera_, std::make_shared<SzenenKamera>(*camera_));
    camera_->setFrameGenerator(frames_);
    Plug();
}

Simulation::~Simulation() {
    Unplug();
    camera_.reset();
    // The XML module stays loaded for the rest of the process, with what it
    // brought: the data source keeps it loaded the same way.
    temp_.reset();
    common_.reset();
    user_.reset();
    registry_.reset();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

void Simulation::Unplug() {
    if (!plugged_) return;
    fw1394::SimBus::Instance().detach(camera_);
    plugged_ = false;
}

void Simulation::Plug() {
    if (plugged_ || !camera_) return;
    fw1394::SimBus::Instance().attach(camera_);
    plugged_ = true;
}

void Simulation::Cover(bool covered) {
    if (frames_) frames_->setCovered(covered);
}

} // namespace twainapp
