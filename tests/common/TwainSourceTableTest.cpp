// The engine's triplet table: for each triplet, the states it runs in, the
// condition code outside them and the state it leads to; the walks down
// inside MSG_DISABLEDS and MSG_CLOSEDS; the status query.
#include "TwainSourceFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::Send;
using enginetest::TestSource;
using enginetest::TripletData;

constexpr TW_UINT32 CTL = DG_CONTROL;
constexpr TW_UINT32 IMG = DG_IMAGE;
constexpr TW_UINT32 AUD = DG_AUDIO;
constexpr TW_UINT16 OK = TWRC_SUCCESS;
constexpr TW_UINT16 FAIL = TWRC_FAILURE;
constexpr TW_UINT16 SEQ = TWCC_SEQERROR;
constexpr TW_UINT16 PROTO = TWCC_BADPROTOCOL;
constexpr TW_UINT16 OPERR = TWCC_OPERATIONERROR;

struct TableRow {
    int state;
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    TW_UINT16 rc;
    TW_UINT16 cc;
    int after;
};

// Zero-filled data: capability id 0 (unknown), ShowUI FALSE. The device
// source's own operations succeed; the engine's defaults fail with
// TWCC_BADPROTOCOL; no capability exists, so the current transfer
// mechanism is native; no image is queued and no transfer happened yet.
const TableRow kTable[] = {
    // DAT_CAPABILITY: the gets in any state, reset and set in state 4.
    {3, CTL, DAT_CAPABILITY, MSG_GET, FAIL, TWCC_CAPUNSUPPORTED, 3},
    {7, CTL, DAT_CAPABILITY, MSG_GETCURRENT, FAIL, TWCC_CAPUNSUPPORTED, 7},
    {5, CTL, DAT_CAPABILITY, MSG_GETDEFAULT, FAIL, TWCC_CAPUNSUPPORTED, 5},
    {3, CTL, DAT_CAPABILITY, MSG_QUERYSUPPORT, OK, 0, 3},
    {4, CTL, DAT_CAPABILITY, MSG_RESET, FAIL, TWCC_CAPUNSUPPORTED, 4},
    {5, CTL, DAT_CAPABILITY, MSG_RESET, FAIL, SEQ, 5},
    {4, CTL, DAT_CAPABILITY, MSG_SET, FAIL, TWCC_CAPUNSUPPORTED, 4},
    {6, CTL, DAT_CAPABILITY, MSG_SET, FAIL, SEQ, 6},
    {3, CTL, DAT_CAPABILITY, MSG_SET, FAIL, SEQ, 3},
    // Event processing in 5 to 7, without a user interface not the source's.
    {5, CTL, DAT_EVENT, MSG_PROCESSEVENT, TWRC_NOTDSEVENT, 0, 5},
    {7, CTL, DAT_EVENT, MSG_PROCESSEVENT, TWRC_NOTDSEVENT, 0, 7},
    {4, CTL, DAT_EVENT, MSG_PROCESSEVENT, FAIL, SEQ, 4},
    {3, CTL, DAT_STATUS, MSG_GET, OK, 0, 3},
    {4, CTL, DAT_XFERGROUP, MSG_GET, OK, 0, 4},
    {6, CTL, DAT_XFERGROUP, MSG_GET, OK, 0, 6},
    {7, CTL, DAT_XFERGROUP, MSG_GET, FAIL, SEQ, 7},
    {3, CTL, DAT_XFERGROUP, MSG_GET, FAIL, SEQ, 3},
    {5, CTL, DAT_CUSTOMDSDATA, MSG_GET, FAIL, PROTO, 5},
    {6, CTL, DAT_CUSTOMDSDATA, MSG_GET, FAIL, SEQ, 6},
    {4, CTL, DAT_CUSTOMDSDATA, MSG_SET, FAIL, PROTO, 4},
    {5, CTL, DAT_CUSTOMDSDATA, MSG_SET, FAIL, SEQ, 5},
    {7, CTL, DAT_DEVICEEVENT, MSG_GET, FAIL, PROTO, 7},
    {3, CTL, DAT_DEVICEEVENT, MSG_GET, FAIL, SEQ, 3},
    // The file system: changes in 4, listing in 4 to 6, information in 4 to 7.
    {4, CTL, DAT_FILESYSTEM, MSG_CHANGEDIRECTORY, FAIL, PROTO, 4},
    {5, CTL, DAT_FILESYSTEM, MSG_CREATEDIRECTORY, FAIL, SEQ, 5},
    {4, CTL, DAT_FILESYSTEM, MSG_DELETE, FAIL, PROTO, 4},
    {6, CTL, DAT_FILESYSTEM, MSG_FORMATMEDIA, FAIL, SEQ, 6},
    {4, CTL, DAT_FILESYSTEM, MSG_RENAME, FAIL, PROTO, 4},
    {6, CTL, DAT_FILESYSTEM, MSG_GETCLOSE, FAIL, PROTO, 6},
    {7, CTL, DAT_FILESYSTEM, MSG_GETFIRSTFILE, FAIL, SEQ, 7},
    {5, CTL, DAT_FILESYSTEM, MSG_GETNEXTFILE, FAIL, PROTO, 5},
    {7, CTL, DAT_FILESYSTEM, MSG_GETINFO, FAIL, PROTO, 7},
    {3, CTL, DAT_FILESYSTEM, MSG_GETINFO, FAIL, SEQ, 3},
    {4, CTL, DAT_FILESYSTEM, 0x0402 /* copy: never dispatched */, FAIL, PROTO, 4},
    {7, CTL, DAT_PASSTHRU, MSG_PASSTHRU, FAIL, PROTO, 7},
    {3, CTL, DAT_PASSTHRU, MSG_PASSTHRU, FAIL, SEQ, 3},
    // Pending transfers of an empty queue. Before any transfer the counts
    // leave the state; the reset is served in state 6 all the same.
    {4, CTL, DAT_PENDINGXFERS, MSG_GET, OK, 0, 4},
    {3, CTL, DAT_PENDINGXFERS, MSG_GET, FAIL, SEQ, 3},
    {7, CTL, DAT_PENDINGXFERS, MSG_ENDXFER, OK, 0, 7},
    {5, CTL, DAT_PENDINGXFERS, MSG_ENDXFER, FAIL, SEQ, 5},
    {6, CTL, DAT_PENDINGXFERS, MSG_RESET, OK, 0, 5},
    {7, CTL, DAT_PENDINGXFERS, MSG_RESET, FAIL, SEQ, 7},
    {6, CTL, DAT_SETUPFILEXFER, MSG_GET, FAIL, PROTO, 6},
    {5, CTL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, FAIL, PROTO, 5},
    {7, CTL, DAT_SETUPFILEXFER, MSG_SET, FAIL, SEQ, 7},
    {4, CTL, DAT_SETUPFILEXFER, MSG_RESET, FAIL, PROTO, 4},
    {5, CTL, DAT_SETUPFILEXFER, MSG_RESET, FAIL, SEQ, 5},
    {4, CTL, DAT_SETUPMEMXFER, MSG_GET, OK, 0, 4},
    {7, CTL, DAT_SETUPMEMXFER, MSG_GET, FAIL, SEQ, 7},
    // The user interface. Enabling an enabled source drops it to open;
    // a closed one and one with images announced keep their state.
    {4, CTL, DAT_USERINTERFACE, MSG_ENABLEDS, OK, 0, 5},
    {5, CTL, DAT_USERINTERFACE, MSG_ENABLEDS, FAIL, SEQ, 4},
    {6, CTL, DAT_USERINTERFACE, MSG_ENABLEDS, FAIL, SEQ, 6},
    {3, CTL, DAT_USERINTERFACE, MSG_ENABLEDS, FAIL, SEQ, 3},
    {4, CTL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, FAIL, PROTO, 4},
    {5, CTL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, FAIL, SEQ, 5},
    {5, CTL, DAT_USERINTERFACE, MSG_DISABLEDS, OK, 0, 4},
    {4, CTL, DAT_USERINTERFACE, MSG_DISABLEDS, FAIL, SEQ, 4},
    // From 6 and 7 the pending transfers are reset first; the reset runs
    // in state 6 only, so from 7 the walk stops.
    {6, CTL, DAT_USERINTERFACE, MSG_DISABLEDS, OK, 0, 4},
    {7, CTL, DAT_USERINTERFACE, MSG_DISABLEDS, FAIL, SEQ, 7},
    {3, CTL, DAT_IDENTITY, MSG_OPENDS, OK, 0, 4},
    {4, CTL, DAT_IDENTITY, MSG_OPENDS, FAIL, OPERR, 4},
    {4, CTL, DAT_IDENTITY, MSG_CLOSEDS, OK, 0, 3},
    {5, CTL, DAT_IDENTITY, MSG_CLOSEDS, OK, 0, 3},
    {6, CTL, DAT_IDENTITY, MSG_CLOSEDS, OK, 0, 3},
    {7, CTL, DAT_IDENTITY, MSG_CLOSEDS, FAIL, OPERR, 7},
    {3, CTL, DAT_IDENTITY, MSG_CLOSEDS, FAIL, OPERR, 3},
    {6, CTL, DAT_IDENTITY, MSG_GET, OK, 0, 6},
    {3, CTL, DAT_IDENTITY, MSG_GET, OK, 0, 3},
    // DG_IMAGE
    {6, IMG, DAT_CIECOLOR, MSG_GET, FAIL, PROTO, 6},
    {7, IMG, DAT_CIECOLOR, MSG_GET, FAIL, SEQ, 7},
    {7, IMG, DAT_EXTIMAGEINFO, MSG_GET, FAIL, PROTO, 7},
    {6, IMG, DAT_EXTIMAGEINFO, MSG_GET, FAIL, SEQ, 6},
    {4, IMG, DAT_GRAYRESPONSE, MSG_RESET, FAIL, PROTO, 4},
    {5, IMG, DAT_GRAYRESPONSE, MSG_SET, FAIL, SEQ, 5},
    {4, IMG, DAT_RGBRESPONSE, MSG_SET, FAIL, PROTO, 4},
    {6, IMG, DAT_RGBRESPONSE, MSG_RESET, FAIL, SEQ, 6},
    {6, IMG, DAT_IMAGEFILEXFER, MSG_GET, FAIL, OPERR, 6},   // the mechanism is native
    {5, IMG, DAT_IMAGEFILEXFER, MSG_GET, FAIL, SEQ, 5},
    // An empty queue: no information, and nothing to hand over.
    {6, IMG, DAT_IMAGEINFO, MSG_GET, OK, 0, 6},
    {7, IMG, DAT_IMAGEINFO, MSG_GET, OK, 0, 7},
    {5, IMG, DAT_IMAGEINFO, MSG_GET, FAIL, SEQ, 5},
    // Without a camera the image is 0 by 0 pixels: no layout.
    {4, IMG, DAT_IMAGELAYOUT, MSG_GET, FAIL, OPERR, 4},
    {6, IMG, DAT_IMAGELAYOUT, MSG_GETDEFAULT, FAIL, OPERR, 6},
    {7, IMG, DAT_IMAGELAYOUT, MSG_GET, FAIL, SEQ, 7},
    {4, IMG, DAT_IMAGELAYOUT, MSG_RESET, FAIL, OPERR, 4},
    {5, IMG, DAT_IMAGELAYOUT, MSG_SET, FAIL, SEQ, 5},
    {6, IMG, DAT_IMAGEMEMXFER, MSG_GET, FAIL, OPERR, 6},   // the mechanism is native
    {5, IMG, DAT_IMAGEMEMXFER, MSG_GET, FAIL, SEQ, 5},
    {6, IMG, DAT_IMAGENATIVEXFER, MSG_GET, FAIL, OPERR, 6},
    {7, IMG, DAT_IMAGENATIVEXFER, MSG_GET, FAIL, SEQ, 7},
    {4, IMG, DAT_JPEGCOMPRESSION, MSG_GET, FAIL, PROTO, 4},
    {6, IMG, DAT_JPEGCOMPRESSION, MSG_GETDEFAULT, FAIL, PROTO, 6},
    {4, IMG, DAT_JPEGCOMPRESSION, MSG_SET, FAIL, PROTO, 4},
    {6, IMG, DAT_JPEGCOMPRESSION, MSG_RESET, FAIL, SEQ, 6},
    // The palette is answered only for palette images.
    {4, IMG, DAT_PALETTE8, MSG_GET, FAIL, SEQ, 4},
    {5, IMG, DAT_PALETTE8, MSG_GETDEFAULT, FAIL, PROTO, 5},
    {7, IMG, DAT_PALETTE8, MSG_GETDEFAULT, FAIL, SEQ, 7},
    {4, IMG, DAT_PALETTE8, MSG_RESET, FAIL, PROTO, 4},
    {5, IMG, DAT_PALETTE8, MSG_SET, FAIL, SEQ, 5},
    // DG_AUDIO
    {6, AUD, DAT_AUDIOFILEXFER, MSG_GET, FAIL, PROTO, 6},
    {7, AUD, DAT_AUDIOFILEXFER, MSG_GET, FAIL, SEQ, 7},
    {7, AUD, DAT_AUDIOINFO, MSG_GET, FAIL, PROTO, 7},
    {5, AUD, DAT_AUDIOINFO, MSG_GET, FAIL, SEQ, 5},
    {6, AUD, DAT_AUDIONATIVEXFER, MSG_GET, FAIL, PROTO, 6},
    {4, AUD, DAT_AUDIONATIVEXFER, MSG_GET, FAIL, SEQ, 4},
    // No row: argument type 11, a control type under another group.
    {4, CTL, 11, MSG_GET, FAIL, PROTO, 4},
    {4, IMG, DAT_CAPABILITY, MSG_GET, FAIL, PROTO, 4},
    {4, CTL, DAT_IDENTITY, MSG_GETFIRST, FAIL, PROTO, 4},
};

