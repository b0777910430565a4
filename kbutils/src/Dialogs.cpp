/*
 * Builds the library's dialog templates as plain data: a style word, a size and a list of controls
 * for each. MakeDialogs collects them into the vector that Module.cpp registers together with the
 * strings, and KBLoadDialog and the password prompt then find them by id. Nothing here creates a
 * window. The style bits are first combined into one constant per kind of control, and the builder
 * functions use those constants, so a change to one reaches every template that uses that kind.
 */
#include "UtilsResources.h"

#include "kbutils/KbUtils.h"

namespace kbutils {
namespace {

// Window and control style bits, as the window layer reads them.
enum : uint32_t {
    kWsPopup = 0x80000000,
    kWsChild = 0x40000000,
    kWsVisible = 0x10000000,
    kWsCaption = 0x00C00000,
    kWsBorder = 0x00800000,
    kWsSysMenu = 0x00080000,
    kWsGroup = 0x00020000,
    kWsTabStop = 0x00010000,
    kWsVScroll = 0x00200000,

    // The low 16 bits depend on the window class, so one number can mean different things: 0x80 is
    // kDsModalFrame on a dialog but kEsAutoHScroll on an edit, and 0x3 is an auto check box on a
    // button but a drop-down list on a combo box.
    kDsModalFrame = 0x80,
    kDsSetFont = 0x40,
    kDsControl = 0x400,

    // The button kinds are numbers, not flags to be combined: 0x1 | 0x3 would just be 0x3 again.
    // Each button style below therefore takes exactly one of them.
    kBsPushButton = 0x0,
    kBsDefPushButton = 0x1,
    kBsAutoCheckBox = 0x3,
    kBsGroupBox = 0x7,
    kBsAutoRadioButton = 0x9,

    kEsPassword = 0x20,
    kEsAutoHScroll = 0x80,

