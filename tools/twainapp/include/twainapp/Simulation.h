#pragma once
// The run's simulated camera. Made before the source manager is opened, it
// puts a simulated VXC410 showing the demo's known scene on the simulated
// bus, gives the run a registry and data folders of its own (below one
// temporary folder, removed again at the end) and registers the XML module
// there, as an installation would. Tests can unplug the camera and plug it
// in again.
//
// One per process at a time; made and ended on the application's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fw1394 {
class SimVxc410;
class FrameGenerator;
}
namespace pfreg {
class ScopedRootFolder;
}
namespace pfbase {
class ScopedDataFolder;
}

namespace twainapp {

class Simulation {
public:
    // Where the camera is plugged in and out: the simulated bus, unless a
    // test puts its camera behind another host.
    using Socket = std::function<void(const std::shared_ptr<fw1394::SimVxc410>& camera, bool plugIn)>;
    // `xmlModule`: the XML module registered in the run's registry (an
    // installed KBXml.so); "" takes the one beside the program.
    explicit Simulation(Socket socket = nullptr, const std::string& xmlModule = "");
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // false, with the reason in error(), when the run could not be set up.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The run's folder: "registry", "user", "common" and "temp" below it.
    const std::string& folder() const { return folder_; }
    // The folder a run in process `pid` makes, below the temporary folder.
    static std::string FolderOf(long pid);

    void Unplug();
    void Plug();

    // A covered camera sees nothing: every sample is its black level.
    void Cover(bool covered);
    // The camera in its own time (exposure, read-out, one packet per bus
    // cycle) instead of as fast as the host takes its frames; the program
    // runs it so, tests on the test clock keep it fast.
    void SetPaced(bool paced);
    // The frames the camera has sent on the bus so far.
    uint64_t FramesSent() const;
    // For a program that ends at once, with other threads still running:
    // the run's registry is let go (a write under way ends first, later
    // ones find no registry) and the run's folder removed. Any thread.
    void AbandonFolder();

private:
    std::string folder_;
    std::string error_;
    std::shared_ptr<fw1394::SimVxc410> camera_;
    std::shared_ptr<fw1394::FrameGenerator> scene_;   // the known scene
    std::unique_ptr<pfreg::ScopedRootFolder> registry_;
    std::unique_ptr<pfbase::ScopedDataFolder> user_, common_, temp_;
    void* xmlModule_ = nullptr;
    bool plugged_ = false;
    Socket socket_;
};

} // namespace twainapp