std::string Describe(const TableRow& r) {
    return "state " + std::to_string(r.state) + ", DG " + std::to_string(r.dg) + ", DAT " +
           std::to_string(r.dat) + ", MSG " + std::to_string(r.msg);
}

TEST(TwainEngineTable, EveryTripletRunsInItsStatesAndFailsOutsideWithItsCode) {
    for (const TableRow& r : kTable) {
        SCOPED_TRACE(Describe(r));
        TestSource source;
        source.SetState(r.state);
        TripletData data;
        EXPECT_EQ(Send(source, r.dg, r.dat, r.msg, data.get()), r.rc);
        EXPECT_EQ(source.GetConditionCode(), r.cc);
        EXPECT_EQ(source.GetState(), r.after);
    }
}

// Operations that succeed move the state as the table says; a transfer
// that answers TWRC_XFERDONE leaves it.
struct MoveRow {
    int state;
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    int mechanism;        // current ICAP_XFERMECH, -1 for none
    TW_UINT16 answer;     // of the operation
    int after;
};

const MoveRow kMoves[] = {
    {4, CTL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, -1, OK, 5},
    {6, IMG, DAT_IMAGEFILEXFER, MSG_GET, TWSX_FILE, OK, 7},
    {6, IMG, DAT_IMAGEMEMXFER, MSG_GET, TWSX_MEMORY, OK, 7},
    {7, IMG, DAT_IMAGEMEMXFER, MSG_GET, TWSX_MEMORY, TWRC_XFERDONE, 7},
    {6, IMG, DAT_IMAGEMEMXFER, MSG_GET, TWSX_MEMORY, TWRC_XFERDONE, 6},
    {6, IMG, DAT_IMAGENATIVEXFER, MSG_GET, TWSX_NATIVE, TWRC_XFERDONE, 6},
    {6, IMG, DAT_IMAGENATIVEXFER, MSG_GET, TWSX_NATIVE, OK, 7},
    {6, AUD, DAT_AUDIOFILEXFER, MSG_GET, -1, OK, 7},
    {6, AUD, DAT_AUDIONATIVEXFER, MSG_GET, -1, OK, 7},
};

