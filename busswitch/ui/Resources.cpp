// The interactive selector's resources: the frame's document string, title,
// menu and accelerator table.
#include "busswitch/MainFrame.h"

#include "resources/Resources.h"

namespace busswitch {
namespace {

using pfres::ResourceName;

pfres::ModuleResources Describe() {
    pfres::ModuleResources res;
    res.strings[kIdrMainFrame] =
        "Select_Host_Form\n\nSelect_Host_F\n\n\nSelectHostForm.Document\nSelect_Host_Form.Document";
    res.strings[kIdsAppTitle] = "Select_Host_Form";
    pfres::MenuResource menu{ResourceName(uint32_t(kIdrMainFrame)), {}};
    menu.items = {
        {0, "&File", pfres::kMenuPopup, {{0, "", pfres::kMenuSeparator, {}}, {57665, "E&xit", 0, {}}}},
        {0, "&View", pfres::kMenuPopup, {{59392, "&Toolbar", 0, {}}, {59393, "&Status Bar", 0, {}}}},
        {kIdRefresh, "Refresh", 0, {}},
        {0, "&Help", pfres::kMenuPopup, {{57664, "&About HostSwitch...", 0, {}}}},
    };
    res.menus.push_back(menu);
    const uint8_t v = pfres::kAccelVirtKey, ctrl = pfres::kAccelControl, shift = pfres::kAccelShift,
                  alt = pfres::kAccelAlt;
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
    return res;
}

const pfres::ModuleResources kResources = Describe();
pfres::ResourceRegistration g_registration(&kResources);

} // namespace

// Keeps this file's registration in programs that link the library.
const void* FrameResourcesAnchor() { return &kResources; }

} // namespace busswitch
