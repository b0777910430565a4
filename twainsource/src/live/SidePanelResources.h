/*
 * Builds the side panels' dialog templates, pictures and default texts in memory and puts them
 * into a module's resource table. AddSidePanelResources is the way in: it composes templates from
 * PanelItem controls through PanelTemplate, has the pictures computed pixel by pixel by
 * DrawPicture, then enters the strings. Templates are appended without a test for an earlier copy,
 * so a second call on the same table would add them twice, while pictures and strings go in only
 * where their name or number is still free. Templates, pictures and panel classes are tied
 * together by the numbers below alone, so a changed number must be followed through all of them.
 */
#pragma once
// The templates, texts and pictures of the live window's side panels, as
// the data source module's resource table takes them in. The chart
// placement picture and the icons are drawn here, not stored artwork.
#include "live/LiveControls.h"

#include "ui/Controls.h"
#include "ui/Lists.h"
#include "ui/Window.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace live {

// Panel templates (the host records the open panel by these ids).
enum : uint32_t {
    // A panel class hands one of these to the CSidePanel constructor as its template name, so the
    // number must be that of a template added below.
    kPanelColorCalibration = 22037,
    kPanelAbout = 22040,
    kPanelEditValues = 22046,
    kPanelMessage = 22043,
    kPanelProgress = 22064,
};

// Pictures.
enum : uint32_t {
    // The templates repeat these numbers as text, "#22039", "#22052" and "#2", so a number changed
    // here must be changed in that text as well.
    kChartPlacementBitmap = 22039,
    kMessageIcon = 22052,
    kProgressIcon = 2,
};

// Controls every panel shares.
enum : int32_t {
    // CSidePanel stretches the control with kIdTitleLine to the panel's width; a template whose
    // line has another id would keep the width given in the template.
    kIdTitle = 22071,
    kIdTitleLine = 22072,
    kIdMainButton = 22068,
    kIdCancelButton = 22069,
    kIdMessageText = 22077,
    kIdProgressBar = 22079,
};

// The about panel.
enum : int32_t {
    kIdAboutProduct = 1242,
    kIdAboutCamera = 1243,
    kIdAboutFirm = 1244,
    kIdAboutProductLabel = 1246,
    kIdAboutCameraLabel = 1247,
    kIdAboutYear = 1248,
    kIdAboutCompanyLabel = 1907,
};

// The progress panel.
enum : int32_t {
    kIdProgressText = 22120,
    kIdProgressCancel = 22119,
};

// The edit-values panel.
enum : int32_t {
    kIdExposure = 22131,
    kIdBrightness = 22132,
    kIdGain = 22133,
    kIdSaturation = 22134,
    kIdBlack = 22143,
    kIdGamma = 22144,
    kIdWhite = 22145,
    kIdBlackSpin = 22146,
    kIdGammaSpin = 22147,
    kIdWhiteSpin = 22148,
    kIdUnit = 22141,
    kIdUpdate = 4,
};

// A picture of `w` x `h` filled by `colour`(x, y) (0xAARRGGBB).
template <typename F>
pfres::ImageResource DrawPicture(uint32_t id, int32_t w, int32_t h, F colour) {
    // Pixels are stored row by row from y = 0. The sizes are widened to size_t before they are
    // multiplied, so the product is not computed in 32-bit signed arithmetic; neither side may be
    // negative.
    pfres::ImageResource image{pfres::ResourceName(id), w, h, {}};
    image.pixels.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image.pixels[size_t(y) * size_t(w) + size_t(x)] = colour(x, y);
    return image;
}

// The chart laid over the image: a dark frame (the image) holding the
// 6 x 4 patches of a colour chart, its columns upright.
inline pfres::ImageResource MakeChartPlacementPicture() {
    // Row by row, six patches to a row, without alpha; the drawing function adds the opaque 0xFF.
    static const uint32_t patches[24] = {
        0x735244, 0xC29682, 0x627A9D, 0x576C43, 0x8580B1, 0x67BDAA, 0xD67E2C, 0x505BA6,
        0xC15A63, 0x5E3C6C, 0x9DBC40, 0xE0A32E, 0x383D96, 0x469449, 0xAF363C, 0xE7C71F,
        0xBB5695, 0x0885A1, 0xF3F3F2, 0xC8C8C8, 0xA0A0A0, 0x7A7A79, 0x555555, 0x343434};
    // The sizes fit together: 6 cells of 24 plus 12 on both sides make 168, and 4 cells of 24 plus
    // 8 above and below make 112. A change to one needs the others adjusted.
    const int32_t w = 168, h = 112, cell = 24, left = 12, top = 8;
    return DrawPicture(kChartPlacementBitmap, w, h, [&](int32_t x, int32_t y) -> uint32_t {
        if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return 0xFF202020u;
        const int32_t cx = x - left, cy = y - top;
        // The margin has to be ruled out before the remainders are taken and the table is indexed,
        // since cx and cy are negative left of and above the chart.
        if (cx < 0 || cy < 0 || cx >= 6 * cell || cy >= 4 * cell) return 0xFF606060u;
        // The first 3 pixels of a cell in both directions are the dark gap, which leaves a patch
        // of 21 x 21.
        if (cx % cell < 3 || cy % cell < 3) return 0xFF101010u;
        // For x = 40, y = 35 the offsets are cx = 28 and cy = 27, so row 1 and column 1 give index
        // 7 and the colour 0xFF505BA6.
        return 0xFF000000u | patches[(cy / cell) * 6 + cx / cell];
    });
}