TEST(TwainEngineTable, SucceedingOperationsMoveTheStateOnlyOnSuccess) {
    for (const MoveRow& r : kMoves) {
        SCOPED_TRACE("state " + std::to_string(r.state) + ", DAT " + std::to_string(r.dat) + ", answer " +
                     std::to_string(r.answer));
        TestSource source;
        source.SetState(r.state);
        source.defaultsAnswer = r.answer;
        if (r.mechanism >= 0) source.AddCap(ICAP_XFERMECH)->current = r.mechanism;
        TripletData data;
        EXPECT_EQ(Send(source, r.dg, r.dat, r.msg, data.get()), r.answer);
        EXPECT_EQ(source.GetState(), r.after);
        EXPECT_EQ(source.calls.size(), 1u);
    }
}

TEST(TwainEngineTable, TransferOfAnotherMechanismIsAnOperationError) {
    TestSource source;
    source.SetState(6);
    source.defaultsAnswer = TWRC_XFERDONE;
    source.AddCap(ICAP_XFERMECH)->current = TWSX_MEMORY;
    TripletData data;
    EXPECT_EQ(Send(source, IMG, DAT_IMAGENATIVEXFER, MSG_GET, data.get()), FAIL);
    EXPECT_EQ(source.GetConditionCode(), OPERR);
    EXPECT_TRUE(source.calls.empty());
}

