// The engine's log: one line before and one after every triplet at bit 8,
// the names it writes, and the level-1 line of an exception it caught.
#include "TwainSourceFixture.h"

#include "ModuleLog.h"

#include "classlib/Exception.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

using enginetest::Send;
using enginetest::TestSource;
using enginetest::TripletData;

// Turns each write entry into "level|text", for example "8|Start: ...", so comparing one list
// checks the level, the text and the order of the lines together.
std::vector<std::string> Lines(const tracex::Capture& capture) {
    std::vector<std::string> lines;
    for (const tracex::Entry& e : kbtest::Writes(capture)) lines.push_back(std::to_string(e.level) + "|" + e.text);
    return lines;
}

TEST(TwainEngineLog, EveryTripletGetsAStartAndAnEndLine) {
    kbtest::LogMaskScope mask("8");
    TestSource source;
    source.SetState(4);
    // This is the only capability the source has, so the MSG_GET for it is logged as found and the
    // later one for ICAP_XFERMECH as not found, with TWCC_CAPUNSUPPORTED.
    source.AddCap(ICAP_PIXELTYPE)->answer = TWRC_SUCCESS;
    tracex::Capture capture;

    TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, nullptr};
    Send(source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    TW_CAPABILITY found{ICAP_PIXELTYPE, 0, nullptr};
    Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &found);
    TW_CAPABILITY missing{ICAP_XFERMECH, 0, nullptr};
    Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &missing);
    TripletData data;
    // Neither the group 8 nor the argument type 11 has a name here. The message is then written as
    // a number too, unknown:4, although MSG_GETFIRST is a known constant.
    Send(source, 8, 11, MSG_GETFIRST, data.get());
    Send(source, DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, MSG_GET, data.get());

    // Five triplets give ten lines. A start line ends in a space when there is no capability to
    // name, and only the end lines carry a line break, so both must be kept when the texts change.
    const std::vector<std::string> expected = {
        "8|Start: DG_CONTROL/DAT_USERINTERFACE/MSG_ENABLEDS ",
        "8|End  : DG_CONTROL/DAT_USERINTERFACE/MSG_ENABLEDS  ReturnCode=TWRC_SUCCESS, CheckCode=TWCC_SUCCESS\n",
        "8|Start: DG_CONTROL/DAT_CAPABILITY/MSG_GET \"ICAP_PIXELTYPE\" found.",
        "8|End  : DG_CONTROL/DAT_CAPABILITY/MSG_GET  ReturnCode=TWRC_SUCCESS, CheckCode=TWCC_SUCCESS\n",
        "8|Start: DG_CONTROL/DAT_CAPABILITY/MSG_GET \"ICAP_XFERMECH\" not found!",
        "8|End  : DG_CONTROL/DAT_CAPABILITY/MSG_GET  ReturnCode=TWRC_FAILURE, CheckCode=TWCC_CAPUNSUPPORTED\n",
        "8|Start: unknown:8/unknown:11/unknown:4 ",
        "8|End  : unknown:8/unknown:11/unknown:4  ReturnCode=TWRC_FAILURE, CheckCode=TWCC_BADPROTOCOL\n",
        "8|Start: DG_IMAGE/DAT_LIVEIMAGENATIVEXFER/MSG_GET ",
        "8|End  : DG_IMAGE/DAT_LIVEIMAGENATIVEXFER/MSG_GET  ReturnCode=TWRC_FAILURE, CheckCode=TWCC_BADPROTOCOL\n",
    };
    EXPECT_EQ(Lines(capture), expected);
    // The entries must carry the engine's source file as their origin, not that of this test.
    for (const tracex::Entry& e : kbtest::Writes(capture)) {
        EXPECT_NE(e.file.find("TwainSourceDD.cpp"), std::string::npos) << e.file;
    }
}

