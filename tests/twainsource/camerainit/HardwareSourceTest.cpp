// What the hardware object tells the device source and takes from it
// without a camera: the language taken again from the registry, the
// filter's progress, and the Qvora switch's saved flag by acquisition mode.
#include "Hardware.h"
#include "KovixTwain.h"

#include "common/Registry.h"
#include "common/TWAINCap.h"
#include "registry/Registry.h"
#include "twain/Constants.h"

#include "../../platform/TestFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Lets a test see what the hardware object does to its source. Language changes are counted and
// then passed to the base class, so the usual reaction still runs; progress calls are recorded
// only and go no further.
class RecordingSource : public CKovixTwain {
public:
    void ReactToCapChange(CTWAINCap* cap) override {
        if (cap->GetId() == CAP_LANGUAGE) ++languageChanges;
        CKovixTwain::ReactToCapChange(cap);
    }
    int languageChanges = 0;
    std::vector<std::array<uint32_t, 3>> progress;

protected:
    void OnProgress(uint32_t done, uint32_t total, uint32_t code) override { progress.push_back({done, total, code}); }
};

// The member order matters: root_ is built from folder_'s path, and source_ comes after both, so
// it is created last and destroyed first.
class HardwareAndSource : public ::testing::Test {
protected:
    HardwareAndSource() : folder_("hwsource"), root_(folder_.path().string()) {}
    void SetUp() override { source_.CreateCapabilities(); }

    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
    RecordingSource source_;
};

// The language is made current again (and so its labels reloaded) only
// when the registry holds a language id.
TEST_F(HardwareAndSource, LanguageFromTheRegistry) {
    // Both negative ids count as no language although they are stored, while 0 is a valid id and
    // triggers the change.
    const struct {
        const char* what;
        bool stored;
        int32_t id;
        int changes;
    } cases[] = {{"nothing stored", false, 0, 0}, {"-1", true, -1, 0}, {"-2", true, -2, 0},
                 {"English", true, 9, 1},          {"0", true, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRegistry registry;
        registry.SetKeyName(kTwainSourceSettingsKey);
        registry.WriteString("Language", nullptr, nullptr, nullptr, pfreg::Root::CurrentUser);
        if (c.stored) registry.WriteInt("Language", "LanguageId", c.id, nullptr, pfreg::Root::CurrentUser);
        CHardware hw(&source_);
        CTWAINCap* language = source_.GetCap(CAP_LANGUAGE);
        ASSERT_NE(language, nullptr);
        const double before = language->GetCurrentValue();
        // Cleared just before the call, so changes from the set-up or an earlier case are not
        // counted.
        source_.languageChanges = 0;
        hw.SetLanguageFromRegistry();
        EXPECT_EQ(source_.languageChanges, c.changes);
        // The current value is the same afterwards even where one change was counted: the reaction
        // is triggered by setting the value again, not by a different value.
        EXPECT_EQ(language->GetCurrentValue(), before);
    }
}

TEST_F(HardwareAndSource, FilterProgressReachesTheSourceWithCode103) {
    // Negative numbers arrive as 0 instead of wrapping to huge unsigned values. A row beyond the
    // total, 5 of 0, is passed on as it is.
    const struct {
        int32_t row, rows;
        uint32_t done, total;
    } cases[] = {{0, 98, 0, 98}, {97, 98, 97, 98}, {-1, -1, 0, 0}, {5, 0, 5, 0}};
    for (const auto& c : cases) {
        source_.progress.clear();
        CHardware::ReportProgress(c.row, c.rows, static_cast<CTWAINSource*>(&source_));
        ASSERT_EQ(source_.progress.size(), 1u) << c.row;
        EXPECT_EQ(source_.progress[0], (std::array<uint32_t, 3>{c.done, c.total, 103}));
    }
    // Emptied first, so the check below speaks for the call without a source alone.
    source_.progress.clear();
    CHardware::ReportProgress(1, 2, nullptr);   // no source: nothing
    EXPECT_TRUE(source_.progress.empty());
}

// A mode change keeps the Qvora switch in configurations only for a
// single-shot mode, whatever the flag was.
TEST_F(HardwareAndSource, QvoraIsSavedOnlyForSingleShotModes) {
    CHardware hw(&source_);
    CTWAINCap* format = CTWAINCap::CreateEnumeration(ICAP_CAPT_FORMAT_ID, TWTY_UINT16, 0, nullptr, false, 2);
    hw.Records().m_caps.Add(format);
    CTWAINCap* qvora = CTWAINCap::CreateOneValue(ICAP_USE_QVORA, TWTY_BOOL, 0, nullptr, true, 2);
    hw.Records().m_caps.Add(qvora);
    // The flag afterwards is simply "one shot", whatever it was before. Mode 5 with one shot shows
    // that the id plays no part.
    const struct {
        int32_t mode;
        double shots;
        bool savedBefore, savedAfter;
    } cases[] = {{1, 1, false, true}, {1, 1, true, true},  {7, 4, true, false},
                 {8, 9, false, false}, {5, 1, false, true}, {10, 36, true, false}};
    // Created at full length, because the items keep the addresses of its elements.
    std::vector<CMode> modes(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        modes[i].m_ModeId = cases[i].mode;
        modes[i].m_ShotCount = cases[i].shots;
        modes[i].m_Width = 100;
        modes[i].m_Height = 100;
        CCapItem* item = nullptr;
        format->SetValue(double(i), CAPITEM_VALUE | CAPITEM_ALLOWED, true, &item, false);
        item->SetUserData(&modes[i]);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(format->SetCurrentIndex(int(i), CAPITEM_CURRENT), TWRC_SUCCESS);
        // Set after the mode was picked and right before it is applied, so the result can only
        // come from ApplyModeToCaps.
        qvora->SetSaved(cases[i].savedBefore);
        EXPECT_TRUE(hw.ApplyModeToCaps(format));
        EXPECT_EQ(qvora->IsSaved(), cases[i].savedAfter);
    }
}

} // namespace