// A yellow warning triangle with a black mark.
inline pfres::ImageResource MakeMessageIcon() {
    const int32_t s = 32;
    return DrawPicture(kMessageIcon, s, s, [=](int32_t x, int32_t y) -> uint32_t {
        // Grows by one pixel every two rows: row 2 gives 2, row 20 gives 11 and row 29 gives 15.
        const int32_t half = (y * s / 2) / s + 1;   // the triangle's half width on row y
        const int32_t dx = x - s / 2 < 0 ? s / 2 - x : x - s / 2;
        // Fully transparent outside the triangle and in the two rows above and below it. The
        // outline test after this relies on dx being at most half.
        if (y < 2 || y > s - 3 || dx > half) return 0x00000000u;
        // On row 20, where half is 11, the distances 10 and 11 are black outline and smaller ones
        // belong to the inside.
        if (dx >= half - 1 || y == s - 3) return 0xFF000000u;
        // Three pixels wide: a bar on rows 10 to 21 and a dot on rows 24 to 26.
        if (dx <= 1 && ((y >= 10 && y <= 21) || (y >= 24 && y <= 26))) return 0xFF000000u;
        return 0xFFFFD800u;
    });
}

// A camera body with its lens.
inline pfres::ImageResource MakeProgressIcon() {
    const int32_t s = 32;
    return DrawPicture(kProgressIcon, s, s, [](int32_t x, int32_t y) -> uint32_t {
        const int32_t dx = x - 16, dy = y - 18;
        // The tests run from the innermost shape outwards, because the first match wins: glass of
        // radius 5, ring of radius 8, body, then the raised part on top. With the body first, the
        // lens would vanish behind it.
        if (dx * dx + dy * dy <= 25) return 0xFF80B0E0u;
        if (dx * dx + dy * dy <= 64) return 0xFF202020u;
        if (x >= 3 && x <= 28 && y >= 8 && y <= 28) return 0xFF505A64u;
        if (x >= 11 && x <= 20 && y >= 4 && y < 8) return 0xFF505A64u;
        return 0x00000000u;
    });
}

// Adds the child and visible styles, so callers pass only what is special to the control. Position
// and size are in the template's own units, not pixels.
inline pfres::DialogItem PanelItem(int32_t id, const char* cls, std::string text, uint32_t style, int32_t x,
                                   int32_t y, int32_t cx, int32_t cy) {
    return pfres::DialogItem{id, cls, std::move(text), pfui::WS_CHILD | pfui::WS_VISIBLE | style, x, y, cx, cy};
}

// Every panel is 120 units wide and differs only in height; the controls keep to 4 through 116.
// DS_CONTROL lets the panel act as a child of another window. WS_VISIBLE is not set on the panel
// itself, only on its controls.
inline pfres::DialogTemplate PanelTemplate(uint32_t id, int32_t cy, std::vector<pfres::DialogItem> items) {
    return pfres::DialogTemplate{pfres::ResourceName(id),
                                 "",
                                 pfui::WS_CHILD | pfui::DS_CONTROL | pfui::DS_SETFONT,
                                 0,
                                 0,
                                 120,
                                 cy,
                                 8,
                                 "MS Shell Dlg",
                                 std::move(items)};
}

