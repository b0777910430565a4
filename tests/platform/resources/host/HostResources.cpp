/*
 * Builds the sample resources that the test program registers as they are and the satellites
 * register translated. Every call returns a new object by value, so a translation cannot alter the
 * program's own set. The tests repeat these values literally, and the satellites find texts by
 * their exact English wording.
 */
#include "host/HostResources.h"

namespace {
// The description refers to these bytes without copying them, so they need static storage. As
// constants they are also ready when another file calls the builder during static initialization.
const uint8_t kHostBytes[] = {'V', 'T', 'B', 'R', 0, 1, 2};
}

pfres::ModuleResources MakeTestHostResources() {
    pfres::ModuleResources r;
    r.strings = {
        {1, "Internal error."},
        {2075, "Camera reconnected\n\nbut failed!"},
        {2411, "Unknown error code (%1!d!)"},
    };
    // Styles as plain bits: popup | caption | system menu, and per control.
    r.dialogs.push_back({kHostPasswordDialog, "Password needed", 0x80C80000u, 0, 0, 160, 71, 8, "MS Shell Dlg",
                         {
                             {-1, "STATIC", "Enter Archive &Password:", 0x50000000u, 7, 7, 146, 8},
                             {1173, "EDIT", "", 0x508100A0u, 7, 19, 146, 14},
                             {1000, "BUTTON", "Save for trusted connection", 0x40010003u, 7, 36, 146, 10},
                             {1, "BUTTON", "OK", 0x50010001u, 22, 50, 50, 14},
                             {2, "BUTTON", "Cancel", 0x50010000u, 88, 50, 50, 14},
                         }});
    r.menus.push_back({kHostLiveMenu,
                       {{0, "_IDR_LIVE", pfres::kMenuPopup,
                         {
                             {32871, "&White Balance", 0, {}},
                             {32923, "&Spot Exposure", 0, {}},
                             {0, "", pfres::kMenuSeparator, {}},
                             {32873, "&Find Focus", pfres::kMenuGrayed, {}},
                         }}}});
    r.accelerators.push_back({kHostAccelerators,
                              {{pfres::kAccelVirtKey | pfres::kAccelControl, 'S', 32882}}});
    r.icons.push_back(pfres::GeneratedImage(kHostIcon, 16, 16, 2));
    r.bitmaps.push_back(pfres::GeneratedImage(kHostBitmap, 5, 3, 22029));
    // No terminator is counted, so the size is 7.
    r.data.push_back({kHostData, 1031, kHostBytes, sizeof kHostBytes});
    r.hasVersion = true;
    r.version.fixed = pfres::MakeFixedVersion(4, 1, 7, 0);
    r.version.translations = {{1033, 1200}};
    // The table name must spell the translation above in hex: 1033 is 0409, 1200 is 04b0.
    r.version.tables = {{"040904b0", {{"FileVersion", "4.1.7.0"}, {"ProductName", "Vemor VXC410"}}}};
    return r;
}
