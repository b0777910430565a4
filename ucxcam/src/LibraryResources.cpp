// The library's resources: its FPGA images and firmware texts as data
// resources in German (1031), the language they are looked up in.
#include "FirmwareResources.h"
#include "StandInImages.h"
#include "resources/Resources.h"

namespace ucx {
namespace {

pfres::ModuleResources MakeResources() {
    pfres::ModuleResources r;
    for (std::size_t i = 0; i < kStandInImageCount; ++i) {
        const StandInImage& image = kStandInImages[i];
        r.data.push_back({image.id, kResourceLanguage, image.bytes, image.size});
    }
    return r;
}

const pfres::ModuleResources kResources = MakeResources();
pfres::ResourceRegistration g_registration(&kResources);

} // namespace
} // namespace ucx
