// The mode records and the eight format and resolution capabilities, with
// and without a mode definition file, and the renaming after a language
// change.
#include "DefinitionsFixture.h"

#include "KovixTwain.h"
#include "model/ModeRecord.h"

#include "classlib/App.h"
#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include <cmath>

// A global, so the application object is constructed before main and exists before the first test
// creates a CKovixTwain.
CWinApp theApp("test_twainsource_definitions");

namespace deftest {
namespace {

const uint32_t kEight[] = {ICAP_CAPT_FORMAT_ID, ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_CAPT_XRESOLUTION,
                           ICAP_CAPT_YRESOLUTION, ICAP_LIVE_FORMAT_ID, ICAP_LIVE_XRESOLUTION, ICAP_LIVE_YRESOLUTION};

// What one list value of a capability is.
struct Entry {
    double value;
    uint32_t flags;
    // Borrowed: the mode list owns the record, so an Entry must not be used after that list is
    // cleared.
    CMode* record;
};

std::vector<Entry> Entries(CTWAINCap* cap) {
    std::vector<Entry> entries;
    // A null capability gives an empty list, so a missing one shows up in the comparison rather
    // than as a crash.
    for (int i = 0; cap && i < cap->GetItemCount(); ++i) {
        CCapItem* item = cap->GetItem(i);
        // Items without the value flag are not list values and are skipped.
        if (item->GetFlags() & CAPITEM_VALUE)
            entries.push_back({item->GetValue(), item->GetFlags(), static_cast<CMode*>(item->GetUserData())});
    }
    return entries;
}

std::vector<int32_t> FormatIds(CTWAINCap* cap) {
    std::vector<int32_t> ids;
    // Format capabilities hold the mode id itself as a double, so the conversion loses nothing.
    for (const Entry& e : Entries(cap)) ids.push_back(static_cast<int32_t>(e.value));
    return ids;
}

// The mode id of the current value, -1 for none.
int32_t Current(CTWAINCap* cap) {
    // Takes the first entry marked current; a capability without values also ends at -1.
    for (const Entry& e : Entries(cap))
        if (e.flags & CAPITEM_CURRENT) return static_cast<int32_t>(e.value);
    return -1;
}

class ResolutionsTest : public DefinitionsTest {
protected:
    void SetUp() override {
        // The base fixture goes first, so the XML module is registered before any test builds. The
        // capabilities are needed because the tests read the definition file's path back from
        // source_.
        DefinitionsTest::SetUp();
        source_.CreateCapabilities();
    }
    // BuildResolutions for the file RDF_T.XML of the test folder.
    bool Build(const std::string& language = "English", int32_t showAll = 0) {
        // Adds to modes_ and caps_ as they stand, so a test that builds more than once calls Clear
        // first. The file need not exist; without it the build takes the default modes.
        ResolutionsSetup setup;
        setup.owner = &source_;
        setup.path = ModeDefinitionPath(Folder(), "T");
        setup.languageName = language;
        setup.showAll = showAll;
        return BuildResolutions(camera_, document_, setup, &modes_, &caps_, &binning_);
    }
    CTWAINCap* Cap(uint32_t id) { return caps_.Find(id); }
    // What the caller does before a rebuild: the old records and the eight
    // capabilities go.
    void Clear() {
        // Capabilities go before the records because their items point at them. Each is taken out
        // of the array before it is deleted, so the array never holds a dangling pointer. On the
        // first round there are none, and the loop skips them.
        for (uint32_t id : kEight) {
            CTWAINCap* cap = Cap(id);
            if (!cap) continue;
            caps_.Remove(cap);
            delete cap;
        }
        modes_.clear();
    }