// Adds the panels' templates, pictures and texts; a text or picture the
// table holds already stays as it is.
inline void AddSidePanelResources(pfres::ModuleResources* resources) {
    using namespace pfui;
    // These shorthands leave out the child and visible styles, which PanelItem adds.
    const uint32_t label = SS_LEFT;
    const uint32_t line = SS_ETCHEDHORZ | SS_SUNKEN;
    const uint32_t button = BS_PUSHBUTTON | WS_TABSTOP;
    const uint32_t edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    // UDS_AUTOBUDDY ties a spin to the control created just before it, so in a template its field
    // must come directly ahead of it. UDS_SETBUDDYINT then writes the position into that field.
    const uint32_t spin = UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS;
    // A title set at run time may take two lines, down to the title line.
    auto title = [&](const char* text, int32_t x, int32_t height = 10) {
        // The width 116 - x keeps the right edge at 116 whatever the start: x = 4 gives 112, and x
        // = 28, which leaves room for a 20-unit icon, gives 88.
        return std::vector<pfres::DialogItem>{PanelItem(kIdTitle, WC_STATIC, text, label, x, 4, 116 - x, height),
                                              PanelItem(kIdTitleLine, WC_STATIC, "", line, 4, 26, 112, 2)};
    };
    // Puts the title items ahead of the panel's own, which also fixes the creation and tab order.
    auto with = [](std::vector<pfres::DialogItem> a, const std::vector<pfres::DialogItem>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // Controls with id -1 are never looked up. The literal is split after \xAB because the C of
    // "Color" is a hex digit and would otherwise be read as part of the escape. Cancel is this
    // panel's only button and closes it.
    resources->dialogs.push_back(PanelTemplate(
        kPanelColorCalibration, 314,
        with(title("Color Calibration", 4),
             {PanelItem(-1, WC_STATIC, "#22039", SS_BITMAP, 4, 32, 112, 70),
              PanelItem(-1, WC_STATIC, "For successful color calibration follow these steps:", label, 4, 104, 112, 26),
              PanelItem(-1, WC_STATIC,
                        "1)  Place the Macbeth ColorChecker \xC2\xAE as shown so that it fills as much of the image as "
                        "possible and that its columns appear vertically aligned.",
                        label, 4, 132, 112, 48),
              PanelItem(-1, WC_STATIC, "2)  Set the exposure so that there are no over-exposed color pads.", label, 4,
                        182, 112, 26),
              PanelItem(-1, WC_STATIC,
                        "3)  Move mouse to top left corner of the ColorChecker. Click left mouse button and drag to "
                        "show calibration template. Make sure to cover the ColorChecker exactly - if not redraw the "
                        "template, then click \xC2\xAB" "Color Calibration\xC2\xBB.",
                        label, 4, 210, 112, 80),
              PanelItem(kIdCancelButton, WC_BUTTON, "Cancel", button, 60, 294, 56, 14)})));

    // Title and text stay empty until CMessageDlg fills them in. The title is 20 high, so two
    // lines end at 24, just above the line at 26. The button caption is not replaced at run time.
    resources->dialogs.push_back(PanelTemplate(
        kPanelMessage, 100,
        with(title("", 28, 20), {PanelItem(-1, WC_STATIC, "#22052", SS_ICON, 4, 4, 20, 20),
                             PanelItem(kIdMessageText, WC_STATIC, "", label, 4, 32, 112, 44),
                             PanelItem(kIdMainButton, WC_BUTTON, "&Close", button, 60, 80, 56, 14)})));

    // The product field is 18 high for its two lines and the camera field 27 for its three. The
    // product, camera and company labels and the button caption are overwritten by
    // CAboutDlgVXC445; the company name and the year are shown as they stand here.
    resources->dialogs.push_back(PanelTemplate(
        kPanelAbout, 180,
        with(title("", 4), {PanelItem(kIdAboutProductLabel, WC_STATIC, "Product", label, 4, 32, 112, 9),
                            PanelItem(kIdAboutProduct, WC_STATIC, "", label, 4, 42, 112, 18),
                            PanelItem(kIdAboutCameraLabel, WC_STATIC, "Camera", label, 4, 64, 112, 9),
                            PanelItem(kIdAboutCamera, WC_STATIC, "", label, 4, 74, 112, 27),
                            PanelItem(kIdAboutCompanyLabel, WC_STATIC, "Company", label, 4, 106, 112, 9),
                            PanelItem(kIdAboutFirm, WC_STATIC, "Bexora Doradodezurodezu AG", label, 4, 116, 112, 18),
                            PanelItem(kIdAboutYear, WC_STATIC, "\xC2\xA9 2026", label, 4, 138, 112, 9),
                            PanelItem(kIdMainButton, WC_BUTTON, "&Close", button, 60, 156, 56, 14)})));

    // The cancel button has an id of its own, so a handler that tests for kIdCancelButton does not
    // catch it.
    resources->dialogs.push_back(PanelTemplate(
        kPanelProgress, 80,
        with(title("Acquisition in Progress", 28),
             {PanelItem(-1, WC_STATIC, "#2", SS_ICON, 4, 4, 20, 20),
              PanelItem(kIdProgressText, WC_STATIC, "", label, 4, 32, 112, 10),
              PanelItem(kIdProgressBar, PROGRESS_CLASS, "", WS_BORDER, 4, 44, 112, 10),
              PanelItem(kIdProgressCancel, WC_BUTTON, "Cancel", button, 60, 60, 56, 14)})));

    // Built without the title helper because the line sits higher here, at 16 instead of 26. It
    // keeps kIdTitleLine so that CSidePanel still stretches it.
    std::vector<pfres::DialogItem> values{PanelItem(1250, WC_STATIC, "Edit Values:", label, 4, 4, 112, 10),
                                          PanelItem(kIdTitleLine, WC_STATIC, "", line, 4, 16, 112, 2)};
    // One line of the form: a label, an edit field and a third control, which is a unit list, a
    // plain sign or a spin.
    struct Row {
        int32_t labelId;
        int32_t editId;
        int32_t extraId;
        const char* extraClass;
        const char* extraText;
        uint32_t extraStyle;
        uint32_t editStyle;
    };
    // The first four fields start disabled; the three with a spin start enabled.
    const Row rows[] = {
        {1251, kIdExposure, kIdUnit, WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_TABSTOP, WS_DISABLED},
        {1252, kIdBrightness, -1, WC_STATIC, "%", label, WS_DISABLED},
        {260, kIdGain, -1, WC_STATIC, "x", label, WS_DISABLED},
        {261, kIdSaturation, -1, WC_STATIC, "x", label, WS_DISABLED},
        {1253, kIdBlack, kIdBlackSpin, UPDOWN_CLASS, "", spin, 0},
        {1254, kIdGamma, kIdGammaSpin, UPDOWN_CLASS, "", spin, 0},
        {1255, kIdWhite, kIdWhiteSpin, UPDOWN_CLASS, "", spin, 0},
    };
    int32_t y = 22;
    for (const Row& row : rows) {
        // A long label takes two lines beside its field.
        values.push_back(PanelItem(row.labelId, WC_STATIC, "", label, 4, y + 2, 44, 17));
        // Must stay directly ahead of the third control, since a spin takes the control before it
        // as its buddy.
        values.push_back(PanelItem(row.editId, WC_EDIT, "", edit | row.editStyle, 50, y + 2, 36, 12));
        // The spin takes its place at the field's right edge.
        const bool combo = row.extraClass == std::string(WC_COMBOBOX);
        // Wrapping the class name in std::string compares the characters; two plain pointers would
        // be compared by address.
        const bool spinner = row.extraClass == std::string(UPDOWN_CLASS);
        values.push_back(PanelItem(row.extraId, row.extraClass, row.extraText, row.extraStyle, 88,
                                   combo ? y + 2 : y + 4, spinner ? 10 : 28, combo ? 12 : 10));
        // Labels are 17 high, so a step of 18 leaves one unit between them. After seven rows y is
        // 22 + 7 * 18 = 148.
        y += 18;
    }
    values.push_back(PanelItem(kIdUpdate, WC_BUTTON, "", button, 4, y + 2, 54, 14));
    values.push_back(PanelItem(kIdMainButton, WC_BUTTON, "OK", button, 62, y + 2, 54, 14));
    // With y = 148 the buttons run from 150 to 164 and the panel is 168 high; an added row moves
    // both by itself.
    resources->dialogs.push_back(PanelTemplate(kPanelEditValues, y + 20, values));

    // Names are compared within the given list only, so a bitmap and an icon may carry the same
    // number.
    auto addImage = [](std::vector<pfres::ImageResource>* list, pfres::ImageResource image) {
        for (const auto& held : *list)
            if (held.name == image.name) return;
        list->push_back(std::move(image));
    };
    addImage(&resources->bitmaps, MakeChartPlacementPicture());
    addImage(&resources->icons, MakeMessageIcon());
    addImage(&resources->icons, MakeProgressIcon());

    // The keys are the numbers the panels ask for, as the about panel does with LiveText(804) for
    // a missing camera.
    const std::pair<uint32_t, const char*> texts[] = {
        {139, "&Close"},
        {804, "No Camera"},
        {929, "English"},
        {2000, "Exposure time"},
        {2003, "Gamma"},
        {2017, "Brightness"},
        {2018, "Black"},
        {2019, "White"},
        {2042, "Gain"},
        {2059, "Color Saturation"},
        {2503, "Vemor VXC410 Camera"},
        {2505, "Camera"},
        {2506, "Product"},
        {2507, "Company"},
        {2508, "&Update"},
        {2509, "Edit Values:"},
        {3200, "Acquiring Image..."},
        {3202, "Scaling..."},
        {3203, "Waiting for trigger signal..."},
        {3204, "Acquiring black reference..."},
        {3206, "Transferring image..."},
        {3207, "Sharpening..."},
    };
    // emplace leaves an existing entry alone, where assignment by index would overwrite it.
    for (const auto& text : texts) resources->strings.emplace(text.first, text.second);
}

} // namespace live
