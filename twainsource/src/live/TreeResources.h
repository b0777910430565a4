#pragma once
// The capability tree's icons and texts, as the data source module's
// resource table takes them in. The fourteen 16 x 16 icons are drawn here:
// an "off" icon is the grey outline of its "on" partner, which carries the
// colour the live image uses for the same overlay.
#include "live/SidePanelResources.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace live {

// The icon resources in image-list order: the index in this table is the
// tree image index.
constexpr uint32_t kTreeIconIds[14] = {22033, 22035, 22036, 22037, 22044, 22039, 22041,
                                       22040, 22042, 22057, 22058, 22050, 22038, 22034};

// Tree image indexes.
enum : int {
    kIconValue = 0,
    kIconBoolOff = 1,
    kIconBoolOn = 2,
    kIconFocusOff = 3,
    kIconFocusOn = 4,
    kIconCheckColorOff = 5,
    kIconCheckColorOn = 6,
    kIconRoiOff = 7,
    kIconRoiOn = 8,
    kIconGroupClosed = 9,
    kIconGroupOpen = 10,
    kIconAbout = 11,
    kIconSpotOff = 12,
    kIconSpotOn = 13,
};

// Item data of the tree's non-capability items.
enum : intptr_t {
    kTreeDataAbout = 5,
    kTreeDataCaptured = 65520,
    kTreeDataLive = 65521,
    kTreeDataExtra = 65522,
};

// Texts.
enum : uint32_t {
    kStrOn = 192,
    kStrOff = 193,
    kStrTipFormat = 245,
    kStrGroupCaptured = 1800,
    kStrGroupLive = 1801,
    kStrGroupExtra = 1802,
    kStrAbout = 1803,
};