    kCbsDropDownList = 0x3,
    kTbsBoth = 0x8,
    kTbsNoTicks = 0x10,
};

constexpr uint32_t kModalDialog = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsSetFont;
constexpr uint32_t kChildPanel = kWsChild | kDsControl | kDsSetFont;

constexpr uint32_t kLabel = kWsChild | kWsVisible;
constexpr uint32_t kButton = kWsChild | kWsVisible | kWsTabStop | kBsPushButton;
constexpr uint32_t kDefaultButton = kWsChild | kWsVisible | kWsTabStop | kBsDefPushButton;
constexpr uint32_t kCheckBox = kWsChild | kWsVisible | kWsTabStop | kBsAutoCheckBox;
constexpr uint32_t kGroupBox = kWsChild | kWsVisible | kBsGroupBox;
// kWsGroup starts a new radio group, and the kRadio buttons after it belong to that group. Without
// it, choosing a button would also clear the ones of the group before.
constexpr uint32_t kFirstRadio = kWsChild | kWsVisible | kWsTabStop | kWsGroup | kBsAutoRadioButton;
constexpr uint32_t kRadio = kWsChild | kWsVisible | kBsAutoRadioButton;
constexpr uint32_t kEdit = kWsChild | kWsVisible | kWsTabStop | kWsBorder | kEsAutoHScroll;
constexpr uint32_t kPasswordEdit = kEdit | kEsPassword;
constexpr uint32_t kDropList = kWsChild | kWsVisible | kWsTabStop | kWsVScroll | kCbsDropDownList;
constexpr uint32_t kProgressBar = kWsChild | kWsVisible | kWsBorder;
constexpr uint32_t kSlider = kWsChild | kWsVisible | kWsTabStop | kTbsBoth | kTbsNoTicks;

constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;
// For labels and group boxes that no code has to look up, so several controls of one dialog may
// share it.
constexpr int32_t kNoId = -1;

// A plain pointer to a literal is ready before any dynamic initialisation. That matters because
// Module.cpp calls MakeDialogs while its own statics are being built, when a std::string here
// might not exist yet.
const char* const kFont = "MS Shell Dlg";
constexpr uint16_t kFontSize = 8;

// Two pairs of a text line and a progress bar, the bar 11 units below its text. The texts have
// ids, unlike the fixed labels of the other dialogs, because they start empty and can only be
// filled at run time.
pfres::DialogTemplate ConvertArchive() {
    return {kKbDialogConvertArchive, "Converting Archive  for Unicode Use", kModalDialog, 0, 0, 400, 81,
            kFontSize, kFont,
            {
                {1201, "STATIC", "", kLabel, 7, 7, 386, 8},
                {1202, "msctls_progress32", "", kProgressBar, 7, 18, 386, 10},
                {1203, "STATIC", "", kLabel, 7, 33, 386, 8},
                {1204, "msctls_progress32", "", kProgressBar, 7, 44, 386, 10},
                {kIdCancel, "BUTTON", "Cancel", kButton, 175, 60, 50, 14},
            }};
}

// The archive password prompt; its controls are the ones the prompt reads.
pfres::DialogTemplate Password() {
    return {kKbDialogPassword, "Password needed", kModalDialog, 0, 0, 160, 71, kFontSize, kFont,
            {
                {kNoId, "STATIC", "Enter Archive &Password:", kLabel, 7, 7, 146, 8},
                {1173, "EDIT", "", kPasswordEdit, 7, 19, 146, 14},
                // Created hidden: the extended prompt shows it when asked.
                {1000, "BUTTON", "Save for trusted connection", kCheckBox & ~kWsVisible, 7, 36, 146, 10},
                {kIdOk, "BUTTON", "OK", kDefaultButton, 22, 50, 50, 14},
                {kIdCancel, "BUTTON", "Cancel", kButton, 88, 50, 50, 14},
            }};
}

// Item order carries meaning: the access key of a label moves the focus to the next control that
// can take it, so each label stands directly before its field. The access keys T, S, W, U, L, P,
// R, O, E and C are each used once. A combo box's height of 60 includes its opened list, which is
// why it overlaps the rows below.
pfres::DialogTemplate AssignArchive() {
    return {kKbDialogAssignArchive, "Assign Archive", kModalDialog, 0, 0, 280, 199, kFontSize, kFont,
            {
                {kNoId, "STATIC", "Archive &type:", kLabel, 7, 9, 60, 8},
                {1301, "COMBOBOX", "", kDropList, 72, 7, 201, 60},
                {kNoId, "STATIC", "&Server:", kLabel, 7, 27, 60, 8},
                {1302, "EDIT", "", kEdit, 72, 25, 201, 14},
                {kNoId, "BUTTON", "Authentication", kGroupBox, 7, 45, 266, 70},
                {1303, "BUTTON", "&Windows authentication", kFirstRadio, 14, 57, 120, 10},
                {1304, "BUTTON", "Server a&uthentication", kRadio, 14, 70, 120, 10},
                {kNoId, "STATIC", "&Login:", kLabel, 14, 86, 55, 8},
                {1305, "EDIT", "", kEdit, 72, 84, 194, 14},
                {kNoId, "STATIC", "&Password:", kLabel, 14, 100, 55, 8},
                {1306, "EDIT", "", kPasswordEdit, 72, 98, 194, 14},
                {kNoId, "BUTTON", "Access", kGroupBox, 7, 120, 266, 50},
                {1307, "BUTTON", "&Read and write", kFirstRadio, 14, 133, 120, 10},
                {1308, "BUTTON", "Read &only", kRadio, 14, 146, 120, 10},
                {1309, "BUTTON", "&Exclusive", kRadio, 140, 133, 120, 10},
                {1310, "BUTTON", "Test &Connection", kButton, 7, 178, 70, 14},
                {kIdOk, "BUTTON", "OK", kDefaultButton, 169, 178, 50, 14},
                {kIdCancel, "BUTTON", "Cancel", kButton, 223, 178, 50, 14},
            }};
}

// The rows are 20 units apart, with each label 2 units below the top of its field. Fields and the
// Cancel button end at 337 (92 + 245 and 287 + 50), which leaves the margin of 7 in a width of
// 344.
pfres::DialogTemplate DatabaseLogin() {
    return {kKbDialogDatabaseLogin, "Change Database Log-in", kModalDialog, 0, 0, 344, 154, kFontSize, kFont,
            {
                {kNoId, "STATIC", "Database &system:", kLabel, 7, 9, 80, 8},
                {1401, "COMBOBOX", "", kDropList, 92, 7, 245, 60},
                {kNoId, "STATIC", "S&erver:", kLabel, 7, 29, 80, 8},
                {1402, "EDIT", "", kEdit, 92, 27, 245, 14},
                {kNoId, "STATIC", "&Database:", kLabel, 7, 49, 80, 8},
                {1403, "EDIT", "", kEdit, 92, 47, 245, 14},
                {kNoId, "STATIC", "&User:", kLabel, 7, 69, 80, 8},
                {1404, "EDIT", "", kEdit, 92, 67, 245, 14},
                {kNoId, "STATIC", "&Password:", kLabel, 7, 89, 80, 8},
                {1405, "EDIT", "", kPasswordEdit, 92, 87, 245, 14},
                {kIdOk, "BUTTON", "OK", kDefaultButton, 233, 133, 50, 14},
                {kIdCancel, "BUTTON", "Cancel", kButton, 287, 133, 50, 14},
            }};
}

// A child panel without caption: brightness and exposure on the left, the
// manual focus and macro functions on the right.
pfres::DialogTemplate CameraPanel() {
    pfres::DialogTemplate t{kKbDialogCameraPanel, "", kChildPanel, 0, 0, 240, 115, kFontSize, kFont,
                            {
                                {1501, "BUTTON", "Auto brightness", kCheckBox, 7, 7, 100, 10},
                                {kNoId, "STATIC", "Brightness", kLabel, 7, 22, 100, 8},
                                {1502, "msctls_trackbar32", "", kSlider, 7, 32, 100, 15},
                                {kNoId, "STATIC", "Exposure time", kLabel, 7, 52, 100, 8},
                                {1503, "msctls_trackbar32", "", kSlider, 7, 62, 100, 15},
                                {1504, "BUTTON", "Depth of field preview", kCheckBox, 7, 96, 100, 10},
                                {kNoId, "BUTTON", "Manual focus", kGroupBox, 115, 2, 118, 40},
                            }};
    // Six focus steps, near to far, in one row.
    const char* const focus[] = {"<<<", "<<", "<", ">", ">>", ">>>"};
    // Ids run from 1510 to 1515. The last button starts at 120 + 5 * 18 = 210 and ends at 226,
    // inside the group box that ends at 233.
    for (int i = 0; i < 6; ++i) {
        t.items.push_back({1510 + i, "BUTTON", focus[i], kButton, 120 + i * 18, 16, 16, 14});
    }
    t.items.push_back({kNoId, "BUTTON", "Macro function", kGroupBox, 115, 46, 118, 64});
    // Two columns and three rows, filled row by row: i = 3 gives id 1523 and "Macro &4" at x 176,
    // y 74. Only the first button opens the radio group, so the six exclude one another.
    for (int i = 0; i < 6; ++i) {
        std::string label = "Macro &" + std::to_string(i + 1);
        t.items.push_back({1520 + i, "BUTTON", label, i == 0 ? kFirstRadio : kRadio, 120 + (i % 2) * 56,
                           58 + (i / 2) * 16, 52, 10});
    }
    return t;
}

} // namespace

// A template that is not listed here is never registered, so KBLoadDialog would answer null for
// its id.
std::vector<pfres::DialogTemplate> MakeDialogs() {
    return {ConvertArchive(), Password(), AssignArchive(), DatabaseLogin(), CameraPanel()};
}

} // namespace kbutils
