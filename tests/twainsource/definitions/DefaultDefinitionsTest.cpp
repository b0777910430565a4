// The default-definitions and colour-matrix files: reading under a locale
// that writes a decimal comma, writing the matrix and reading it back, and
// files the data source cannot use.
#include "DefinitionsFixture.h"

#include "model/DefaultDefinitions.h"
#include "KovixTwain.h"

#include "CommaLocale.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include <array>
#include <filesystem>

namespace deftest {
namespace {

namespace fs = std::filesystem;

using Parameters = std::array<double, kDefaultParameterCount>;

// The array starts uninitialised, and the test below compares all ten entries, so
// SetBuiltInDefaultParameters has to write each of them.
Parameters BuiltIn() {
    Parameters p;
    SetBuiltInDefaultParameters(p.data());
    return p;
}

// Takes the array by value and returns the changed copy, so builtIn stays intact and calls can be
// nested to change two entries.
Parameters With(Parameters p, int index, double value) {
    p[index] = value;
    return p;
}

struct Row {
    const char* what;
    std::string body;   // the root's children
    Parameters expected;
};

// With a decimal comma in force, a locale-dependent conversion would stop at the point and read
// 0.45 as 0. The expected values therefore hold only if the loader parses in the C locale.
TEST_F(DefinitionsTest, DefaultParametersReadInTheCLocale) {
    testlocale::CommaLocaleScope comma;
    REQUIRE_COMMA_LOCALE(comma);
    const Parameters builtIn = BuiltIn();
    // Pins the built-in values as literals. The rows derive their expectations from builtIn, so a
    // changed default would otherwise pass unnoticed.
    EXPECT_EQ(builtIn, (Parameters{30.0, 1.7, 1.0, 1.3, 0.6, 1.0, 0.0, 1.0, 0.0, 0.0}));
    // A repeated key takes its first element, an empty or non-finite value keeps the default, and
    // text without a number counts as 0. "1,25" stops at the comma and gives 1, not 1.25 and not
    // the default 1.7. In the last row the entry at index 7 stays 1.0: neither Gain nor Other
    // reaches it.
    const Row rows[] = {
        {"one key only", "<Gamma>0.45</Gamma>", With(builtIn, kDefaultGamma, 0.45)},
        {"keys in another case", "<gamma>0.45</gamma><EXPOSURETIME>12.5</EXPOSURETIME>",
         With(With(builtIn, kDefaultGamma, 0.45), kDefaultExposureTime, 12.5)},
        {"a repeated key", "<Gamma>0.45</Gamma><GAMMA>0.9</GAMMA>", With(builtIn, kDefaultGamma, 0.45)},
        {"an empty value", "<ExposureTime></ExposureTime><WhiteBalRed/>", builtIn},
        {"no number", "<WhiteBalBlue>abc</WhiteBalBlue>", With(builtIn, kDefaultWhiteBalBlue, 0.0)},
        {"a leading number", "<WhiteBalBlue> 2.5 mm</WhiteBalBlue>", With(builtIn, kDefaultWhiteBalBlue, 2.5)},
        {"a comma", "<WhiteBalRed>1,25</WhiteBalRed>", With(builtIn, kDefaultWhiteBalRed, 1.0)},
        {"the writer's form", "<Brightness><Value>-3.5</Value></Brightness>", With(builtIn, kDefaultBrightness, -3.5)},
        {"no finite value", "<ExposureTime>1e999</ExposureTime><Gamma>nan</Gamma>", builtIn},
        {"every key",
         "<AutoExposure>1</AutoExposure><Brightness>2</Brightness><HighSensitivityBinning>3</HighSensitivityBinning>"
         "<ColorSaturation>4</ColorSaturation><Gamma>5</Gamma><WhiteBalBlue>6</WhiteBalBlue>"
         "<WhiteBalGreen>7</WhiteBalGreen><WhiteBalRed>8</WhiteBalRed><ExposureTime>9</ExposureTime>"
         "<Gain>10</Gain><Other>11</Other>",
         Parameters{9, 8, 7, 6, 5, 4, 3, 1.0, 2, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Write("DEF_T.XML", "<?xml version=\"1.0\"?>\n<DefaultDefs>" + r.body + "</DefaultDefs>\n");
        Parameters read;
        // -1 is expected in no row, so an entry the loader fails to write shows up. It must fill
        // in the built-in values itself and not count on the caller for them.
        read.fill(-1);
        LoadDefaultParameters(Folder(), "T", "German", read.data());
        EXPECT_EQ(read, r.expected);
    }
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(DefinitionsTest, UnusableDefinitionFilesKeepTheDefaults) {
    // 0.25 differs from the built-in gamma of 0.6, so text pulled in from this file through the
    // entity would show in the comparison.
    const std::string secret = Write("secret.txt", "0.25");
    struct Case {
        const char* what;
        const char* file;   // null: no file
        std::string content;
        bool boxes;   // the XML module shows its own messages
    };
    // Only malformed XML makes the module show a message. A missing file and the two documents
    // with external references end in the built-in values silently.
    const Case cases[] = {
        {"missing", nullptr, "", false},
        {"refused", "DEF_T.XML", "<DefaultDefs><Gamma>0.45</DefaultDefs>", true},
        {"external entity", "DEF_T.XML",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE D [<!ENTITY s SYSTEM \"file://" + secret + "\">]>\n"
         "<D><Gamma>&s;</Gamma></D>",
         false},
        {"external DTD", "DEF_T.XML",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE D SYSTEM \"file://" + secret + "\">\n<D/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deletes the previous case's file, so that a case with a null file name really runs
        // without one. The result is ignored because the first round has no file to delete.
        std::remove((folder_ / "DEF_T.XML").c_str());
        if (c.file) Write(c.file, c.content);
        // The capture keeps its boxes across the loop, so each case compares with the count before
        // its own load.
        const size_t before = boxes_.boxes().size();
        Parameters read;
        LoadDefaultParameters(Folder(), "T", "English", read.data());
        EXPECT_EQ(read, BuiltIn());
        EXPECT_EQ(boxes_.boxes().size() > before, c.boxes);
    }
    // An XML module that is not registered: the defaults, and no message.
    Write("DEF_T.XML", "<DefaultDefs><Gamma>0.45</Gamma></DefaultDefs>");
    // Moves the registry root to a folder without the module's registration until the test ends.
    // The file just written is valid and holds 0.45, so getting 0.6 back shows that it was not
    // parsed.
    pfreg::ScopedRootFolder empty{(folder_ / "empty-registry").string()};
    const size_t before = boxes_.boxes().size();
    Parameters read;
    LoadDefaultParameters(Folder(), "T", "English", read.data());
    EXPECT_EQ(read, BuiltIn());
    EXPECT_EQ(boxes_.boxes().size(), before);
}

const char kWritten[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!--Default Definitions for Vemor VXC410 camera (Vemor Zaviverodoza)-->\r\n"
    "<DefaultDefs xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
    "   <MATRIX00>\r\n       <Value>1.23457</Value>\r\n   </MATRIX00>\r\n"
    "   <MATRIX10>\r\n       <Value>0</Value>\r\n   </MATRIX10>\r\n"
    "   <MATRIX20>\r\n       <Value>-0.5</Value>\r\n   </MATRIX20>\r\n"
    "   <MATRIX01>\r\n       <Value>1e-07</Value>\r\n   </MATRIX01>\r\n"
    "   <MATRIX11>\r\n       <Value>2</Value>\r\n   </MATRIX11>\r\n"
    "   <MATRIX21>\r\n       <Value>1.25e+06</Value>\r\n   </MATRIX21>\r\n"
    "   <MATRIX02>\r\n       <Value>-0.123457</Value>\r\n   </MATRIX02>\r\n"
    "   <MATRIX12>\r\n       <Value>3.5</Value>\r\n   </MATRIX12>\r\n"
    "   <MATRIX22>\r\n       <Value>100000</Value>\r\n   </MATRIX22>\r\n"
    "</DefaultDefs>\r\n";

// Row by row.
const double kMatrix[9] = {1.2345678, 1e-7, -0.1234567, 0, 2, 3.5, -0.5, 1250000, 100000};

TEST_F(DefinitionsTest, TheColourMatrixIsWrittenInColumnOrderAndReadBack) {
    testlocale::CommaLocaleScope comma;
    REQUIRE_COMMA_LOCALE(comma);
    const std::string path = ColorMatrixPath(Folder(), "Lab", "T");
    EXPECT_EQ(path, Folder() + "/Lab_T.XML");
    ASSERT_EQ(WriteColorMatrixFile(path, kMatrix), 0);
    EXPECT_EQ(Read(path), kWritten);
    // The temporary name must be gone after a successful write; only the finished file stays.
    EXPECT_FALSE(fs::exists(path + ".~new"));

    double read[9];
    // -7 occurs nowhere in the matrix, so it marks entries that the loader leaves alone.
    for (double& v : read) v = -7;
    LoadColorMatrix(Folder(), "Lab", "T", "English", read);
    // The values come back as the file holds them, rounded to six digits, and not as they were in
    // kMatrix.
    const double expected[9] = {1.23457, 1e-7, -0.123457, 0, 2, 3.5, -0.5, 1250000, 100000};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(read[i], expected[i]) << i;

    // The reading at camera initialisation looks for USER_CC_T.XML and
    // keeps the built-in values without it; a file with some entries sets
    // only those.
    for (double& v : read) v = -7;
    LoadColorMatrix(Folder(), "USER_CC", "T", "English", read);
    for (double v : read) EXPECT_EQ(v, -7);
    Write("USER_CC_T.XML", "<DefaultDefs><matrix11><Value>0.75</Value></matrix11><MATRIX02>x</MATRIX02></DefaultDefs>");
    LoadColorMatrix(Folder(), "USER_CC", "T", "English", read);
    // The lower-case matrix11 sets index 1*3+1 = 4. MATRIX02 holds "x", which counts as 0 and not
    // as absent, so index 2 is overwritten.
    const double partial[9] = {-7, -7, 0, -7, 0.75, -7, -7, -7, -7};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(read[i], partial[i]) << i;
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(DefinitionsTest, AFailedWriteKeepsThePreviousFile) {
    const std::string path = ColorMatrixPath(Folder(), "Lab", "T");
    ASSERT_EQ(WriteColorMatrixFile(path, kMatrix), 0);
    const std::string previous = Read(path);
    // The temporary file cannot be made: a folder is in its place.
    fs::create_directory(path + ".~new");
    const double other[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    // 1 reports failure, 0 success. The old file survives because the new content has to go
    // through the temporary name first.
    EXPECT_EQ(WriteColorMatrixFile(path, other), 1);
    EXPECT_EQ(Read(path), previous);
    // The obstacle goes away so that the next failure can come only from the missing folder.
    fs::remove(path + ".~new");
    // A folder that does not exist.
    EXPECT_EQ(WriteColorMatrixFile(Folder() + "/missing/Lab_T.XML", other), 1);
    // The writer must not create missing folders on its way.
    EXPECT_FALSE(fs::exists(Folder() + "/missing"));
}

// A device source whose capabilities include some of the colour matrix.
class MatrixSource : public CKovixTwain {
public:
    // The matrix capabilities take precedence and any other id goes to the base class, so code
    // that works on a CKovixTwain finds both through the one virtual call.
    CTWAINCap* LookUpCap(uint32_t id) override {
        if (CTWAINCap* cap = m_Matrix.Find(id)) return cap;
        return CKovixTwain::LookUpCap(id);
    }
    // Sets the value as both current and default. The values used below (1.5, -0.25, 2) are exact
    // in the 16-bit fraction of a FIX32, which is why they can be compared for equality.
    void Add(uint32_t id, double value) {
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, TWTY_FIX32, 0, nullptr, true, 1);
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, true);
        m_Matrix.Add(cap);
    }

private:
    CTWAINCapArray m_Matrix;
};

TEST_F(DefinitionsTest, TheWrittenMatrixComesFromTheCapabilities) {
    MatrixSource source;
    source.Add(ICAP_COLOR_MATRIX00, 1.5);
    source.Add(ICAP_COLOR_MATRIX12, -0.25);
    source.Add(ICAP_COLOR_MATRIX21, 2);
    // Left uninitialised: the zeros expected for the six absent capabilities must be written by
    // ColorMatrixFromCaps. Index is row*3+column, so MATRIX12 lands at 5 and MATRIX21 at 7.
    double matrix[9];
    ColorMatrixFromCaps(source, matrix);
    const double expected[9] = {1.5, 0, 0, 0, 0, -0.25, 0, 2, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(matrix[i], expected[i]) << i;
}

TEST(DefinitionNumbers, TheLeadingNumberInTheCLocale) {
    testlocale::CommaLocaleScope comma;
    REQUIRE_COMMA_LOCALE(comma);
    struct Case {
        const char* text;
        bool read;
        double value;
    };
    // Leading blanks, an exponent and trailing text are accepted: "  -2.5e1x" is -25. Text without
    // digits still succeeds with 0, while empty text and values that are not finite fail.
    const Case cases[] = {
        {"0.45", true, 0.45}, {"  -2.5e1x", true, -25}, {"1,5", true, 1}, {"abc", true, 0},
        {"", false, 0},       {"inf", false, 0},        {"-1e400", false, 0},
    };
    for (const Case& c : cases) {
        // On failure the output must stay at 99. This is what lets a caller put the default in
        // first and keep it when the text is unusable.
        double value = 99;
        EXPECT_EQ(ReadDefinitionNumber(c.text, &value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : 99) << c.text;
    }
}

} // namespace
} // namespace deftest
