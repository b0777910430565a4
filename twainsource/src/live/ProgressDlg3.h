#pragma once
// The progress panel of an acquisition started from the live window: the
// phase, a bar and a Cancel button enabled only in the phases that can be
// cancelled. The host forwards the device source's progress reports.
//
// Thread rules: the window's thread only.
#include "live/SidePanels.h"

#include <cstdint>
#include <string>

class CProgressDlg3 : public CSidePanel {
public:
    // Neither is owned.
    CProgressDlg3(const CSidePanelHost* host, CTWAINSource* source);

    // A report: `range` is taken as an unsigned 16-bit number. The phase
    // text is set again only for a new phase or a new pass of the same
    // phase (a smaller position).
    void ShowProgress(int32_t position, int32_t range, uint32_t code);

    // The text and the Cancel state of a phase code (empty and disabled for
    // codes without a phase).
    static std::string PhaseText(uint32_t code, bool* cancellable);

    const std::string& GetText() const { return m_Text; }
    CTWAINSource* Source() const { return m_Source; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
    bool OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result) override;

private:
    CTWAINSource* m_Source;
    std::string m_Text;
    uint32_t m_LastKind = 0xFFFFF;   // no report uses it
    int32_t m_LastPosition = 0;
};
