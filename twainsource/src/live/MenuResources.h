/*
 * Fills a module's resource table with the popup menus of the live window and with the strings its
 * commands show. Small helpers build single items and separators, another wraps a list of items
 * into a menu resource holding one popup, and AddMenuResources puts the pieces together and
 * appends them to the caller's table. The enum values tie an entry in the table to the code that
 * loads the menu or string or reacts to the command, so a number has to change in both places at
 * once. No state is kept here; everything goes into the table passed in.
 */
#pragma once
// The live window's eight popup menus and the texts of its commands, as
// the data source module's resource table takes them in.
#include "resources/Resources.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace live {

// Menu resources; each holds one popup, the one shown.
enum : uint32_t {
    // These share the 22000 number range with the dialog templates in LiveControls.h and with two
    // of the commands below, so look there before taking a new number.
    kMenuGradation = 22011,
    kMenuConfiguration = 22014,
    kMenuRect = 22015,
    kMenuLive = 22016,
    kMenuShading = 22017,
    kMenuColorCalibration = 22018,
    // Inside this namespace the plain name means this resource id. The item flag of the same name
    // has to be written pfres::kMenuPopup.
    kMenuPopup = 22019,
    kMenuWhiteBalance = 22020,
    kMenuExtra = 22021,
};

// Commands of the menus.
enum : uint32_t {
    // All command ids fit into 16 bits, but those in the 32800 and 32900 ranges lie above 32767
    // and would turn negative in a signed 16-bit variable.
    kCmdAutoWhite = 32880,
    kCmdAutoBlack = 32887,
    kCmdAutoGamma = 32881,
    kCmdResetLevels = 32858,
    kCmdResetGamma = 32859,
    // The five curve choices have consecutive ids in menu order, 32917 to 32921.
    kCmdLuminosity = 32917,
    kCmdRed = 32918,
    kCmdGreen = 32919,
    kCmdBlue = 32920,
    kCmdCombined = 32921,
    kCmdShowGammaCurve = 32925,
    kCmdShowValues = 32886,
    kCmdEditValues = 32916,
    kCmdSaveCurrent = 32882,
    // Used by the configuration, shading and white balance menus alike, so the id alone does not
    // tell which of them it came from.
    kCmdSaveDelete = 32877,
    kCmdResetConfiguration = 32926,
    kCmdSetRectangle = 32870,
    kCmdWhiteBalance = 32871,
    kCmdSpotExposure = 32923,
    kCmdFindFocus = 32873,
    kCmdZoomFocus = 32890,
    kCmdCheckColor = 32875,
    kCmdRegionOfInterest = 32874,
    kCmdBlackReference = 32878,
    kCmdWhiteReference = 32879,
    kCmdColorCalibration = 32883,
    kCmdResetWhiteBalance = 32885,
    // The ids do not follow the temperature: 3200K has 32893, below the 32894 of 2800K. Compare
    // against the names and do not compute a temperature from an offset.
    kCmd2800K = 32894,
    kCmd3200K = 32893,
    kCmd5000K = 32895,
    kCmdUserMatrix = 32896,
    kCmdColorCalibrationPanel = 32888,
    kCmdResetColorCalibration = 32897,
    kCmdPiezoCalibration = 32889,
    // This one and kCmdShowAllResolutions are numbered near the menu resources, so a range test on
    // the 32800s and 32900s would miss them.
    kCmdBinning = 22054,
    kCmdNegative = 32909,
    kCmdShowAllResolutions = 22055,
    kCmdShowFrameRates = 32924,
    kCmdCrosshair = 32927,
    kCmdChipSize = 32922,
    kCmdCooling = 32908,
};

// Texts of the commands and their results.
enum : uint32_t {
    // One text for each of the three menus that contain kCmdSaveDelete.
    kTextSaveDeleteConfiguration = 135,
    kTextSaveDeleteShading = 136,
    kTextSaveDeleteWhiteBalance = 137,
    kTextCurrent = 1404,
    kTextWhiteBalanceFailed = 2406,
    kTextColorCalibrationFailed = 2427,
    kTextBadExposure = 2600,
    kTextTooDark = 2625,
    kTextTooLight = 2626,
};

// Makes a leaf item: the child list stays empty, and flags of 0 leave it without any special
// state. An ampersand in the text marks the next letter as its keyboard mnemonic.
inline pfres::MenuItem MenuCommand(uint32_t id, const char* text, uint32_t flags = 0) {
    return pfres::MenuItem{id, text, flags, {}};
}
// Separators all carry id 0, so they cannot be told apart or looked up by id.
inline pfres::MenuItem MenuSeparator() { return pfres::MenuItem{0, "", pfres::kMenuSeparator, {}}; }

// A menu resource of one popup with `caption` (never shown) and `items`.
inline pfres::MenuResource PopupMenuResource(uint32_t id, const char* caption, std::vector<pfres::MenuItem> items) {
    // The outer item exists only to carry the children, hence its id of 0. The items are taken by
    // value and moved in, so the caller's temporary list is not copied again here.
    return pfres::MenuResource{pfres::ResourceName(id), {pfres::MenuItem{0, caption, pfres::kMenuPopup, std::move(items)}}};
}

