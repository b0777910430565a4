// The road across bus resets: the TWAIN test application acquires from the
// camera in its own time while the bus is reset, once the source is open
// and negotiated and once an image is ready. A reset renumbers the camera
// and takes the stream's isochronous allocation; the acquisitions go on and
// each brings its image.
#include "BitmapRead.h"
#include "simcamera/QuickPauses.h"
#include "RoadSupport.h"

#include "fw1394/SimBus.h"
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(RoadReset, AcquisitionsGoOnAcrossABusReset) {
    // The long pauses cost a millisecond (simcamera/QuickPauses.h).
    simcamera::QuickPauses pauses;
    twainapp::Simulation simulation;
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    simulation.SetPaced(true);
    fw1394::SimBus& bus = fw1394::SimBus::Instance();
    const int resets = bus.busResetCount();
    for (twainapp::Mechanism mechanism : {twainapp::Mechanism::Native, twainapp::Mechanism::Memory}) {
        SCOPED_TRACE(twainapp::MechanismName(mechanism));
        twainapp::Options options;
        options.productName = dstest::kProductName;
        options.mechanism = mechanism;
        options.timeoutMs = 20000;
        options.outputFile = (fs::path(simulation.folder()) / "reset.bmp").string();
        options.atState = [&bus](int state, const twainapp::SourceCall&) {
            if (state == 4 || state == 6) bus.busReset();
        };
        std::vector<std::string> lines;
        const twainapp::Outcome outcome =
            twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(outcome.images, 1) << ::testing::PrintToString(lines);
        ASSERT_EQ(outcome.files.size(), 1u);
        EXPECT_GT(fs::file_size(outcome.files[0]), 54u);
        // The whole frame, not a cut one.
        roadtest::BitmapFile bitmap;
        ASSERT_TRUE(roadtest::ReadBitmap(outcome.files[0], &bitmap));
        EXPECT_EQ(bitmap.width, 1360);
        EXPECT_EQ(bitmap.height, 1024);
    }
    EXPECT_EQ(bus.busResetCount(), resets + 4);
}

} // namespace
