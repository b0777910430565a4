/*
 * Calls the library's C exports with ids that name no open camera and checks both the result codes
 * and the text that reaches the debugger output. A trace test starts a capture, opens a TraceScope
 * that switches trace bits on through ucxDispose, makes its calls and lets the scope end before it
 * compares the captured lines. The trace sets belong to the library and outlive a test, so they
 * must be emptied again or later tests would see extra output. The remaining tests take ucxDispose
 * through its codes and read back the file that WriteAwbImage writes.
 */
#include "CallTrace.h"
#include "UcxImpl.h"
#include "base/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
// With C linkage the linker matches these by name alone, so a parameter list that differs from the
// definition still links. Keep them in step by hand.
int32_t ucxDispose(uint32_t lo, uint32_t hi, void* pV, uint32_t code);
int32_t ucxGrab(uint32_t lo, uint32_t hi, UcxAcquisParams* pPars, UcxImage* pImg);
int32_t ucxIsOpen(uint32_t lo, uint32_t hi);
int32_t ucxGetBlackRefLength(uint32_t lo, uint32_t hi, uint32_t* pLength);
int32_t ucxGetExposureTime(uint32_t lo, uint32_t hi);
int32_t ucxMSecToTicks(uint32_t lo, uint32_t hi, int32_t msec, int32_t am, int32_t speed);
int32_t ucxSetGain(uint32_t lo, uint32_t hi, double gain);
int32_t ucxAbortAcquisition(uint32_t lo, uint32_t hi);
int32_t ucxLiveStatus(uint32_t lo, uint32_t hi);
int32_t ucxSetColorMatrix(uint32_t lo, uint32_t hi, const UcxColorMatrix* colmat);
int32_t ucxStartAWB(uint32_t lo, uint32_t hi, int32_t maxSteps, ucxAwbCB pCB, void* pContext);
int32_t ucxGetScannerPositions(uint32_t lo, uint32_t hi, UcxScannerPositions* pSP);
int32_t ucxSetExposureTime(uint32_t lo, uint32_t hi, uint32_t us);
int32_t ucxIsLiveSupported(uint32_t lo, uint32_t hi, int32_t am);
int32_t ucxGetFirmwareVersionFromCamera2(uint32_t lo, uint32_t hi, VersionRecord* pVer, uint32_t* pFlags);
int32_t ucxCloseCamera(uint32_t lo, uint32_t hi);
int32_t ucxGetCameraTypeInfo(int32_t type, int32_t subtype, UcxCameraTypeSummary* pCTS);
}

