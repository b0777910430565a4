#pragma once
// The side panels that name and delete stored sets (configurations, colour
// calibrations, shading references), type an overlay rectangle in capture
// pixels, and show the sensor and pixel size.
//
// Thread rules: the window's thread only.
#include "live/SidePanels.h"

#include <cstdint>
#include <string>

struct CLiveWindowHost;
class CTWAINCap;

namespace live {
enum : uint32_t {
    kPanelSaveDelete = 22041,
    kPanelSetFrame = 22042,
    kPanelChipSize = 22058,
    kSaveDeleteIcon = 22051,
    kReadOnlyIcon = 22061,
};
enum : int32_t {
    kIdNameCombo = 22064,
    kIdDeleteButton = 3,
    kIdReadOnlyIcon = 22090,
    kIdForbiddenHint = 22100,
    kIdFrameLeft = 22053,
    kIdFrameTop = 22054,
    kIdFrameWidth = 22056,
    kIdFrameHeight = 22055,
    kIdFrameLeftSpin = 22058,
    kIdFrameTopSpin = 22059,
    kIdFrameWidthSpin = 22060,
    kIdFrameHeightSpin = 22061,
    kIdSensorWidth = 22150,
    kIdSensorHeight = 22151,
    kIdPixelWidth = 22152,
    kIdPixelHeight = 22153,
};
// The characters a stored set's name may not hold (UTF-8).
inline constexpr const char* kForbiddenNameCharacters[11] = {"\\", "/", ":", "*", "?", "\"", "<", ">", "|",
                                                            "\xC2\xAB", "\xC2\xBB"};
bool HasForbiddenCharacter(const std::string& name);
// The leading decimal digits of `text` as a number; 0 for none (a pasted
// minus sign counts as none), at most INT32_MAX.
int32_t LeadingNumber(const std::string& text);
} // namespace live

class CSaveDeleteDlg2 : public CSidePanel {
public:
    CSaveDeleteDlg2(const CSidePanelHost* host, uint32_t capId, std::string suffix,
                    std::string description, std::string saveCaption);

    const std::string& Name() const { return m_Name; }
    // The file of `name` in the common data folder.
    std::string FileOf(const std::string& name) const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;

private:
    void OnEditChange();
    void OnSelectionChange();
    void CheckName();
    void Delete();

    CTWAINCap* m_Cap;
    std::string m_Suffix;
    std::string m_Description;
    std::string m_SaveCaption;
    std::string m_Name;
};

class CSetFrameDlg : public CSidePanel {
public:
    CSetFrameDlg(CTWAINCap* frame, CTWAINCap* enable, const CSidePanelHost* host);

    // The rectangle in capture-format pixels.
    const int32_t* Rect() const { return m_Rect; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;

private:
    void OnEditChange(int32_t id);
    void WriteFields();

    CTWAINCap* m_Frame;
    CTWAINCap* m_Enable;
    double m_SavedEnable = 0;
    int32_t m_ImageWidth = 0;
    int32_t m_ImageHeight = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Rect[4] = {0, 0, 0, 0};
    bool m_Bound = false;
    bool m_Writing = false;
};

class CChipSizeDlg : public CSidePanel {
public:
    explicit CChipSizeDlg(const CSidePanelHost* host);

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;

};