TEST(TwainEngineTable, DisableAndCloseWalkDownThroughTheResetOfPendingTransfers) {
    {
        TestSource source;
        source.SetState(6);
        source.SetTransferKind(2);
        source.defaultsAnswer = OK;
        TripletData data;
        EXPECT_EQ(Send(source, CTL, DAT_USERINTERFACE, MSG_DISABLEDS, data.get()), OK);
        EXPECT_EQ(source.GetState(), 4);
        EXPECT_EQ(source.calls, (std::vector<std::string>{"PendingXfersReset", "DisableDS"}));
    }
    {
        TestSource source;
        source.SetState(6);
        source.SetTransferKind(2);
        source.defaultsAnswer = OK;
        TripletData data;
        EXPECT_EQ(Send(source, CTL, DAT_IDENTITY, MSG_CLOSEDS, data.get()), OK);
        EXPECT_EQ(source.GetState(), 3);
        EXPECT_EQ(source.calls, (std::vector<std::string>{"PendingXfersReset", "DisableDS", "CloseDS"}));
    }
    {
        // The reset runs only in state 6: from 7 the walk stops at once.
        TestSource source;
        source.SetState(7);
        source.SetTransferKind(2);
        source.defaultsAnswer = OK;
        TripletData data;
        EXPECT_EQ(Send(source, CTL, DAT_IDENTITY, MSG_CLOSEDS, data.get()), FAIL);
        EXPECT_EQ(source.GetConditionCode(), OPERR);
        EXPECT_EQ(source.GetState(), 7);
        EXPECT_TRUE(source.calls.empty());
    }
    {
        // A refused reset fails the walk with the outer triplet's own code.
        TestSource source;
        source.SetState(6);
        source.SetTransferKind(2);
        source.defaultsAnswer = FAIL;
        TripletData data;
        EXPECT_EQ(Send(source, CTL, DAT_USERINTERFACE, MSG_DISABLEDS, data.get()), FAIL);
        EXPECT_EQ(source.GetConditionCode(), SEQ);
        EXPECT_EQ(source.GetState(), 6);
    }
}

