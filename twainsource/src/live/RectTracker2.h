#pragma once
// CRectTracker2: the rubber-band rectangle of the live image. It keeps the
// rectangle inside the displayed image (the bounds) and below a largest
// size, reports every adjustment to the live window (message 0x041D with
// the rectangle) and, for the colour calibration, draws the 6 x 4 circles
// of the colour chart's patches inside it.
//
// Thread rules: the thread of the window it tracks on.
#include "ui/Tracker.h"

class CRectTracker2 : public pfui::RectTracker {
public:
    // `host` receives the reports; null sends none.
    explicit CRectTracker2(pfui::HWND host);
    ~CRectTracker2() override = default;

    void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetMaxSize(int32_t width, int32_t height);
    void SetShowPatches(bool show) { m_ShowPatches = show; }

    const pfui::RECT& GetBounds() const { return m_Bounds; }
    pfui::SIZE GetMaxSize() const { return pfui::SIZE{m_MaxWidth, m_MaxHeight}; }
    // The bounding box of the patch circle in column c (0..5) and row k
    // (0..3) of `rect`.
    static pfui::RECT PatchCircle(const pfui::RECT& rect, int column, int row);

    void DrawTrackerRect(const pfui::RECT* rect, pfui::HWND clipTo, pfui::HDC dc, pfui::HWND wnd) override;
    void AdjustRect(int handle, pfui::RECT* rect) override;
    uint32_t GetHandleMask() const override { return 255; }

private:
    pfui::RECT m_Bounds{0, 0, 10, 10};
    pfui::RECT m_LastAdjusted{1, 1, 11, 11};
    int32_t m_MaxWidth = 100;
    int32_t m_MaxHeight = 100;
    pfui::HWND m_Host;
    bool m_ShowPatches = false;
};
