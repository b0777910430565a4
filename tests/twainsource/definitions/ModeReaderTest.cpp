// Reading one kind of one mode from a mode definition file: positions,
// flags and names, for the languages of the file.
#include "DefinitionsFixture.h"

#include "model/ModeRecord.h"

namespace deftest {
namespace {

// A long name of 300 two-byte characters.
std::string LongName() {
    // 600 bytes but 300 UTF-16 units, which is over the limit of 259 units that CutName applies.
    std::string name;
    for (int i = 0; i < 300; ++i) name += "\xC3\xA9";
    return name;
}

std::string ReaderFile() {
    // The numbers in the comments are the positions that the reader must report. They count
    // elements in file order and have no relation to the mode ids.
    return ModeFile({
        // 0: flags in any case; "Yes" is neither True nor False.
        ModeElement("1",
                    Flags({{"Captured", "True"}, {"Live", "TRUE"}, {"Default_Capture", "true"}, {"Neutral", "Yes"}}),
                    Names("English", "Full", "Full live", "Full frame") +
                        Names("German", "Voll", "Voll live", "Vollbild")),
        // 1: no German element.
        ModeElement("5",
                    Flags({{"Captured", "False"},
                           {"Live", "true"},
                           {"Neutral", "false"},
                           {"NeuLive", "FALSE"},
                           {"Default_Live", "True"},
                           {"Default_Full_Frame", "True"}}),
                    Names("English", "Bin3", "Bin3 live", "3x3 binning")),
        // 2: the next mode has German names and other flags.
        ModeElement("9", Flags({{"Captured", "True"}, {"Live", "True"}, {"Default_Capture", "True"}}),
                    Names("German", "Neun", "Neun live", "Neun Aufnahmen")),
        // 3: a group that starts with "Live".
        ModeElement("7", Flags({{"Live", "True"}, {"Captured", "True"}}), Names("English", "Four", "Four live", "4")),
        // 4: no language element at all.
        ModeElement("3", Flags({{"Captured", "True"}})),
        // 5: a name longer than the records hold.
        ModeElement("10", Flags({{"Captured", "True"}}), Names("English", LongName(), "x", "y")),
    });
}

// The six flags of ModeEntryFlags, plus the full-frame flag that the holder reports separately.
struct Outputs {
    bool enabled, live, neutral, neutralLive, defaultLive, defaultCapture, fullFrame;
};

struct Row {
    int32_t mode;
    const char* kind;
    const char* language;
    int32_t position;   // 99: left as it was
    Outputs out;
    std::string name;
};

// The state a reading starts from: the two neutral flags are true, the others false. A flag that
// is absent, or is neither True nor False, leaves its output here.
const Outputs kNone{false, false, true, true, false, false, false};

// The pointer to member picks the one output that a row expects to differ; the base set is passed
// by value and stays as it was.
Outputs With(Outputs o, bool Outputs::*flag, bool value) {
    o.*flag = value;
    return o;
}

TEST_F(DefinitionsTest, EachKindOfEachModeReadsItsFlagAndName) {
    const std::string path = Write("RDF_T.XML", ReaderFile());
    // Each reading reports only the flag of its own kind: mode 1 has Captured and Live both True,
    // yet reading "Captured" sets just the enabled output. The name follows the kind too, with the
    // short names for Captured and Live and the long one for the rest. "fallback" appears when a
    // mode has neither the wanted language nor English. The 300-character name comes back whole,
    // as the reader does not shorten it.
    const Row rows[] = {
        {1, "Captured", "English", 0, With(kNone, &Outputs::enabled, true), "Full"},
        {1, "Live", "English", 0, With(kNone, &Outputs::live, true), "Full live"},
        {1, "Default_Capture", "English", 0, With(kNone, &Outputs::defaultCapture, true), "Full frame"},
        {1, "Neutral", "English", 0, kNone, "Full frame"},
        {1, "Default_Full_Frame", "English", 0, kNone, "Full frame"},
        {1, "Captured", "German", 0, With(kNone, &Outputs::enabled, true), "Voll"},
        {1, "NeuLive", "German", 0, kNone, "Vollbild"},
        {5, "Captured", "English", 1, kNone, "Bin3"},
        {5, "Neutral", "English", 1, With(kNone, &Outputs::neutral, false), "3x3 binning"},
        {5, "NeuLive", "English", 1, With(kNone, &Outputs::neutralLive, false), "3x3 binning"},
        {5, "Default_Live", "English", 1, With(kNone, &Outputs::defaultLive, true), "3x3 binning"},
        {5, "Default_Full_Frame", "English", 1, With(kNone, &Outputs::fullFrame, true), "3x3 binning"},
        // Without German the mode's own English names, never the next
        // mode's German ones or flags.
        {5, "Live", "German", 1, With(kNone, &Outputs::live, true), "Bin3 live"},
        {5, "Default_Capture", "German", 1, kNone, "3x3 binning"},
        {9, "Captured", "German", 2, With(kNone, &Outputs::enabled, true), "Neun"},
        {9, "Captured", "English", 2, With(kNone, &Outputs::enabled, true), "fallback"},
        // A group starting with "Live": reading "Live" sets the enabled
        // output, and "Captured" finds no first child of its name.
        {7, "Live", "English", 3, With(kNone, &Outputs::enabled, true), "Four live"},
        {7, "Captured", "English", 3, kNone, "Four"},
        {3, "Captured", "English", 4, With(kNone, &Outputs::enabled, true), "fallback"},
        {10, "Captured", "English", 5, With(kNone, &Outputs::enabled, true), LongName()},
        // Not in the file: the position is left, the flags start values.
        {4, "Captured", "English", 99, kNone, "fallback"},
        {0, "Live", "German", 99, kNone, "fallback"},
    };
    // The document is created, initialised and loaded once and then serves all rows, so a reading
    // must not disturb it for the next one.
    CXmlDocument document;
    ASSERT_TRUE(document.Create());
    document.Initialize();
    document.Load(path);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " " + r.kind + " " + r.language);
        // The language belongs to the holder and not to the call, hence a new holder for each row.
        CXmlNodeHolder holder(r.language);
        // 99 is no position in this file, so it shows whether the reader wrote one. It must stay
        // for modes 4 and 0, which are not listed.
        int32_t position = 99;
        ModeEntryFlags flags;
        // Each flag starts at the opposite of its value in kNone. An output that the reader
        // forgets to reset therefore fails the row, even where the file says nothing about it.
        flags.enabled = flags.live = flags.defaultLive = flags.defaultCapture = true;
        flags.neutral = flags.neutralLive = false;
        const std::string name = holder.ReadModeEntry(document, &position, "fallback", r.mode, r.kind, &flags);
        EXPECT_EQ(name, r.name);
        EXPECT_EQ(position, r.position);
        EXPECT_EQ(flags.enabled, r.out.enabled);
        EXPECT_EQ(flags.live, r.out.live);
        EXPECT_EQ(flags.neutral, r.out.neutral);
        EXPECT_EQ(flags.neutralLive, r.out.neutralLive);
        EXPECT_EQ(flags.defaultLive, r.out.defaultLive);
        EXPECT_EQ(flags.defaultCapture, r.out.defaultCapture);
        // Full frame has no field in ModeEntryFlags; the holder keeps it from its last reading.
        EXPECT_EQ(holder.GetFullFrame(), r.out.fullFrame);
        // The holder keeps the nodes it visited until ReleaseAll, even when the mode was not
        // found, so the count is above zero in every row.
        EXPECT_GT(holder.HeldCount(), 0u);
        holder.ReleaseAll();
        EXPECT_EQ(holder.HeldCount(), 0u);
    }
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(DefinitionsTest, TopLevelValuesAreFoundByNameWithoutCase) {
    const std::string path = Write("DEF_T.XML",
                                   "<Defs><gamma>0.45</gamma><GAMMA>0.9</GAMMA><Empty/>"
                                   "<Wrapped><Value>12.5</Value></Wrapped></Defs>");
    CXmlDocument document;
    ASSERT_TRUE(document.Create());
    document.Initialize();
    document.Load(path);
    CXmlNodeHolder holder("English");
    // Names match without case and the first match in document order wins, so gamma gives 0.45 and
    // GAMMA is passed over.
    EXPECT_EQ(holder.ReadTopLevelValue(document, "Gamma"), "0.45");
    EXPECT_EQ(holder.ReadTopLevelValue(document, "EMPTY"), "");
    EXPECT_EQ(holder.ReadTopLevelValue(document, "Wrapped"), "12.5");
    // A missing element reads the same as an empty one, so a caller cannot tell the two apart from
    // the result.
    EXPECT_EQ(holder.ReadTopLevelValue(document, "Missing"), "");
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST(ModeNames, ANameIsCutBeforeACharacterThatWouldNotFit) {
    struct Row {
        std::string name;
        std::string cut;
    };
    const std::string a259(259, 'a');
    // 518 bytes but 259 units. It must survive whole, which shows that the limit counts UTF-16
    // units and not bytes.
    const std::string e259 = [] {
        std::string s;
        for (int i = 0; i < 259; ++i) s += "\xC3\xA9";
        return s;
    }();
    const std::string clef = "\xF0\x9D\x84\x9E";   // two UTF-16 units
    // After 258 letters the clef would end at unit 260, so it is dropped whole and the result is
    // shorter than the limit. After 257 letters it ends exactly at 259 and stays, and only the "b"
    // goes.
    const Row rows[] = {
        {"Full Frame - 1 Shot", "Full Frame - 1 Shot"},
        {a259, a259},
        {a259 + "bcd", a259},
        {e259 + "\xC3\xA9\xC3\xA9", e259},
        {std::string(258, 'a') + clef, std::string(258, 'a')},
        {std::string(257, 'a') + clef + "b", std::string(257, 'a') + clef},
    };
    // Prints the byte length on failure, as the long rows would look alike as text.
    for (const Row& r : rows) EXPECT_EQ(CMode::CutName(r.name), r.cut) << r.name.size();
}

} // namespace
} // namespace deftest