// Codes without a name: return codes above 9, condition codes 7 and 8.
struct OddCodes : TestSource {
    TW_UINT16 rc = TWRC_FAILURE;
    TW_UINT16 cc = 0;
    // Takes the place of the engine's own handling, so the return and condition codes chosen by
    // the test reach the end line unchanged.
    TW_UINT16 PreDispatch(TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) override {
        m_ConditionCode = cc;
        return rc;
    }
};

TEST(TwainEngineLog, CodesWithoutANameAreWrittenAsUnknown) {
    kbtest::LogMaskScope mask("8");
    tracex::Capture capture;
    OddCodes source;
    TripletData data;
    // The condition code is still 0 here, which is why this line shows TWCC_SUCCESS beside the
    // unknown return code.
    source.rc = 10;
    Send(source, DG_CONTROL, DAT_XFERGROUP, MSG_GET, data.get());
    source.rc = TWRC_FAILURE;
    source.cc = 7;
    Send(source, DG_CONTROL, DAT_XFERGROUP, MSG_GET, data.get());
    source.cc = 8;
    Send(source, DG_CONTROL, DAT_XFERGROUP, MSG_GET, data.get());
    const std::vector<std::string> lines = Lines(capture);
    // Three triplets write a start and an end line each, so the end lines sit at the odd positions
    // 1, 3 and 5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "8|End  : DG_CONTROL/DAT_XFERGROUP/MSG_GET  ReturnCode=unknown:10, CheckCode=TWCC_SUCCESS\n");
    EXPECT_EQ(lines[3], "8|End  : DG_CONTROL/DAT_XFERGROUP/MSG_GET  ReturnCode=TWRC_FAILURE, CheckCode=unknown:7\n");
    EXPECT_EQ(lines[5], "8|End  : DG_CONTROL/DAT_XFERGROUP/MSG_GET  ReturnCode=TWRC_FAILURE, CheckCode=unknown:8\n");
}

TEST(TwainEngineLog, EventProcessingWritesNothing) {
    // 15 is 8 + 4 + 2 + 1, so the levels 1 and 8 used elsewhere in these tests are both switched
    // on and the silence cannot come from the mask.
    kbtest::LogMaskScope mask("15");
    tracex::Capture capture;
    TestSource source;
    source.SetState(5);
    TW_EVENT event{nullptr, MSG_NULL};
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    source.SetState(4);
    // In state 4 the event is refused with a failure, and even that leaves no line.
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_FAILURE);
    EXPECT_TRUE(Lines(capture).empty());
}

TEST(TwainEngineLog, MaskZeroWritesNothing) {
    kbtest::LogMaskScope mask("0");
    tracex::Capture capture;
    TestSource source;
    TripletData data;
    Send(source, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, data.get());
    Send(source, DG_CONTROL, DAT_STATUS, MSG_GET, data.get());
    source.CloseDSReq();
    // An exception would normally write a level-1 line, so this covers the error path as well as
    // the ordinary start and end lines.
    source.inOpenDS = [] { throw 1; };
    // The first MSG_OPENDS succeeded without a throw. Opening belongs to state 3 in TWAIN, so the
    // state is set back for the second one to reach OpenDS again.
    source.SetState(3);
    Send(source, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, data.get());
    EXPECT_TRUE(kbtest::Writes(capture).empty());
}

// An error of the class library with a text of its own.
class CameraGone : public CException {
public:
    // The text supplied here is what the log line of the first row below ends with, after the " -
    // ".
    bool GetErrorMessage(char* text, uint32_t maxChars, uint32_t* = nullptr) const override {
        return CopyErrorMessage("Camera gone", text, maxChars);
    }
};

struct ThrowCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*thrower)();
    const char* line;
};

// The class library's error is thrown as a pointer to its base class and logged with its own text.
// The other two rows expect one and the same line, so the log does not tell a std::bad_alloc from
// a thrown int.
const ThrowCase kThrows[] = {
    {"class library error", [] { throw static_cast<CException*>(new CameraGone()); },
     "1|CException caught in CTWAINSource::=2:\n - Camera gone"},
    {"memory", [] { throw std::bad_alloc(); }, "1|System exception caught in CTWAINSource::DispatchTriplet2"},
    {"int", [] { throw 7; }, "1|System exception caught in CTWAINSource::DispatchTriplet2"},
};