// Adds the menus and the texts of the commands; a text the table holds
// already stays as it is.
inline void AddMenuResources(pfres::ModuleResources* resources) {
    // Items with this flag start out greyed and stay so until code enables them in the loaded
    // menu.
    const uint32_t grey = pfres::kMenuGrayed;
    auto& menus = resources->menus;
    // Menus are appended without a look at what is there already, unlike the strings at the end. A
    // second call on the same table would add each menu again.
    menus.push_back(PopupMenuResource(
        kMenuGradation, "_IDR_GRADATION",
        {MenuCommand(kCmdAutoWhite, "Auto &White"), MenuCommand(kCmdAutoBlack, "Auto &Black"),
         MenuCommand(kCmdAutoGamma, "Auto &Gamma"), MenuSeparator(),
         MenuCommand(kCmdResetLevels, "&Reset Black/White Levels"), MenuCommand(kCmdResetGamma, "Re&set Gamma"),
         MenuSeparator(), MenuCommand(kCmdLuminosity, "Luminosity"), MenuCommand(kCmdRed, "Red"),
         MenuCommand(kCmdGreen, "Green"), MenuCommand(kCmdBlue, "Blue"), MenuCommand(kCmdCombined, "Combined"),
         MenuSeparator(), MenuCommand(kCmdShowGammaCurve, "Show Gamma &Curve"),
         MenuCommand(kCmdShowValues, "&Show Values"), MenuCommand(kCmdEditValues, "&Edit Values")}));
    // The list ends in a separator, so an item appended after loading is set off from the fixed
    // commands.
    menus.push_back(PopupMenuResource(kMenuConfiguration, "_IDR_CONFIGURATION",
                                      {MenuCommand(kCmdSaveCurrent, "Save &Current"),
                                       MenuCommand(kCmdSaveDelete, "&Save / Delete..."),
                                       MenuCommand(kCmdResetConfiguration, "&Reset"), MenuSeparator()}));
    menus.push_back(PopupMenuResource(kMenuRect, "_IDR_RECT", {MenuCommand(kCmdSetRectangle, "Set &Rectangle...")}));
    menus.push_back(PopupMenuResource(
        kMenuLive, "_IDR_LIVE",
        {MenuCommand(kCmdWhiteBalance, "&White Balance"), MenuCommand(kCmdSpotExposure, "&Spot Exposure"),
         MenuSeparator(), MenuCommand(kCmdFindFocus, "&Find Focus"), MenuCommand(kCmdZoomFocus, "&Zoom Focus"),
         MenuSeparator(), MenuCommand(kCmdCheckColor, "&Check Color"),
         MenuCommand(kCmdRegionOfInterest, "&Region of interest")}));
    // Both reference commands start greyed, while Save / Delete can be chosen from the start.
    menus.push_back(PopupMenuResource(kMenuShading, "_IDR_SHADING",
                                      {MenuCommand(kCmdSaveDelete, "&Save / Delete..."),
                                       MenuCommand(kCmdBlackReference, "Get &black Reference...", grey),
                                       MenuCommand(kCmdWhiteReference, "Get &white Reference...", grey),
                                       MenuSeparator()}));
    menus.push_back(PopupMenuResource(kMenuColorCalibration, "_IDR_COLOR_CALIBRATION",
                                      {MenuCommand(kCmdColorCalibration, "&Color Calibration")}));
    // Holds no command of its own, only a separator.
    menus.push_back(PopupMenuResource(kMenuPopup, "_IDR_POPUP", {MenuSeparator()}));
    menus.push_back(PopupMenuResource(kMenuWhiteBalance, "_IDR_WHITE_BALANCE",
                                      {MenuCommand(kCmdSaveDelete, "&Save / Delete..."),
                                       MenuCommand(kCmdResetWhiteBalance, "&Reset"), MenuSeparator()}));
    // The longest menu: colour matrices and calibration first, then the piezo and display options,
    // then chip size and cooling. Position counts include the separators, so address an item by
    // its id.
    menus.push_back(PopupMenuResource(
        kMenuExtra, "_IDR_EXTRA",
        {MenuCommand(kCmd2800K, "2800K"), MenuCommand(kCmd3200K, "3200K"), MenuCommand(kCmd5000K, "5000K"),
         MenuCommand(kCmdUserMatrix, "User"), MenuCommand(kCmdColorCalibrationPanel, "&Color calibration..."),
         MenuCommand(kCmdResetColorCalibration, "&Reset Color Calibration"), MenuSeparator(),
         MenuCommand(kCmdPiezoCalibration, "&Piezo calibration..."),
         MenuCommand(kCmdBinning, "&High Sensitivity Binning"), MenuCommand(kCmdNegative, "&Negative Image"),
         MenuCommand(kCmdShowAllResolutions, "&Show All Resolutions"),
         MenuCommand(kCmdShowFrameRates, "Show &Frame Rates"), MenuCommand(kCmdCrosshair, "&Crosshair Indicator"),
         MenuSeparator(), MenuCommand(kCmdChipSize, "Ch&ip size..."), MenuCommand(kCmdCooling, "C&ooling"),
         MenuSeparator()}));

    // The line feeds belong to the texts, which are meant to show on several lines.
    const std::pair<uint32_t, const char*> texts[] = {
        {kTextSaveDeleteConfiguration, "Save / Delete\nConfiguration"},
        {kTextSaveDeleteShading, "Save / Delete\nShading reference"},
        {kTextSaveDeleteWhiteBalance, "Save / Delete\n- White Balance\n- Color Calibration"},
        {kTextCurrent, "Current"},
        {kTextWhiteBalanceFailed, "White balance failed!"},
        {kTextColorCalibrationFailed, "Color calibration failed"},
        {kTextBadExposure,
         "Image contains too much under- or overexposed pixels!\n\nChange brightness or exposure time and try again."},
        {kTextTooDark, "Image is too dark\nIncrease brightness or exposure and try again"},
        {kTextTooLight, "Image is too light\nDecrease brightness or exposure and try again"},
    };
    // emplace does nothing when the id is taken, so a text put into the table before this call
    // wins. Assigning through the index operator would overwrite it.
    for (const auto& text : texts) resources->strings.emplace(text.first, text.second);
}

} // namespace live