    CKovixTwain source_;
    FakeCamera camera_;
    CXmlDocument document_;
    // Declared before caps_, so it is destroyed after it: the items in caps_ point at these
    // records.
    CModeList modes_;
    CTWAINCapArray caps_;
    bool binning_ = false;
};

TEST_F(ResolutionsTest, WithoutAFileEverySupportedModeIsOfferedUnderItsDefaultName) {
    // No definition file has been written, so each supported mode gets a record built from the
    // camera's answers alone.
    ASSERT_TRUE(Build());
    ASSERT_EQ(caps_.GetSize(), 8);
    for (uint32_t id : kEight) {
        SCOPED_TRACE(CapabilityName(id));
        CTWAINCap* cap = Cap(id);
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->GetContainer(), TWON_ENUMERATION);
        // The engine never saves a read-only capability.
        EXPECT_EQ(cap->IsSaved(), cap->GetAccess() != CAPACCESS_READONLY);
    }
    EXPECT_EQ(Cap(ICAP_CAPT_XRESOLUTION)->GetAccess(), CAPACCESS_READONLY);
    EXPECT_EQ(Cap(ICAP_LIVE_FORMAT_ID)->GetAccess(), CAPACCESS_RESTRICT);
    EXPECT_EQ(Cap(ICAP_CAPT_FORMAT_ID)->GetName(), "Format     .");
    EXPECT_EQ(Cap(ICAP_LIVE_YRESOLUTION)->GetName(), "Image Size (vertical)");