TEST(TwainEngineLog, AnExceptionInAnOperationIsAnOperationError) {
    // 9 is 8 + 1: the triplet lines and the exception line are both needed to check their order.
    kbtest::LogMaskScope mask("9");
    for (const ThrowCase& c : kThrows) {
        SCOPED_TRACE(c.name);
        // Capture and source are new for each row, so no lines, state or condition code carry over
        // from the throw before.
        tracex::Capture capture;
        TestSource source;
        source.inOpenDS = c.thrower;
        TripletData data;
        EXPECT_EQ(Send(source, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, data.get()), TWRC_FAILURE);
        EXPECT_EQ(source.GetConditionCode(), TWCC_OPERATIONERROR);
        // An open that throws must leave the source in the state it started from, so that the
        // application can try again.
        EXPECT_EQ(source.GetState(), 3);
        // The exception line falls between start and end: the throw does not cut the triplet
        // short, and its end line still reports the failure.
        const std::vector<std::string> expected = {
            "8|Start: DG_CONTROL/DAT_IDENTITY/MSG_OPENDS ",
            c.line,
            "8|End  : DG_CONTROL/DAT_IDENTITY/MSG_OPENDS  ReturnCode=TWRC_FAILURE, CheckCode=TWCC_OPERATIONERROR\n",
        };
        EXPECT_EQ(Lines(capture), expected);
    }
}

struct ThrowingEvents : TestSource {
    // Throws from the event handler itself, which the triplet reaches only with the source in a
    // state that accepts events, hence state 5 in the test below.
    TW_UINT16 ProcessEvent(TW_EVENT*) override { throw 1; }
};

TEST(TwainEngineLog, EventProcessingThatThrowsIsLoggedAtItsEnd) {
    kbtest::LogMaskScope mask("9");
    tracex::Capture capture;
    ThrowingEvents source;
    source.SetState(5);
    TW_EVENT event{nullptr, MSG_NULL};
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_OPERATIONERROR);
    // There is no start line, as events are normally not logged at all. The exception brings out
    // its own line and then an end line, so the failure can be matched to its triplet.
    const std::vector<std::string> expected = {
        "1|System exception caught in CTWAINSource::DispatchTriplet2",
        "8|End  : DG_CONTROL/DAT_EVENT/MSG_PROCESSEVENT  ReturnCode=TWRC_FAILURE, CheckCode=TWCC_OPERATIONERROR\n",
    };
    EXPECT_EQ(Lines(capture), expected);
}

TEST(TwainEngineLog, CapabilitiesAreNamedByTheirConstant) {
    EXPECT_EQ(CapabilityName(ICAP_PIXELTYPE), "ICAP_PIXELTYPE");
    EXPECT_EQ(CapabilityName(CAP_XFERCOUNT), "CAP_XFERCOUNT");
    EXPECT_EQ(CapabilityName(ICAP_LIVE_FORMAT_FF_ID), "ICAP_LIVE_FORMAT_FF_ID");
    EXPECT_EQ(CapabilityName(ACAP_XFERMECH), "ACAP_XFERMECH");
    // An id without a constant is written in decimal and then in hexadecimal: 0x8005 is 32773.
    EXPECT_EQ(CapabilityName(0x8005), "Unknown Capability 32773 (8005)");
    // This source has no capabilities, so the lookup fails and the text ends in "not found!". Name
    // and lookup are independent: ICAP_XFERMECH above had a name and was not found either.
    TestSource source;
    TW_CAPABILITY unknown{0x8005, 0, nullptr};
    EXPECT_EQ(source.Text(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &unknown),
              "DG_CONTROL/DAT_CAPABILITY/MSG_QUERYSUPPORT \"Unknown Capability 32773 (8005)\" not found!");
}

} // namespace
