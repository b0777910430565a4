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

#include <filesystem>

namespace twainapp {

namespace fs = std::filesystem;

Simulation::Simulation(Socket socket, const std::string& xmlModule) : socket_(std::move(socket)) {
    std::error_code ec;
    const fs::path root = FolderOf(::getpid());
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
    // program's folder where every library of the system lands, unless the
    // run is to use another (an installation's).
    std::string program;
    if (!xmlModule.empty())
        xmlModule_ = pfbase::LoadModule(xmlModule);
    else if (pfbase::ModuleFilePath(nullptr, &program))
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
    // The scene at its full scale at the exposure the data source starts
    // at (its default definitions' 30 ms), so that a run that keeps it
    // shows the scene as it is.
    scene_ = std::make_shared<SzenenKamera>(*camera_, 0, 0, 30 * fw1394::SimVxc410::kClocksPerMs);
    camera_->setFrameGenerator(scene_);
    Plug();
}

std::string Simulation::FolderOf(long pid) {
    std::error_code ec;
    return (fs::temp_directory_path(ec) / ("vxc-twainapp-" + std::to_string(pid))).string();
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

void Simulation::AbandonFolder() {
    if (folder_.empty()) return;
    pfreg::SetRootFolder("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void Simulation::Unplug() {
    if (!plugged_) return;
    if (socket_) socket_(camera_, false);
    else fw1394::SimBus::Instance().detach(camera_);
    plugged_ = false;
}

void Simulation::Plug() {
    if (plugged_ || !camera_) return;
    if (socket_) socket_(camera_, true);
    else fw1394::SimBus::Instance().attach(camera_);
    plugged_ = true;
}

void Simulation::Cover(bool covered) {
    if (!camera_) return;
    // Covered, the camera's own frames of a flat scene of level 0: its black
    // level in every sample, in every kind of frame it sends.
    if (covered) {
        camera_->setFlatScene({0, 0, 0, 0});
        camera_->streamCameraFrames(true);
    } else {
        camera_->setFrameGenerator(scene_);
    }
}

uint64_t Simulation::FramesSent() const { return camera_ ? camera_->framesSentInAll() : 0; }

void Simulation::SetPaced(bool paced) {
    if (!camera_) return;
    // S400's packets: a paced frame takes one bus cycle per packet.
    camera_->setStream(1, 2, paced ? 4096 : 512);
    camera_->setPaced(paced);
}

} // namespace twainapp