TEST(TwainEngineTable, StatusReportsTheFailedTripletsCodeOnceAndClearsIt) {
    TestSource source;
    source.SetState(3);
    TripletData data;
    ASSERT_EQ(Send(source, CTL, DAT_XFERGROUP, MSG_GET, data.get()), FAIL);
    TW_STATUS status{};
    status.Data = 0x5555;
    EXPECT_EQ(Send(source, CTL, DAT_STATUS, MSG_GET, &status), OK);
    EXPECT_EQ(status.ConditionCode, SEQ);
    EXPECT_EQ(status.Data, 0);
    EXPECT_EQ(Send(source, CTL, DAT_STATUS, MSG_GET, &status), OK);
    EXPECT_EQ(status.ConditionCode, TWCC_SUCCESS);
    // A triplet that succeeds starts from a clean code.
    ASSERT_EQ(Send(source, CTL, DAT_XFERGROUP, MSG_GET, data.get()), FAIL);
    ASSERT_EQ(Send(source, CTL, DAT_IDENTITY, MSG_GET, data.get()), OK);
    EXPECT_EQ(source.GetConditionCode(), TWCC_SUCCESS);
}

TEST(TwainEngineTable, TransferGroupIsImage) {
    TestSource source;
    source.SetState(4);
    TW_UINT32 group = 0;
    EXPECT_EQ(Send(source, CTL, DAT_XFERGROUP, MSG_GET, &group), OK);
    EXPECT_EQ(group, DG_IMAGE);
}

TEST(TwainEngineTable, MissingDataFailsWithBadValueAndLeavesTheState) {
    const struct {
        int state;
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
    } rows[] = {
        {3, CTL, DAT_STATUS, MSG_GET},         {3, CTL, DAT_IDENTITY, MSG_OPENDS},
        {4, CTL, DAT_USERINTERFACE, MSG_ENABLEDS}, {3, CTL, DAT_CAPABILITY, MSG_GET},
        {5, CTL, DAT_EVENT, MSG_PROCESSEVENT}, {4, IMG, DAT_IMAGELAYOUT, MSG_SET},
        {4, CTL, DAT_XFERGROUP, MSG_GET},      {4, IMG, DAT_PALETTE8, MSG_GET},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("DAT " + std::to_string(r.dat) + ", MSG " + std::to_string(r.msg));
        TestSource source;
        source.SetState(r.state);
        EXPECT_EQ(source.DispatchTriplet2(r.dg, r.dat, r.msg, nullptr), FAIL);
        EXPECT_EQ(source.GetConditionCode(), TWCC_BADVALUE);
        EXPECT_EQ(source.GetState(), r.state);
        EXPECT_TRUE(source.calls.empty());
    }
}

} // namespace