namespace {

// Trace lines print the high word first, so this pair shows up as 0040A5FF00001234.
constexpr uint32_t kLo = 0x00001234, kHi = 0x0040A5FF;

// Sets the library's local trace sets for a test and empties them after.
class TraceScope {
public:
    // outBits selects the functions whose result line is traced, inBits those whose arguments are
    // dumped. A bit number is split into word and position: 33 becomes bit 1 of word 1. Numbers
    // are not checked against the size of the arrays.
    TraceScope(std::vector<int> outBits, std::vector<int> inBits) {
        UcxTraceRecord r{};
        r.size = 44;
        r.tag = UCX_TAG_100R;
        for (int b : outBits) r.traceOut[b / 32] |= 1u << (b % 32);
        for (int b : inBits) r.traceIn[b / 32] |= 1u << (b % 32);
        // Not an ASSERT, because that macro returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(ucxDispose(0, 0, &r, 0x52505254), UCX_OK);
    }
    // A record with no bits set replaces both sets. If the in bit of ucxDispose was on, this call
    // still leaves an argument dump, but no result line, since its out bit is gone by the time it
    // returns.
    ~TraceScope() {
        UcxTraceRecord r{};
        r.size = 44;
        r.tag = UCX_TAG_100R;
        ucxDispose(0, 0, &r, 0x52505254);
    }
};

// Keeps the newline at the end of a line, so that a missing one shows as a difference: "a\nb"
// gives "a\n" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        cur += c;
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The call that sets the trace bits reports its own result first (its out
// bit is set by then); the lines after it are compared one by one.
void CompareLines(const std::string& text, const std::vector<std::string>& expectedPieces, bool disposeTraced) {
    // With disposeTraced the result line of the call that set the bits is dropped, and the text
    // may run on past the expected lines. The call that empties the sets dumps the address of its
    // own local record, which a test cannot know in advance.
    std::vector<std::string> got = Lines(text);
    const bool prefixOnly = disposeTraced;
    if (disposeTraced) {
        // Needed before front() and erase(), which are undefined on an empty vector. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "ucxDispose(0000000000000000) : 0\n");
        got.erase(got.begin());
    }
    // Pieces are joined and split again because one piece may hold several lines:
    // "camGUID=...\n---\n" counts as two. The index in a failure message is therefore that of a
    // line, not of a piece.
    std::string joined;
    for (const std::string& piece : expectedPieces) joined += piece;
    const std::vector<std::string> expected = Lines(joined);
    // The size check has to be fatal in both branches, as the loop below reads got[i] for the
    // whole expected length.
    if (prefixOnly)
        ASSERT_GE(got.size(), expected.size()) << text;
    else
        ASSERT_EQ(got.size(), expected.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
}

// With no camera open, every camera-bound export answers "not open" (3),
// or 0 where the function's result is a value rather than a code; with no
// trace bit set, nothing reaches the debugger output.
TEST(UcxExports, AnswerWithoutOpenCameraAndTraceNothingWithEmptySets) {
    pfbase::DebugOutputCapture capture;
    // A value no call here should produce, so that a write to it would be noticed.
    uint32_t length = 77;
    UcxColorMatrix m{};
    UcxScannerPositions sp{};
    VersionRecord v{};
    uint32_t flags = 0;
    // The exports run while this table is being initialised, from top to bottom and inside the
    // capture; the loop after it only compares. The null arguments of ucxGrab and ucxStartAWB do
    // not change the answer 3.
    struct Case {
        const char* name;
        int32_t result;
        int32_t expected;
    } cases[] = {
        {"ucxIsOpen", ucxIsOpen(kLo, kHi), 0},
        {"ucxGetBlackRefLength", ucxGetBlackRefLength(kLo, kHi, &length), 0},
        {"ucxGetExposureTime", ucxGetExposureTime(kLo, kHi), 0},
        {"ucxMSecToTicks", ucxMSecToTicks(kLo, kHi, 10, 0, 0), 0},
        {"ucxSetExposureTime", ucxSetExposureTime(kLo, kHi, 100), 3},
        {"ucxLiveStatus", ucxLiveStatus(kLo, kHi), 0},
        {"ucxSetGain", ucxSetGain(kLo, kHi, 2.0), 3},
        {"ucxAbortAcquisition", ucxAbortAcquisition(kLo, kHi), 3},
        {"ucxSetColorMatrix", ucxSetColorMatrix(kLo, kHi, &m), 3},
        {"ucxStartAWB", ucxStartAWB(kLo, kHi, 5, nullptr, nullptr), 3},
        {"ucxGetScannerPositions", ucxGetScannerPositions(kLo, kHi, &sp), 3},
        {"ucxIsLiveSupported", ucxIsLiveSupported(kLo, kHi, 1), 3},
        {"ucxGetFirmwareVersionFromCamera2", ucxGetFirmwareVersionFromCamera2(kLo, kHi, &v, &flags), 3},
        {"ucxCloseCamera", ucxCloseCamera(kLo, kHi), 3},
        {"ucxGrab", ucxGrab(kLo, kHi, nullptr, nullptr), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_EQ(length, 77u);   // nothing written for a camera that is not open
    EXPECT_EQ(capture.text(), "");
}

TEST(UcxExports, GrabArgumentDumpAndResultLine) {
    // Fields are given distinct values where the dump's format matters: completionUser 0x1F must
    // appear as 31 and as 0000001F, and the tag in Version as hexadecimal 56303033. Fields left at
    // zero must still be printed.
    UcxAcquisParams pars{};
    pars.Version = UCX_TAG_300V;
    pars.Bytes = 120;
    pars.runas = 1;
    pars.mode = 7;
    pars.rcsensorBounds[2] = 640;
    pars.rcsensorBounds[3] = 480;
    pars.stdTicks = 250;
    pars.completionUser = 0x1F;
    pars.frequencyCode = 2;
    UcxImage img{};
    img.Version = UCX_TAG_300V;
    img.Bytes = 152;
    img.dimX = 640;
    img.dimY = 480;
    img.channels = UCX_CHANNELS_DIB;
    img.bitmask = 0x3FFF;
    // The last reserved entry the dump is expected to show; a loop that stopped one short would
    // lose it.
    img.reserved[10] = 9;

    pfbase::DebugOutputCapture capture;
    int32_t r;
    {
        // Bit 17 is ucxGrab in both sets. The bit of ucxDispose stays off, so the scope's own two
        // calls add no lines and the comparison can be exact.
        TraceScope scope({17}, {17});
        r = ucxGrab(kLo, kHi, &pars, &img);
    }
    EXPECT_EQ(r, UCX_ERR_NO_CAMERA);
    // The addresses are known only at run time, so these two lines are formatted here. %08lX pads
    // to eight digits but does not cut, so a longer address is printed in full.
    char parsLine[64], imgLine[64];
    std::snprintf(parsLine, sizeof parsLine, "pPars=%08lX\n", (unsigned long)(uintptr_t)&pars);
    std::snprintf(imgLine, sizeof imgLine, "pImg    = %08lX\n", (unsigned long)(uintptr_t)&img);
    std::vector<std::string> expected = {
        "ucxGrab(camGUID,pPars,pImg);\n",
        "camGUID=0040A5FF00001234\n---\n",
        parsLine,
        "Version=56303033\n",
        "Bytes=120\n",
        "runas=1\n",
        "mode=7\n",
        "rcsensorBounds=(0,0,640,480)\n",
        "buseblackref=0\n",
        "busewhiteref=0\n",
        "bwhitebalance=0\n",
        "correctColors=0\n",
        "ciCode=0\n",
        "ccdtransferCode=0\n",
        "notifymask=0\n",
        "stdTicks=250\n",
        "addTicks=0\n",
        "complProc=00000000\n",
        "completionUser=31 (0000001F)\n",
        "progressProc=00000000\n",
        "progressUser=0 (00000000)\n",
        "frequencyCode=2---\n",
        imgLine,
        "Version = 56303033\n",
        "Bytes=152\n",
        "dimX=640\n",
        "dimY=480\n",
        "pBw   = 00000000\n",
        "pRed  = 00000000\n",
        "pGreen= 00000000\n",
        "pBlue = 00000000\n",
        "stdTicks=0\n",
        "channels=541346114 (  DIB )\n",
        "bitmask=00003FFF\n",
        "addTicks=0\n",
        "channelBytes=0\n",
        "posX=0\n",
        "posY=0\n",
        "bytesperPixel=0\n",
        "orientation=0\n",
        "exposuretime=0\n",
        "colorMask=0\n",
        "timestamp=0\n",
    };
    for (int i = 0; i < 10; ++i) expected.push_back("reserved[" + std::to_string(i) + "]=0\n");
    expected.push_back("reserved[10]=9\n");
    expected.push_back("---\n");
    expected.push_back("--------------------------------\n");
    expected.push_back("ucxGrab(0040A5FF00001234) : 3\n");
    CompareLines(capture.text(), expected, false);
}

TEST(UcxExports, DisposeDumpShowsCodeCharactersAndDashes) {
    pfbase::DebugOutputCapture capture;
    int32_t count = 0;
    {
        // Bit 33 is ucxDispose itself, so the calls that set and empty the sets are traced too,
        // which is why the comparison below passes true.
        TraceScope scope({33}, {33});
        EXPECT_EQ(ucxDispose(1, 0, &count, 0x434E4354), UCX_OK);
        // The code's bytes are 43, 01, 4E and 7B. C and N are shown as they are, while the control
        // byte 01 and also the brace 7B become dashes, giving 'C-N-'.
        EXPECT_EQ(ucxDispose(1, 0, nullptr, 0x43014E7B), UCX_ERR_NO_CAMERA);
    }
    char pv[32];
    std::snprintf(pv, sizeof pv, "pV=%08lX\n", (unsigned long)(uintptr_t)&count);
    const std::vector<std::string> expected = {
        "ucxDispose(camGUID,pV,code);\n", "camGUID=0000000000000001\n---\n", pv,
        "code=434E4354  ('CNCT')\n", "--------------------------------\n", "ucxDispose(0000000000000001) : 0\n",
        "ucxDispose(camGUID,pV,code);\n", "camGUID=0000000000000001\n---\n", "pV=00000000\n",
        "code=43014E7B  ('C-N-')\n", "--------------------------------\n", "ucxDispose(0000000000000001) : 3\n",
        // the call that empties the sets is still traced in: its bit is set
        "ucxDispose(camGUID,pV,code);\n",
    };
    CompareLines(capture.text(), expected, true);
    // Agrees with the name list in the next test, where index 27 is accepted and 28 refused.
    EXPECT_EQ(count, 28);
}

// Passed to ucxDispose as an untyped pointer, so the compiler cannot check the layout: order and
// sizes must stay as the library reads them. The index goes in; type, subtype and name come back.
struct NameRef {
    int32_t index;
    int32_t type;
    int32_t subtype;
    char name[32];
};
// Serves both directions: FIXN turns an index into a name, FNIX a name into an index, with -1 for
// a name it does not find.
struct TraceNameRef {
    int32_t index;
    char name[128];
};

// Null is answered with 31 by CNCT, CNRF, FIXN, GRPT and RPRT, but with 8 by FXVI and SRPT. Codes
// passed on to the camera give 3, because the id used in the table has none open.
TEST(UcxExports, DisposeCodes) {
    NameRef ref{};
    TraceNameRef tn{};
    UcxTraceRecord rec{};
    char titleBlock[4 + 128] = {};
    uint8_t fixed[52];
    double matrix[9];
    struct Case {
        const char* what;
        void* pV;
        uint32_t code;
        int32_t expected;
        // Runs just before its row's call, not when the table is built, because several rows share
        // ref and tn and would overwrite each other's input.
        void (*prepare)(void*);
    } cases[] = {
        {"CNCT null", nullptr, 0x434E4354, 31, nullptr},
        {"CNRF 27", &ref, 0x434E5246, 0, [](void* p) { static_cast<NameRef*>(p)->index = 27; }},
        {"CNRF 28", &ref, 0x434E5246, 31, [](void* p) { static_cast<NameRef*>(p)->index = 28; }},
        {"CNRF null", nullptr, 0x434E5246, 31, nullptr},
        {"FIXN 128", &tn, 0x4649584E, 31, [](void* p) { static_cast<TraceNameRef*>(p)->index = 128; }},
        {"FIXN null", nullptr, 0x4649584E, 31, nullptr},
        {"FNIX UCXINIT", &tn, 0x464E4958, 0, [](void* p) { std::strcpy(static_cast<TraceNameRef*>(p)->name, "UCXINIT"); }},
        {"FNIX none", &tn, 0x464E4958, 31, [](void* p) { std::strcpy(static_cast<TraceNameRef*>(p)->name, "ucxNothing"); }},
        {"FXVI null", nullptr, 0x46585649, 8, nullptr},
        {"FXVI", fixed, 0x46585649, 0, nullptr},
        {"GRPT", &rec, 0x47525054, 0, nullptr},
        {"GRPT null", nullptr, 0x47525054, 31, nullptr},
        {"GRTL", titleBlock, 0x4752544C, 0, nullptr},
        {"RPRT null", nullptr, 0x52505254, 31, nullptr},
        {"SRPT null", nullptr, 0x53525054, 8, nullptr},
        {"TUSB goes to the camera", nullptr, 0x54555342, 3, nullptr},
        {"CJOP needs an open camera", &ref, 0x434A4F50, 3, nullptr},
        {"AGCM of a camera of no known type", matrix, 0x4147434D, 3, nullptr},
        {"unknown goes to the camera", &ref, 0x58585858, 3, nullptr},
    };
    for (const Case& c : cases) {
        if (c.prepare) c.prepare(c.pV);
        EXPECT_EQ(ucxDispose(0x10, 0, c.pV, c.code), c.expected) << c.what;
    }
    // Depends on the order of the rows: no row after "FNIX none" may touch tn.
    EXPECT_EQ(tn.index, -1);   // the last FNIX found nothing
    // Clears the -1, so that the index 3 checked below can only come from the new search.
    tn = {};
    std::strcpy(tn.name, "ucxInit");
    std::memset(tn.name, 0, sizeof tn.name);
    std::strcpy(tn.name, "UCXINIT");
    ASSERT_EQ(ucxDispose(0, 0, &tn, 0x464E4958), 0);
    EXPECT_EQ(tn.index, 3);
    tn.index = 125;
    ASSERT_EQ(ucxDispose(0, 0, &tn, 0x4649584E), 0);
    EXPECT_STREQ(tn.name, "ucxAwbTestOutput");
    ref.index = 24;
    ASSERT_EQ(ucxDispose(0, 0, &ref, 0x434E5246), 0);
    EXPECT_EQ(ref.type, 2);
    EXPECT_EQ(ref.subtype, 4);
    EXPECT_STREQ(ref.name, "VXC400");
    // Filled by the GRTL row of the table; the text starts after the first four bytes of the
    // block.
    EXPECT_STREQ(titleBlock + 4, "UcxLogMan");
    // rec started as zeros, so the tag was written by the GRPT row.
    EXPECT_EQ(rec.tag, UCX_TAG_100R);
    // The brand's camera is typed without being open: its default matrix.
    std::fill(matrix, matrix + 9, 5.0);
    // This id is classed as type 19 from its numbers alone. The fill with 5.0 shows that the 1.0
    // and 0.0 were really written.
    ASSERT_EQ(ucxDispose(0x00010000, 0x72B4D300, matrix, 0x4147434D), 0);
    EXPECT_EQ(matrix[0], 1.0);
    EXPECT_EQ(matrix[1], 0.0);
    EXPECT_EQ(ucxDispose(0x00010000, 0x72B4D300, nullptr, 0x4147434D), 3);
}

// The search resumes one character after a hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The caller's record is dumped before the call: mode records with their
// enumerator names (at most the 26 a summary holds), the feature flags.
TEST(UcxExports, TypeSummaryArgumentDump) {
    UcxCameraTypeSummary s{};
    s.type = 3;
    // More than the 26 records the array holds. As all of them get id 9, exactly 26 matching lines
    // show that the dump stops at the array's end and not at this count.
    s.CountOfAMs = 30;
    s.ColorMask = ucxMaskRGGB;
    for (auto& m : s.AcqProps) m.AcqModeId = 9;
    s.AcqProps[0].FixRes.active = 1;
    s.AcqProps[0].FixRes.width = 64;
    s.AcqProps[0].AcqOptions.Version[0] = 'o';
    s.AcqProps[0].AcqOptions.Version[1] = '1';
    s.AcqProps[0].AcqOptions.mCount = 2;
    s.AcqProps[0].AcqOptions.colMatrix[0] = 4;
    s.AcqProps[0].AcqOptions.colMatrix[1] = 5;
    // Here the two entries counted by mCount are dumped as numbers and the one after them as a
    // character.
    s.AcqProps[0].AcqOptions.colMatrix[2] = '#';
    s.SupportedFeatures[28] = 1;
    pfbase::DebugOutputCapture capture;
    {
        // Only the argument dump is switched on. The result of the call is of no interest, since
        // the record is printed before the call can change it.
        TraceScope scope({}, {12});
        ucxGetCameraTypeInfo(3, 0, &s);
    }
    const std::string text = capture.text();
    EXPECT_EQ(Count(text, "AcqModeId=9 (ucxn26_4Shot_bw)\n"), 26u);
    EXPECT_EQ(Count(text, "width=64\n"), 1u);
    EXPECT_NE(text.find("ColorMask=2 (ucxMaskRGGB)\n"), std::string::npos);
    EXPECT_NE(text.find("AcqOptions: Version=o1\n"), std::string::npos);
    EXPECT_NE(text.find("mCount=2\ncolMatrix[0]=4\ncolMatrix[1]=5\ncolMatrix[2]=#\n"), std::string::npos);
    EXPECT_NE(text.find("SupportedFeatures[ucxFeatScanSharpFilter]: YES\n"), std::string::npos);
    EXPECT_NE(text.find("SupportedFeatures[ucxFeatColorInterpolation]: NO\n"), std::string::npos);
}

TEST(WriteAwbImage, HeaderAndPlaneOrder) {
    // The process id keeps test runs that share a working directory from using the same file.
    const std::string path = "awbimg-" + std::to_string(getpid()) + ".bia";
    // The digits say where a sample belongs: 0x3321 is plane 3 (blue), row 2, column 1, so a
    // misplaced sample names its origin.
    const uint16_t red[4] = {0x1111, 0x1112, 0x1121, 0x1122};
    const uint16_t green[4] = {0x2211, 0x2212, 0x2221, 0x2222};
    const uint16_t blue[4] = {0x3311, 0x3312, 0x3321, 0x3322};
    ASSERT_EQ(ucx::WriteAwbImage(path.c_str(), red, green, blue, 2, 2, 2, 0x00054321, 2, 0x3FFF), 0);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Larger than the 56 bytes expected (32 of header, 24 of samples), so that a file that is too
    // long fails the size check as well.
    uint8_t bytes[128];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    // Removed before the checks, so a failed one leaves no file behind.
    std::remove(path.c_str());
    ASSERT_EQ(n, 32u + 3 * 2 * 2 * 2);
    // Builds words low byte first whatever the host's byte order.
    auto word = [&](size_t i) { return uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    // 32-bit values take two words, the low one first: 0x00054321 is stored as 0x4321 and 0x0005.
    const uint16_t header[16] = {2, 2, 6, 1, 0, 0, 0, 0, 0, 0, 0x4321, 0x0005, 2, 0, 0x3FFF, 0};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(word(i), header[i]) << "header word " << i;
    // Planes are interleaved by row, in the order blue, green, red: the three first rows come
    // before any second row.
    const uint16_t body[12] = {0x3311, 0x3312, 0x2211, 0x2212, 0x1111, 0x1112,
                               0x3321, 0x3322, 0x2221, 0x2222, 0x1121, 0x1122};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(word(16 + i), body[i]) << "sample " << i;
    // An empty path and a path that cannot be created are told apart, by 1 and 2.
    EXPECT_EQ(ucx::WriteAwbImage("", red, green, blue, 2, 2, 2, 0, 0, 0), 1);
    EXPECT_EQ(ucx::WriteAwbImage("/nonexistent-folder/x.bia", red, green, blue, 2, 2, 2, 0, 0, 0), 2);
}

} // namespace
