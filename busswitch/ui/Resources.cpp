// The interactive selector's resources: the frame's document string, title,
// menu and accelerator table.
#include "busswitch/FormView.h"
#include "busswitch/MainFrame.h"

#include "ui/Controls.h"
#include "ui/Lists.h"

#include "resources/Resources.h"

namespace busswitch {
namespace {

using pfres::ResourceName;

// Builds the whole resource set in memory. The frame's string, menu and accelerator table share
// the id kIdrMainFrame, so one id is enough to find all three.
pfres::ModuleResources Describe() {
    pfres::ModuleResources res;
    // Seven fields split by line feeds and told apart by position, so the empty ones must keep
    // their line feed.
    res.strings[kIdrMainFrame] =
        "Select_Host_Form\n\nSelect_Host_F\n\n\nSelectHostForm.Document\nSelect_Host_Form.Document";
    res.strings[kIdsAppTitle] = "Select_Host_Form";
    pfres::MenuResource menu{ResourceName(uint32_t(kIdrMainFrame)), {}};
    // The order matters to CMainFrame::LoadFrame, which deletes entry 1 and then entry 0 three
    // times. That clears exactly these four; a fifth top-level entry would stay on the bar.
    menu.items = {
        {0, "&File", pfres::kMenuPopup, {{0, "", pfres::kMenuSeparator, {}}, {57665, "E&xit", 0, {}}}},
        {0, "&View", pfres::kMenuPopup, {{59392, "&Toolbar", 0, {}}, {59393, "&Status Bar", 0, {}}}},
        {kIdRefresh, "Refresh", 0, {}},
        {0, "&Help", pfres::kMenuPopup, {{57664, "&About HostSwitch...", 0, {}}}},
    };
    res.menus.push_back(menu);
    const uint8_t v = pfres::kAccelVirtKey, ctrl = pfres::kAccelControl, shift = pfres::kAccelShift,
                  alt = pfres::kAccelAlt;
    // CMainFrame::LoadFrame later drops the new, open and save entries and keeps the rest. The
    // casts are needed because or-ing two uint8_t values gives an int, which braces do not narrow
    // implicitly.
    res.accelerators.push_back(pfres::AcceleratorTable{
        ResourceName(uint32_t(kIdrMainFrame)),
        {{uint8_t(v | ctrl), 'N', kIdFileNew},
         {uint8_t(v | ctrl), 'O', kIdFileOpen},
         {uint8_t(v | ctrl), 'S', kIdFileSave},
         {uint8_t(v | ctrl), 'Z', 57643},
         {uint8_t(v | alt), pfui::VK_BACK, 57643},
         {uint8_t(v | ctrl), 'X', 57635},
         {uint8_t(v | shift), pfui::VK_DELETE, 57635},
         {uint8_t(v | ctrl), 'C', 57634},
         {uint8_t(v | ctrl), pfui::VK_INSERT, 57634},
         {uint8_t(v | ctrl), 'V', 57637},
         {uint8_t(v | shift), pfui::VK_INSERT, 57637},
         {v, pfui::VK_F6, 57680},
         {uint8_t(v | shift), pfui::VK_F6, 57681}}});

    using namespace pfui;
    // CSelect_Host_FormView::OnInitialUpdate sizes the frame from the same 410 by 122 dialog
    // units, so change both together.
    pfres::DialogTemplate form{ResourceName(uint32_t(kIddForm)), "", WS_CHILD | DS_SETFONT, 0, 0, 410, 122, 8,
                               "MS Shell Dlg", {}};
    const uint32_t vis = WS_VISIBLE;
    // Positions and sizes are in dialog units. The date label runs from 16 to 83, one unit short
    // of its box at 84, so a longer text there needs the boxes moved.
    form.items = {
        {kIdControllerList, "SysListView32", "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | vis,
         7, 7, 224, 47},
        {kIdCameraList, "SysListView32", "", LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP | vis, 242, 7, 160, 47},
        {kIdDetailsGroup, "BUTTON", "Host Controller Details", BS_GROUPBOX | vis, 7, 60, 395, 52},
        {kIdServiceLabel, "STATIC", "Service:", SS_LEFT | vis, 16, 72, 27, 8},
        {kIdServiceBox, "EDIT", "", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | vis, 84, 72, 101, 12},
        // These two labels are wider than the template this form was drawn
        // with: the window layer's dialog font sets these two texts wider,
        // against its average letter, than that font did. Both still end
        // before the boxes at 84.
        {kIdVersionLabel, "STATIC", "Version:", SS_LEFT | vis, 16, 84, 28, 8},
        {kIdVersionBox, "EDIT", "", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | vis, 84, 84, 101, 12},
        {kIdDateLabel, "STATIC", "Date (mm-dd-yyyy):", SS_LEFT | vis, 16, 96, 67, 8},
        {kIdDateBox, "EDIT", "", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | vis, 84, 96, 102, 12},
        {kIdSelectLabel, "STATIC", "Select FireWire Driver:", SS_LEFT | vis, 240, 72, 88, 8},
        {1017, "BUTTON", "Vemor", BS_DEFPUSHBUTTON | WS_TABSTOP | vis, 238, 84, 44, 14},
        {1016, "BUTTON", "Microsoft", BS_PUSHBUTTON | WS_TABSTOP | vis, 298, 84, 44, 14},
        {1015, "BUTTON", "Legacy", BS_PUSHBUTTON | WS_TABSTOP | vis, 358, 84, 44, 14},
        // Never shown.
        {1054, "BUTTON", "Vemor", BS_PUSHBUTTON, 238, 100, 44, 14},
        {1047, "BUTTON", "Microsoft", BS_PUSHBUTTON, 298, 100, 44, 14},
        {1005, "BUTTON", "Win7  Legacy OHCI", BS_AUTOCHECKBOX, 240, 100, 80, 10},
        {kIdHiddenVemor, "BUTTON", "Vemor", BS_AUTORADIOBUTTON, 240, 100, 40, 10},
        {kIdHiddenMicrosoft, "BUTTON", "Microsoft", BS_AUTORADIOBUTTON, 290, 100, 40, 10},
        {kIdHiddenLegacy, "BUTTON", "Legacy", BS_AUTORADIOBUTTON | WS_DISABLED, 340, 100, 40, 10},
    };
    res.dialogs.push_back(form);
    // 138: every pixel the mask colour. 140: a grey device symbol.
    const uint32_t mask = 0xFFFF00FF;
    // 256 is 16 by 16 pixels. The mask's red and blue are full and its green is zero, the same
    // colour as kMaskColour, so the image list treats every pixel as transparent.
    res.bitmaps.push_back(pfres::ImageResource{ResourceName(uint32_t(kIdbEmpty)), 16, 16,
                                               std::vector<uint32_t>(256, mask)});
    pfres::ImageResource device{ResourceName(uint32_t(kIdbDevice)), 16, 16, std::vector<uint32_t>(256, mask)};
    for (int y = 3; y < 13; ++y)
        for (int x = 2; x < 14; ++x) {
            const bool edge = y == 3 || y == 12 || x == 2 || x == 13;
            // A disc around (8, 8): the pixel (10, 9) gives 4 + 1 = 5 and is inside, (10, 10)
            // gives 8 and is outside.
            const bool lens = (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 6;
            // Rows are stored one after another, so x = 2, y = 3 is index 3 * 16 + 2 = 50.
            device.pixels[size_t(y * 16 + x)] = edge ? 0xFF404040 : lens ? 0xFF202020 : 0xFFA0A0A0;
        }
    for (int x = 5; x < 8; ++x) device.pixels[size_t(2 * 16 + x)] = 0xFF404040;
    res.bitmaps.push_back(device);
    return res;
}

const pfres::ModuleResources kResources = Describe();
// Takes the address of kResources, so it has to stay below it: objects in one file are initialised
// in order, and the set must be complete when it is registered.
pfres::ResourceRegistration g_registration(&kResources);

} // namespace

// Keeps this file's registration in programs that link the library.
const void* FrameResourcesAnchor() { return &kResources; }

} // namespace busswitch
