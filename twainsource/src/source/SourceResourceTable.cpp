// The description of the data source module's resources: its version
// block, the texts of capability labels and values, and the dialogs, menus
// and pictures of the user interface. The module registers it
// (SourceResources.cpp); a satellite language library translates it.
#include "source/SourceResourceTable.h"

#include "live/ControlsResources.h"
#include "live/LiveResourceTable.h"
#include "live/MouseResources.h"
#include "live/MenuResources.h"
#include "live/SidePanelResources.h"
#include "live/SetupDlg3Resources.h"
#include "live/WorkPanelResources.h"
#include "live/LiveDisplayResources.h"
#include "live/TreeResources.h"

// Builds the whole description in a local value: first the language and the module's own strings,
// then the parts that the live functions contribute through a pointer to the same value, last the
// version block. It runs during static initialisation, because SourceResources.cpp calls it to
// initialise a namespace-scope constant. So neither it nor the functions it calls may depend on
// dynamically initialised globals of other source files, whose order of construction is not fixed.
pfres::ModuleResources MakeSourceResources() {
    pfres::ModuleResources r;
    // 1033 is 0x0409, US English, the same language as CLanguageManager::kEnglish and the version
    // translation below. These are separate literals, so a change to one does not reach the
    // others.
    r.language = 1033;
    // The number identifies a text: numbers are unique in this list though not sorted, while texts
    // may repeat, as "Image Size" does under 2014, 2037 and 2085. A translation must keep the
    // number and the inserts. Most inserts use the Windows message notation, where %1 is a string,
    // %1!d! an integer and %% a percent sign: 242 with 640, 480 and "Low" gives "640 x 480", a tab
    // and "Low". Text 2058 takes a printf-style %s instead. In 1202, \xC2\xB5 is the UTF-8 micro
    // sign; a hex digit directly after it would be read into the escape.
    r.strings = {
        // Value texts.
        {193, "Off"},
        {194, "Use Matrix"},
        {195, "High Quality"},
        {242, "%1!d! x %2!d!\t%3!s!"},
        {260, "Standard"},
        {262, "Fullscreen"},
        {924, "Low"},
        {925, "Medium"},
        {926, "High"},
        {927, "Robust"},
        {933, "Strong"},
        {1200, "%1 s"},
        {1201, "%1 ms"},
        {1202, "%1 \xC2\xB5s"},
        {1203, "%1\tAlt+%2!d!"},
        {1205, "%1 %%"},
        {1209, "%1 x"},
        {2160, "Grayscale"},
        {2161, "Color"},
        {2162, "%1 Bit/Channel"},
        // Texts of the hardware layer and of the camera API's results.
        {134, "Version %1"},
        {143, "%1 / %2"},
        {144, "Failed!"},
        {145, "Not calibrated"},
        {2407, "Firmware download failed!"},
        {2408, "Camera init failed!"},
        {2409, "No camera connected or camera does not respond!"},
        {2410, "Invalid camera connected!"},
        {2411, "Unknown error code (%1!d!)"},
        {2413, "Job aborted!"},
        {2414, "Invalid image size!"},
        {2415, "Not enough memory!"},
        {2416, "Invalid parameters!"},
        {2417, "Acquisition not started!"},
        {2418, "Camera is busy!"},
        {2419, "Invalid white values!"},
        {2420, "Image not suitable for piezo calibration!"},
        {2421, "Image is too bright to create black reference!"},
        {2422, "Image is too bright to create shading reference!"},
        {2423, "Image is too dark to create shading reference!"},
        {2424, "Image is not suitable for color calibration!"},
        {2425, "Color calibration image is overexposed!"},
        {2426, "The selected area is too small to get a good color calibration.\nTry to set up a bigger view of the macbeth color checker!"},
        {2436, "Black reference not available!"},
        {2437, "Acquisition already running!"},
        {2438, "Fast acquisition already running!"},
        {2439, "Invalid calling parameter with respect to camera!"},
        {2440, "To many cameras open, allowed are only 4!"},
        {2441, "Camera in loader mode!"},
        {2445, "Exposure time exceeds max. limit"},
        {2623, "Firmware"},
        // Shading references.
        {1402, "(None)"},
        {1403, "(Temporary)"},
        {2058, "%s file already exists!\nOverwrite?"},
        // Capability labels.
        {2001, "Always Live"},
        {2009, "Close after acquire"},
        {2013, "Color Depth"},
        {2014, "Image Size"},
        {2015, "Image Size (vertical)"},
        {2016, "Image Type"},
        {2023, "Mode"},
        {2036, "Expanded capabilities"},
        {2037, "Image Size"},
        {2038, "Image Size (vertical)"},
        {2040, "Active Camera"},
        {2044, "Live thread active"},
        {2046, "Format     ."},
        {2047, "Format     ."},
        {2060, "RDF Path"},
        {2072, "Parameter Restore"},
        {2079, "Progress Information"},
        {2081, "Error Information"},
        {2090, "Version info"},
        {2091, "Language"},
        {2093, "Live format"},
        {2166, "Shading folder location"},
        {2167, "Acquire allowed"},
        {2170, "Change camera allowed"},
        // Labels of the camera's capabilities and the texts of its
        // initialisation.
        {2000, "Exposure time"},
        {2002, "Sharpen"},
        {2003, "Gamma"},
        {2004, "Auto Exposure"},
        {2005, "Under/Over exposure"},
        {2006, "Flip Horizontal"},
        {2007, "Flip Vertical"},
        {2008, "Find Focus"},
        {2010, "Color Circle always visible"},
        {2011, "Shading"},
        {2012, "White Balance"},
        {2017, "Brightness"},
        {2018, "Black"},
        {2019, "White"},
        {2021, "Focus finder area"},
        {2022, "Color check area"},
        {2024, "Configuration"},
        {2025, "Region of interest"},
        {2027, "Check Color"},
        {2028, "Crop to ROI"},
        {2029, "White balance red channel"},
        {2030, "White balance green channel"},
        {2031, "White balance blue channel"},
        {2032, "Color correction hue"},
        {2033, "Color correction saturation"},
        {2034, "High sensitivity Binning"},
        {2035, "Auto Gamma"},
        {2039, "Negative Image"},
        {2041, "Zoom Focus"},
        {2042, "Gain"},
        {2043, "Cooling"},
        {2045, "Show all Resolutions"},
        {2059, "Color Saturation"},
        {2061, "Auto Contrast Shadow"},
        {2062, "Auto Contrast Highlight"},
        {2064, "Histogram mode"},
        {2065, "Chip size (width)"},
        {2066, "Chip size (height)"},
        {2068, "Spot Exposure"},
        {2069, "Use Spot Exposure"},
        {2071, "Show Frame rate display"},
        {2076, "Live Sharpening"},
        {2077, "Apply Shading Correction"},
        {2080, "Color Interpolation"},
        {2084, "Use White Balance rectangle"},
        {2085, "Image Size"},
        {2086, "Live size optimisation"},
        {2087, "Crosshair Indicator"},
        {2092, "QV ORA"},
        {2164, "Pixel size (width)"},
        {2165, "Pixel size (height)"},
        {2168, "Enable White Balance threshold"},
        {2169, "Live Image Type"},
        {2171, "Captured mode is binned"},
        {2172, "Live mode is binned"},
        {2173, "Color Matrix"},
        {2174, "Exposure time factor"},
        {2442, "Shading not available in 3x3 or 5x5 Binning!"},
        {2602, "The VXC410 camera firmware is out-of-date.\nPlease use the Vemor Firmware Updater!"},
    };
    // These calls have to follow the assignment to r.strings, which replaces the whole list:
    // strings added before it would be lost. They receive the address of a local value, so none of
    // them may keep that pointer beyond this function.
    live::AddLiveControlResources(&r);
    live::AddSidePanelResources(&r);
    live::AddMenuResources(&r);
    live::AddSetupDlg3Resources(&r);
    live::AddWorkPanelResources(&r);
    live::AddLiveDisplayResources(&r);
    live::AddMouseResources(&r);
    live::AddTreeResources(&r);
    live::AddControlsResources(&r);
    r.hasVersion = true;
    // The numeric version and the texts FileVersion and ProductVersion below are separate
    // literals, so a new version number has to be entered in all three places.
    r.version.fixed = pfres::MakeFixedVersion(7, 7, 0, 0);
    // US English with code page 1252, the Windows code page for Western European text. Both the
    // translation list and the name of the string table are made from this one pair.
    const pfres::VersionTranslation english{0x0409, 1252};
    r.version.translations = {english};
    // The table's name is derived from the pair in the translation list, so a reader that goes
    // from a translation to its table arrives at this block. A name written by hand could drift
    // from the pair. A further language would need an entry in both lists.
    r.version.tables = {{pfres::VersionBlockName(english),
                         {
                             {"CompanyName", "Bexora Doradodezurodezu AG"},
                             {"FileDescription", "Vemor VXC410 TWAIN data source"},
                             {"FileVersion", "7, 7, 0, 0"},
                             {"InternalName", "VemorVXC410"},
                             {"LegalCopyright", "Bexora Doradodezurodezu AG"},
                             {"OriginalFilename", "VemorVXC410.ds"},
                             {"ProductName", "Vemor VXC410"},
                             {"ProductVersion", "7, 7, 0, 0"},
                         }}};
    // The caller owns the returned description. In SourceResources.cpp it becomes a constant
    // defined ahead of the registration that takes its address, so it is constructed before the
    // registration and destroyed after it; that order must stay.
    return r;
}
