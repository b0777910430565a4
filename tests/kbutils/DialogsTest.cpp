/*
 * Checks the dialog templates that KBLoadDialog hands out, without opening a window. One test
 * compares the password template control by control, one goes through the known ids and some ids
 * that must give null, and one counts the controls of the camera panel by class and style. Each
 * test looks a template up by id and reads its fields through the returned pointer, which it does
 * not free.
 */
#include "kbutils/KbUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>

namespace {

TEST(KbLoadDialog, PasswordTemplateHasTheControlsOfThePrompt) {
    const pfres::DialogTemplate* t = KBLoadDialog(kKbDialogPassword);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "Password needed");   // the library's, not the caller's
    EXPECT_EQ(t->cx, 160);
    EXPECT_EQ(t->cy, 71);
    EXPECT_EQ(t->fontFace, "MS Shell Dlg");
    EXPECT_EQ(t->fontSize, 8);
    struct Item { int32_t id; const char* cls; const char* text; int32_t x, y, cx, cy; };
    const Item items[] = {
        {-1, "STATIC", "Enter Archive &Password:", 7, 7, 146, 8},
        {1173, "EDIT", "", 7, 19, 146, 14},
        {1000, "BUTTON", "Save for trusted connection", 7, 36, 146, 10},
        {1, "BUTTON", "OK", 22, 50, 50, 14},
        {2, "BUTTON", "Cancel", 88, 50, 50, 14},
    };
    // An ASSERT, because the loop below indexes t->items by the expected count and would read past
    // a shorter list.
    ASSERT_EQ(t->items.size(), std::size(items));
    for (std::size_t i = 0; i < std::size(items); ++i) {
        // Controls are matched by position, so a template with the same controls in another order
        // fails too.
        const pfres::DialogItem& got = t->items[i];
        EXPECT_EQ(got.id, items[i].id) << i;
        EXPECT_EQ(got.className, items[i].cls) << i;
        EXPECT_EQ(got.text, items[i].text) << i;
        // The four numbers are compared as one array, so a failure prints the whole rectangle.
        EXPECT_EQ((std::array<int32_t, 4>{got.x, got.y, got.cx, got.cy}),
                  (std::array<int32_t, 4>{items[i].x, items[i].y, items[i].cx, items[i].cy}))
            << i;
    }
    constexpr uint32_t kVisible = 0x10000000, kPasswordStyle = 0x20;
    // Items 1 and 2 are the edit field and the check box; the loop above has already tied these
    // positions to ids 1173 and 1000.
    EXPECT_NE(t->items[1].style & kPasswordStyle, 0u) << "the password is masked";
    EXPECT_EQ(t->items[2].style & kVisible, 0u) << "the check box starts hidden";
}

TEST(KbLoadDialog, EveryTemplateOfTheLibraryAndNoOther) {
    struct Case { int32_t id; const char* caption; int32_t cx, cy; };
    // Captions must match exactly, including the two spaces in that of 129 and the empty one of
    // 791.
    const Case present[] = {
        {129, "Converting Archive  for Unicode Use", 400, 81},
        {267, "Password needed", 160, 71},
        {464, "Assign Archive", 280, 199},
        {540, "Change Database Log-in", 344, 154},
        {791, "", 240, 115},
    };
    for (const Case& c : present) {
        const pfres::DialogTemplate* t = KBLoadDialog(c.id);
        ASSERT_NE(t, nullptr) << c.id;
        EXPECT_EQ(t->caption, c.caption) << c.id;
        EXPECT_EQ(t->cx, c.cx) << c.id;
        EXPECT_EQ(t->cy, c.cy) << c.id;
        EXPECT_FALSE(t->items.empty()) << c.id;
    }
    // Neighbours of real ids (268, 130), zero and a negated id must all give null and not the
    // nearest template.
    for (int32_t id : {268, 0, -267, 130}) EXPECT_EQ(KBLoadDialog(id), nullptr) << id;
}

TEST(KbLoadDialog, ChildPanelCarriesItsSummarisedControls) {
    const pfres::DialogTemplate* t = KBLoadDialog(kKbDialogCameraPanel);
    ASSERT_NE(t, nullptr);
    int sliders = 0, pushButtons = 0, radios = 0;
    bool autoBrightness = false, depthOfField = false;
    for (const pfres::DialogItem& item : t->items) {
        if (item.className == "msctls_trackbar32") ++sliders;
        // The low four bits of a button's style hold its kind: 0 is a plain push button and 9 an
        // automatic radio button, so a style of 0x50000009 counts as a radio.
        if (item.className == "BUTTON" && (item.style & 0xF) == 0x0) ++pushButtons;
        if (item.className == "BUTTON" && (item.style & 0xF) == 0x9) ++radios;
        autoBrightness |= item.text == "Auto brightness";
        depthOfField |= item.text == "Depth of field preview";
    }
    EXPECT_EQ(sliders, 2);
    EXPECT_EQ(pushButtons, 6);
    EXPECT_EQ(radios, 6);
    EXPECT_TRUE(autoBrightness);
    EXPECT_TRUE(depthOfField);
}

} // namespace
