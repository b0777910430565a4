#pragma once
// The rectangle tracker of the class library: a rectangle with eight resize
// handles and a middle that the user moves, resizes or draws anew
// (rubber band) in a drag loop of its own. The loop captures the mouse on
// the window and reads messages until the left button comes up (done), the
// right button or Escape (cancelled), the capture goes elsewhere or the
// headless loop ends (cancelled); other messages are dispatched.
//
// Derived classes adjust the rectangle while it moves (AdjustRect), draw the
// moving outline their own way (DrawTrackerRect, XOR by default so a second
// draw erases it), hear each change (OnChangedRect) and choose the handles
// (GetHandleMask). Coordinates are the window's client coordinates.
#include "ui/Types.h"

#include <cstdint>

namespace pfui {

class RectTracker {
public:
    enum StyleFlags : uint32_t {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    enum TrackerHit : int {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    RectTracker() = default;
    RectTracker(const RECT& rect, uint32_t style) : m_rect(rect), m_nStyle(style) {}
    virtual ~RectTracker() = default;

    RECT m_rect{};
    uint32_t m_nStyle = 0;
    int32_t m_nHandleSize = 7;
    SIZE m_sizeMin{4, 4};
    bool m_bAllowInvert = false;

    // The outline, the hatched border and the handles, as the style asks.
    void Draw(HDC dc) const;
    // The rectangle with its handles and border around it, normalised.
    void GetTrueRect(RECT* rect) const;
    // The handle or part under a point.
    int HitTest(POINT point) const;
    // Which handle a hit is (0..7), its rectangle.
    void GetHandleRect(int handle, RECT* rect) const;
    // Moves or resizes from the handle under `point`; false when the point
    // is on nothing or the rectangle came out unchanged.
    bool Track(HWND wnd, POINT point, bool allowInvert = false);
    // A new rectangle from `point` to where the button comes up; false when
    // cancelled or the rectangle did not change.
    bool TrackRubberBand(HWND wnd, POINT point, bool allowInvert = true);

    // Bit i set: handle i shows and takes hits. Corners always; the middle
    // handles when the side is longer than three handles and a bit.
    virtual uint32_t GetHandleMask() const;
    virtual void AdjustRect(int handle, RECT* rect);
    virtual void DrawTrackerRect(const RECT* rect, HWND clipTo, HDC dc, HWND wnd);
    virtual void OnChangedRect(const RECT& oldRect);

protected:
    bool m_bErase = false;        // DrawTrackerRect is erasing the last outline
    bool m_bFinalErase = false;   // ... for the last time

private:
    bool TrackHandler(int handle, HWND wnd, POINT point);
    int HitTestHandles(POINT point) const;
};

} // namespace pfui