namespace treeicons {

constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kDark = 0xFF303030u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// 0xAARRGGBB of a COLORREF (0x00BBGGRR).
constexpr uint32_t FromColorRef(uint32_t c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// A check box, ticked or not.
inline pfres::ImageResource Box(uint32_t id, bool ticked) {
    return DrawPicture(id, 16, 16, [ticked](int32_t x, int32_t y) -> uint32_t {
        if (x < 2 || y < 2 || x > 13 || y > 13) return kClear;
        if (x == 2 || y == 2 || x == 13 || y == 13) return kDark;
        if (ticked) {
            // A tick from (4, 8) down to (6, 10) and up to (11, 5), two wide.
            const bool down = x >= 4 && x <= 6 && (y - x == 4 || y - x == 3);
            const bool up = x >= 6 && x <= 11 && (x + y == 16 || x + y == 15);
            if (down || up) return 0xFF008000u;
        }
        return kWhite;
    });
}

// A target: ring and cross, in `colour`.
inline pfres::ImageResource Target(uint32_t id, uint32_t colour) {
    return DrawPicture(id, 16, 16, [colour](int32_t x, int32_t y) -> uint32_t {
        const int32_t dx = 2 * x - 15, dy = 2 * y - 15;   // doubled offsets from the centre
        const int32_t d2 = dx * dx + dy * dy;
        if (d2 >= 10 * 10 && d2 <= 13 * 13) return colour;
        if ((x == 7 || x == 8) && y >= 1 && y <= 14) return colour;
        if ((y == 7 || y == 8) && x >= 1 && x <= 14) return colour;
        return kClear;
    });
}

// A frame of two pixels, in `colour`, dashed when `dashed`.
inline pfres::ImageResource Frame(uint32_t id, uint32_t colour, bool dashed) {
    return DrawPicture(id, 16, 16, [colour, dashed](int32_t x, int32_t y) -> uint32_t {
        if (x < 1 || y < 2 || x > 14 || y > 13) return kClear;
        const bool edge = x <= 2 || x >= 13 || y <= 3 || y >= 12;
        if (!edge) return kClear;
        if (dashed && ((x + y) / 3) % 2 == 1) return kClear;
        return colour;
    });
}

// A filled square with a dark rim: the colour sample.
inline pfres::ImageResource Swatch(uint32_t id, uint32_t colour) {
    return DrawPicture(id, 16, 16, [colour](int32_t x, int32_t y) -> uint32_t {
        if (x < 3 || y < 3 || x > 12 || y > 12) return kClear;
        if (x == 3 || y == 3 || x == 12 || y == 12) return kDark;
        return colour;
    });
}

// A round spot with a dark rim: the exposure measuring spot.
inline pfres::ImageResource Spot(uint32_t id, uint32_t colour) {
    return DrawPicture(id, 16, 16, [colour](int32_t x, int32_t y) -> uint32_t {
        const int32_t dx = 2 * x - 15, dy = 2 * y - 15;
        const int32_t d2 = dx * dx + dy * dy;
        if (d2 > 12 * 12) return kClear;
        if (d2 > 10 * 10) return kDark;
        return colour;
    });
}

// A folder, closed or open.
inline pfres::ImageResource Folder(uint32_t id, bool open) {
    return DrawPicture(id, 16, 16, [open](int32_t x, int32_t y) -> uint32_t {
        const uint32_t body = 0xFFE8C040u, rim = 0xFF806010u, inside = 0xFFF8E8A0u;
        if (y == 3 && x >= 1 && x <= 6) return rim;               // the tab
        if (y == 4 && (x == 1 || x == 7)) return rim;
        if (y < 4 || y > 13 || x < 1 || x > 14) return kClear;
        if (y == 5 || y == 13 || x == 1 || x == 14) return rim;
        if (!open) return body;
        // Open: the front flap slants from row 8 down to the bottom.
        const int32_t flapLeft = 1 + (13 - y) / 2;
        if (y >= 8 && x >= flapLeft) return x == flapLeft || y == 8 ? rim : body;
        return inside;
    });
}

// A blue disc with a white "i".
inline pfres::ImageResource About(uint32_t id) {
    return DrawPicture(id, 16, 16, [](int32_t x, int32_t y) -> uint32_t {
        const int32_t dx = 2 * x - 15, dy = 2 * y - 15;
        if (dx * dx + dy * dy > 14 * 14) return kClear;
        if ((x == 7 || x == 8) && (y == 3 || y == 4 || (y >= 6 && y <= 12))) return kWhite;
        return 0xFF2050B0u;
    });
}

// A page with lines: a capability that holds a value.
inline pfres::ImageResource Value(uint32_t id) {
    return DrawPicture(id, 16, 16, [](int32_t x, int32_t y) -> uint32_t {
        if (x < 3 || x > 12 || y < 1 || y > 14) return kClear;
        if (x == 3 || x == 12 || y == 1 || y == 14) return kGrey;
        if (x >= 5 && x <= 10 && (y == 4 || y == 7 || y == 10)) return 0xFF2050B0u;
        return kWhite;
    });
}

} // namespace treeicons

// The fourteen icons, in image-list order. The overlay rows' on icons take
// the overlay colours of the live image (yellow focus, blue check colour,
// green region of interest, light red spot).
inline std::vector<pfres::ImageResource> MakeTreeIcons() {
    using namespace treeicons;
    const uint32_t* id = kTreeIconIds;
    return {Value(id[kIconValue]),
            Box(id[kIconBoolOff], false),
            Box(id[kIconBoolOn], true),
            Target(id[kIconFocusOff], kGrey),
            Target(id[kIconFocusOn], FromColorRef(0x00FFFF)),
            Swatch(id[kIconCheckColorOff], 0xFFC8C8C8u),
            Swatch(id[kIconCheckColorOn], FromColorRef(0xFF0000)),
            Frame(id[kIconRoiOff], kGrey, true),
            Frame(id[kIconRoiOn], FromColorRef(0x00C000), false),
            Folder(id[kIconGroupClosed], false),
            Folder(id[kIconGroupOpen], true),
            About(id[kIconAbout]),
            Spot(id[kIconSpotOff], 0xFFC8C8C8u),
            Spot(id[kIconSpotOn], FromColorRef(0xADADFF))};
}

// Adds the icons and texts; what the table holds already stays.
inline void AddTreeResources(pfres::ModuleResources* resources) {
    for (pfres::ImageResource& icon : MakeTreeIcons()) {
        bool held = false;
        for (const auto& other : resources->icons) held = held || other.name == icon.name;
        if (!held) resources->icons.push_back(std::move(icon));
    }
    const std::pair<uint32_t, const char*> texts[] = {
        {kStrOn, "On"},
        {kStrOff, "Off"},
        {kStrTipFormat, "%1:\n%2"},
        {kStrGroupCaptured, "Captured Image"},
        {kStrGroupLive, "Live Image"},
        {kStrGroupExtra, "Extra"},
        {kStrAbout, "About..."},
    };
    for (const auto& text : texts) resources->strings.emplace(text.first, text.second);
}

} // namespace live