    ASSERT_EQ(modes_.size(), 11u);
    for (int32_t m = 0; m < 11; ++m) {
        SCOPED_TRACE(m);
        const CMode& r = *modes_[m];
        EXPECT_EQ(r.m_ModeId, m);
        // Without a file the position equals the mode id, as the modes are taken in id order.
        EXPECT_EQ(r.m_Position, m);
        EXPECT_TRUE(r.m_Capture && r.m_Live && r.m_Neutral && r.m_NeutralLive);
        // Mode 1 is preselected for both capture and live when no file names another one.
        EXPECT_EQ(r.m_DefaultCapture, m == 1);
        EXPECT_EQ(r.m_DefaultLive, m == 1);
        EXPECT_EQ(r.m_CaptureName, camera_.GetModeName(m));
        EXPECT_EQ(r.m_LiveName, camera_.GetModeName(m));
        EXPECT_EQ(r.m_LongName, camera_.GetModeName(m));
        EXPECT_EQ(r.m_Width, camera_.modes[m].width);
        EXPECT_EQ(r.m_Height, camera_.modes[m].height);
        EXPECT_EQ(r.m_Bits, camera_.modes[m].bits);
        EXPECT_EQ(r.m_Channels, camera_.modes[m].channels);
        EXPECT_EQ(r.m_BytesPerSample, camera_.modes[m].bytesPerSample);
        EXPECT_EQ(r.m_ShotCount, camera_.GetModeValueA(m));
        EXPECT_EQ(r.m_ExposureFactor, camera_.GetModeValueB(m));
        EXPECT_EQ(r.m_Binned, m == 5 || m == 6);
    }
    // Set because the camera supports the binning modes 5 and 6.
    EXPECT_TRUE(binning_);
    // Modes 0 and 4 are never capture formats; 0, 2 and 7 to 11 never live.
    EXPECT_EQ(FormatIds(Cap(ICAP_CAPT_FORMAT_ID)), (std::vector<int32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(FormatIds(Cap(ICAP_LIVE_FORMAT_ID)), (std::vector<int32_t>{1, 3, 4, 5, 6}));
    EXPECT_EQ(Current(Cap(ICAP_CAPT_FORMAT_ID)), 1);
    EXPECT_EQ(Current(Cap(ICAP_LIVE_FORMAT_ID)), 1);
    // Every value carries its record; sizes are offset by their position.
    for (uint32_t id : kEight) {
        for (const Entry& e : Entries(Cap(id))) {
            ASSERT_NE(e.record, nullptr);
            if (id == ICAP_CAPT_FORMAT_ID || id == ICAP_LIVE_FORMAT_ID) {
                // The record hangs on the item as user data, so the code behind a chosen value can
                // get from the value to its mode.
                EXPECT_EQ(e.value, e.record->m_ModeId);
                continue;
            }
            const bool horizontal = id == ICAP_XRESOLUTION || id == ICAP_CAPT_XRESOLUTION || id == ICAP_LIVE_XRESOLUTION;
            const double size = horizontal ? e.record->m_Width : e.record->m_Height;
            // Mode 7 is 4160 wide at position 7 and so is listed as 4160.0014. The tolerance is
            // half of the 0.0002 step, so the offset of a neighbouring position would fail.
            EXPECT_NEAR(e.value, size + 0.0002 * e.record->m_Position, 1e-4) << CapabilityName(id);
        }
    }
    // Modes 0 and 1 have the same size; only 1 is offered for capture.
    EXPECT_EQ(Entries(Cap(ICAP_XRESOLUTION)).size(), 9u);
    // The path stays empty when no file was read; the next test expects the full path here once
    // one was.
    EXPECT_EQ(source_.GetCapString(CAP_RDF_PATH, "?", CAPITEM_CURRENT), "");
    EXPECT_TRUE(camera_.fullFrame.empty());
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(ResolutionsTest, AFileChoosesModesOrderAndPreselection) {
    struct Row {
        std::vector<int32_t> listed;      // in file order
        int32_t defaultCapture;           // the mode with Default_Capture True, -1 for none
        int32_t current;                  // expected current capture format
    };
    // Without a Default_Capture flag the first supported mode in the file is preselected, so {5,
    // 1} starts on 5 and mode 1 has no special standing. In the last row mode 12 is skipped and 3,
    // the second element, becomes current.
    const Row rows[] = {
        {{1, 5}, -1, 1},
        {{1, 5}, 5, 5},
        {{5, 1}, -1, 5},
        {{5, 1}, 1, 1},
        // Both ask: the last one wins.
        {{7, 3, 1}, 3, 3},
        // An unsupported mode in the file gets no record.
        {{12, 3, 2}, -1, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.listed) + " default " + std::to_string(r.defaultCapture));
        std::vector<std::string> elements;
        for (int32_t m : r.listed) {
            std::vector<std::pair<std::string, std::string>> flags = {{"Captured", "True"}, {"Live", "True"}};
            // The flag is left out, not set to False, for the other modes, so absence alone must
            // mean that a mode does not ask for preselection.
            if (m == r.defaultCapture) flags.push_back({"Default_Capture", "True"});
            elements.push_back(ModeElement(std::to_string(m), Flags(flags),
                                           Names("English", "C" + std::to_string(m), "L" + std::to_string(m),
                                                 "N" + std::to_string(m))));
        }
        const std::string path = Write("RDF_T.XML", ModeFile(elements));
        // The rows share one fixture; without this the capabilities and records of the previous
        // row would still be there.
        Clear();
        ASSERT_TRUE(Build());
        EXPECT_EQ(source_.GetCapString(CAP_RDF_PATH, "?", CAPITEM_CURRENT), path);

        std::vector<int32_t> supported;
        for (int32_t m : r.listed)
            if (camera_.modes.count(m)) supported.push_back(m);
        ASSERT_EQ(modes_.size(), supported.size());
        // Records are looked up by mode id and not by position, so that the position can be
        // checked on its own.
        for (size_t p = 0; p < supported.size(); ++p) {
            const int32_t m = supported[p];
            CMode* record = nullptr;
            for (auto& mode : modes_)
                if (mode->m_ModeId == m) record = mode.get();
            ASSERT_NE(record, nullptr) << m;
            // Positions count the file's elements, the unsupported ones too.
            const auto at = std::find(r.listed.begin(), r.listed.end(), m) - r.listed.begin();
            // For {12, 3, 2} mode 3 keeps position 1 although it is the first record. Renumbering
            // would break the match between a record and its element in the file.
            EXPECT_EQ(record->m_Position, at);
            EXPECT_EQ(record->m_CaptureName, "C" + std::to_string(m));
            EXPECT_EQ(record->m_LiveName, "L" + std::to_string(m));
            EXPECT_EQ(record->m_LongName, "N" + std::to_string(m));
            EXPECT_EQ(FindModeByPosition(modes_, record->m_Position), record);
        }
        EXPECT_EQ(Current(Cap(ICAP_CAPT_FORMAT_ID)), r.current);
        // The resolutions move with the format: their current value is the
        // current record's.
        for (const Entry& e : Entries(Cap(ICAP_XRESOLUTION)))
            if (e.flags & CAPITEM_CURRENT) {
                // A resolution entry is recognised by its record and not by its size, since two
                // modes may be equally large.
                EXPECT_EQ(e.record->m_ModeId, r.current);
            }
        // A list in file order, sizes offset by the file position.
        std::vector<int32_t> offered;
        for (int32_t m : r.listed)
            if (camera_.modes.count(m) && m != 0 && m != 4) offered.push_back(m);
        EXPECT_EQ(FormatIds(Cap(ICAP_CAPT_FORMAT_ID)), offered);
        // The offset uses the file position, not the place in the offered list, so skipped modes
        // leave gaps: in the last row mode 3 is listed as 385.0002.
        for (const Entry& e : Entries(Cap(ICAP_CAPT_YRESOLUTION)))
            EXPECT_NEAR(e.value, e.record->m_Height + 0.0002 * e.record->m_Position, 1e-4);
    }
}

TEST_F(ResolutionsTest, ShowAllOffersTheNeutralModesAndEqualSizesStayApart) {
    // Mode 2 is made as wide and high as mode 1.
    camera_.modes[2] = camera_.modes[1];
    // Each element switches one condition. Mode 3 is off but neutral by default, mode 2 is
    // captured but not neutral, and mode 5 is live but not neutral live. Modes 0 and 4 ask for
    // capture and mode 0 for live, which the camera's fixed exclusions must refuse.
    Write("RDF_T.XML",
          ModeFile({
              ModeElement("1", Flags({{"Captured", "True"}, {"Live", "True"}})),
              ModeElement("3", Flags({{"Captured", "False"}, {"Live", "False"}})),
              ModeElement("2", Flags({{"Captured", "True"}, {"Neutral", "false"}})),
              ModeElement("0", Flags({{"Captured", "True"}, {"Live", "True"}})),
              ModeElement("5", Flags({{"Captured", "True"}, {"Live", "True"}, {"NeuLive", "False"}})),
              ModeElement("4", Flags({{"Captured", "True"}, {"Live", "True"}})),
          }));
    struct Row {
        int32_t showAll;
        std::vector<int32_t> capture;
        std::vector<int32_t> live;
    };
    // With showAll 0 the lists follow Captured and Live; with 1 they follow Neutral and NeuLive,
    // which count as true when absent. Mode 3 thus appears only in the second row and mode 2 only
    // in the first, while mode 5 leaves just the live list. The order stays that of the file,
    // which puts 4 after 5.
    const Row rows[] = {
        {0, {1, 2, 5}, {1, 5, 4}},
        {1, {1, 3, 5}, {1, 3, 4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.showAll);
        Clear();
        ASSERT_TRUE(Build("English", r.showAll));
        EXPECT_EQ(FormatIds(Cap(ICAP_CAPT_FORMAT_ID)), r.capture);
        EXPECT_EQ(FormatIds(Cap(ICAP_LIVE_FORMAT_ID)), r.live);
        // Mode 2 is not offered with showAll set, so there is no pair of equal sizes to compare.
        if (r.showAll) continue;
        // Modes 1 and 2 share their size, at positions 0 and 2: two list
        // values 0.0004 apart.
        std::vector<double> shared;
        // Both modes are 2080 wide, so without the offset the list would hold the same number
        // twice and a chosen value could not be traced back to one mode.
        for (const Entry& e : Entries(Cap(ICAP_CAPT_XRESOLUTION)))
            if (e.record->m_ModeId == 1 || e.record->m_ModeId == 2) shared.push_back(e.value);
        ASSERT_EQ(shared.size(), 2u);
        // Two positions apart at 0.0002 each gives 0.0004.
        EXPECT_NEAR(shared[1] - shared[0], 0.0004, 1e-4);
    }
}

TEST_F(ResolutionsTest, AFullFrameModeAndACameraThatCannotBeAsked) {
    Write("RDF_T.XML", ModeFile({
                           ModeElement("1", Flags({{"Captured", "True"}, {"Live", "True"}})),
                           ModeElement("3", Flags({{"Captured", "True"}, {"Live", "True"}, {"Default_Full_Frame", "True"}})),
                           ModeElement("6", Flags({{"Captured", "True"}, {"Default_Full_Frame", "False"}})),
                       }));
    ASSERT_TRUE(Build());
    // Only a True flag reaches the camera: mode 6 carries the element with False and must not be
    // passed on.
    EXPECT_EQ(camera_.fullFrame, std::vector<int32_t>{3});
    // Mode 6 is the only binning mode in the file, and one is enough.
    EXPECT_TRUE(binning_);

    // ucxGetCameraInfo failed: the sensor is not known.
    CModeList modes;
    CTWAINCapArray caps;
    // Starts as true so that the check below proves the build writes the flag even when it finds
    // no modes.
    bool binning = true;
    ResolutionsSetup setup;
    // With this unset the build offers no modes, although the file is valid and the fake camera
    // would answer.
    setup.sensorKnown = false;
    setup.owner = &source_;
    setup.path = ModeDefinitionPath(Folder(), "T");
    setup.languageName = "English";
    // An unknown sensor is not a failure of the build: it returns true and still creates the
    // capabilities.
    ASSERT_TRUE(BuildResolutions(camera_, document_, setup, &modes, &caps, &binning));
    EXPECT_TRUE(modes.empty());
    EXPECT_FALSE(binning);
    ASSERT_EQ(caps.GetSize(), 8);
    // All eight exist but hold no items, so a lookup still finds them and gets an empty list.
    for (int i = 0; i < caps.GetSize(); ++i) EXPECT_EQ(caps.GetAt(i)->GetItemCount(), 0);
}

TEST_F(ResolutionsTest, NamesFollowALanguageChange) {
    // The three modes cover the cases of a renaming: both languages, English only and French only.
    const std::string path = Write(
        "RDF_T.XML",
        ModeFile({
            ModeElement("1", Flags({{"Captured", "True"}, {"Live", "True"}}),
                        Names("English", "Full", "Full live", "Full frame") +
                            Names("French", "Plein", "Plein direct", "Image pleine")),
            ModeElement("5", Flags({{"Captured", "True"}, {"Live", "True"}}),
                        Names("English", "Bin3", "Bin3 live", "3x3 binning")),
            ModeElement("3", Flags({{"Captured", "True"}, {"Live", "True"}}),
                        Names("French", "Sous", "Sous direct", "Sous-echantillon")),
        }));
    ASSERT_TRUE(Build());
    ASSERT_EQ(modes_.size(), 3u);
    // These pointers stay in use through all the renamings below, so UpdateModeNames must change
    // the records in place and not replace them.
    CMode* full = FindModeByPosition(modes_, 0);
    CMode* bin = FindModeByPosition(modes_, 1);
    CMode* sub = FindModeByPosition(modes_, 2);
    EXPECT_EQ(full->m_CaptureName, "Full");
    EXPECT_EQ(sub->m_CaptureName, "Subsample");   // no English: the default name

    // The call gets no mode list; the records are reached through the user data of the values in
    // the two format capabilities.
    UpdateModeNames(document_, path, "French", Cap(ICAP_CAPT_FORMAT_ID), Cap(ICAP_LIVE_FORMAT_ID), &camera_);
    EXPECT_EQ(full->m_CaptureName, "Plein");
    EXPECT_EQ(full->m_LiveName, "Plein direct");
    EXPECT_EQ(full->m_LongName, "Image pleine");
    EXPECT_EQ(bin->m_CaptureName, "Bin3");        // its own English names
    EXPECT_EQ(bin->m_LiveName, "Bin3 live");
    // Mode 3 held its default name until now. Its French element replaces that, so a renaming is
    // not limited to modes that already had a name from the file.
    EXPECT_EQ(sub->m_LongName, "Sous-echantillon");

    // Back to English: a mode without an element of either language gets
    // its default name again, or the fallback of the renaming when the
    // camera cannot be asked.
    UpdateModeNames(document_, path, "English", Cap(ICAP_CAPT_FORMAT_ID), Cap(ICAP_LIVE_FORMAT_ID), &camera_);
    EXPECT_EQ(full->m_CaptureName, "Full");
    EXPECT_EQ(sub->m_CaptureName, "Subsample");
    // No mode has Spanish names. Mode 1 falls back to its English ones, while mode 3 has only
    // French and, with no camera to ask, gets a name made from its id.
    UpdateModeNames(document_, path, "Spanish", Cap(ICAP_CAPT_FORMAT_ID), Cap(ICAP_LIVE_FORMAT_ID), nullptr);
    EXPECT_EQ(full->m_CaptureName, "Full");
    EXPECT_EQ(sub->m_LiveName, "mode 3");

    // A file that no longer lists a mode leaves that record's names.
    Write("RDF_T.XML", ModeFile({ModeElement("1", Flags({{"Captured", "True"}}),
                                             Names("German", "Voll", "Voll live", "Vollbild"))}));
    UpdateModeNames(document_, path, "German", Cap(ICAP_CAPT_FORMAT_ID), Cap(ICAP_LIVE_FORMAT_ID), &camera_);
    EXPECT_EQ(full->m_CaptureName, "Voll");
    // Mode 5 is absent from the new file. It keeps its last name and is not reset to the camera's
    // default, unlike a listed mode without names.
    EXPECT_EQ(bin->m_CaptureName, "Bin3");
    // Without the file nothing changes.
    std::remove(path.c_str());
    // The missing file must be noticed before any name is touched; otherwise the records would
    // fall back to default names.
    UpdateModeNames(document_, path, "French", Cap(ICAP_CAPT_FORMAT_ID), Cap(ICAP_LIVE_FORMAT_ID), &camera_);
    EXPECT_EQ(full->m_CaptureName, "Voll");
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(ResolutionsTest, ALongNameIsCutToTheRecord) {
    std::string name;
    // Two bytes and one UTF-16 unit per character, so the number of bytes kept is twice the unit
    // limit.
    for (int i = 0; i < 300; ++i) name += "\xC3\xA9";
    Write("RDF_T.XML", ModeFile({ModeElement("1", Flags({{"Captured", "True"}}), Names("English", name, "l", "n"))}));
    ASSERT_TRUE(Build());
    ASSERT_EQ(modes_.size(), 1u);
    // The reader returns the name whole, so the cut happens when the name goes into the record. It
    // falls between characters and leaves valid UTF-8.
    EXPECT_EQ(modes_[0]->m_CaptureName, name.substr(0, 2 * CMode::kNameUnits));
}

// Files the data source cannot use leave it on the defaults: every
// supported mode, mode 1 preselected.
TEST_F(ResolutionsTest, UnusableFilesLeaveTheDefaults) {
    const std::string secret = Write("secret.txt", "42");
    struct Row {
        const char* what;
        std::string content;
        bool boxes;   // the XML module shows its own messages
    };
    const Row rows[] = {
        {"not XML", "<ResolutionDefs><Mode>", true},
        {"empty", "", true},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE R [<!ENTITY s SYSTEM \"file://" + secret + "\">]>\n"
         "<R><Mode><Id>&s;</Id><a/><b/><Flags><Captured>True</Captured></Flags></Mode></R>",
         false},
        {"DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE R SYSTEM \"http://example.invalid/r.dtd\">\n<R/>", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Boxes from earlier rows stay recorded, so each row looks only for an increase.
        const size_t before = boxes_.boxes().size();
        Write("RDF_T.XML", r.content);
        modes_.clear();
        // A new array for each row. It is destroyed at the end of the round, before the next
        // modes_.clear() removes the records its items point at.
        CTWAINCapArray caps;
        ResolutionsSetup setup;
        setup.owner = &source_;
        setup.path = ModeDefinitionPath(Folder(), "T");
        setup.languageName = "English";
        // Returns true for every row: an unusable file changes what is offered but does not make
        // the build fail.
        ASSERT_TRUE(BuildResolutions(camera_, document_, setup, &modes_, &caps, &binning_));
        // A document that parsed has a root: it lists no usable mode, so
        // nothing is offered; one that did not parse leaves the defaults.
        if (r.boxes) {
            // All eleven modes and the preselected mode 1, the same as with no file at all.
            EXPECT_EQ(modes_.size(), 11u);
            EXPECT_EQ(Current(caps.Find(ICAP_CAPT_FORMAT_ID)), 1);
        } else {
            // A parsed document is taken at its word, so one that lists no usable mode leaves none
            // and does not bring back the defaults.
            EXPECT_TRUE(modes_.empty());
        }
        EXPECT_EQ(boxes_.boxes().size() > before, r.boxes);
    }

    // An XML module that is not registered: the defaults, and no message.
    const size_t before = boxes_.boxes().size();
    Write("RDF_T.XML", ModeFile({ModeElement("1", Flags({{"Captured", "True"}}))}));
    // Registry lookups from here on see a root without the module's registration. The file is
    // valid and lists only mode 1, so eleven records show that it was not read.
    pfreg::ScopedRootFolder empty{(folder_ / "empty-registry").string()};
    modes_.clear();
    CTWAINCapArray caps;
    ResolutionsSetup setup;
    setup.owner = &source_;
    setup.path = ModeDefinitionPath(Folder(), "T");
    ASSERT_TRUE(BuildResolutions(camera_, document_, setup, &modes_, &caps, &binning_));
    EXPECT_EQ(modes_.size(), 11u);
    // A module that cannot be created is passed over silently; the messages in the rows above come
    // from the module itself.
    EXPECT_EQ(boxes_.boxes().size(), before);
}

TEST(ModeLanguage, TheLanguageElementsAreNamedInEnglish) {
    EXPECT_EQ(ModeLanguageName(TWLG_GERMAN), "German");
    EXPECT_EQ(ModeLanguageName(TWLG_JAPANESE), "Japanese");
    EXPECT_EQ(ModeLanguageName(TWLG_ENGLISH), "English");
    // Numbers without an element name of their own, a negative one and one far beyond the language
    // ids all fall back to English.
    EXPECT_EQ(ModeLanguageName(3), "English");
    EXPECT_EQ(ModeLanguageName(-1), "English");
    EXPECT_EQ(ModeLanguageName(1e9), "English");
    // The folder may end with a slash or not; the path gets exactly one either way.
    EXPECT_EQ(ModeDefinitionPath("/opt/vxc/", "VXC410"), "/opt/vxc/RDF_VXC410.XML");
    EXPECT_EQ(ModeDefinitionPath("/opt/vxc", "VXC410"), "/opt/vxc/RDF_VXC410.XML");
}

} // namespace
} // namespace deftest
