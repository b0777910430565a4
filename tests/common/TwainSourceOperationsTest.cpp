// The engine's operations behind the table: enabling, the capability
// triplets and accessors, the image layout and palette, event processing,
// the pre-dispatch hook and the calls into the source manager.
#include "TwainSourceFixture.h"

#include "ModuleLog.h"

#include "base/Alloc.h"
#include "base/WindowMessage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using enginetest::FakeCap;
using enginetest::Send;
using enginetest::TestSource;
using enginetest::TripletData;

// Sends MSG_ENABLEDS with a record on the stack: ShowUI as the caller chooses, ModalUI TRUE and no
// parent window. What the operation writes back into ShowUI is lost with the record, so the tests
// read it through IsUIEnabled().
TW_UINT16 Enable(TestSource& source, TW_BOOL showUI) {
    TW_USERINTERFACE ui{showUI, TW_TRUE, nullptr};
    return Send(source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
}

TEST(TwainEngineEnable, WithoutUserInterfaceTheSourceIsEnabledBeforeItsOperationRuns) {
    // The operation may ask to be closed or announce a transfer from
    // inside: it already runs in state 5, and a failure leaves it there.
    TestSource source;
    source.SetState(4);
    source.enableAnswer = TWRC_FAILURE;
    // State 4 is the one from which enabling is allowed, so the failure comes from the scripted
    // operation and not from the table's sequence check.
    EXPECT_EQ(Enable(source, TW_FALSE), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_OPERATIONERROR);
    EXPECT_EQ(source.GetState(), 5);
    EXPECT_FALSE(source.IsUIEnabled());
}

TEST(TwainEngineEnable, WithUserInterfaceTheStateMovesOnlyOnSuccess) {
    // The same failure that leaves a source without user interface in state 5 must leave this one
    // in 4: with a user interface the state is moved after the operation has answered. A second
    // source takes the successful path, so that nothing of the failed attempt carries over.
    TestSource failing;
    failing.SetState(4);
    failing.enableAnswer = TWRC_FAILURE;
    EXPECT_EQ(Enable(failing, TW_TRUE), TWRC_FAILURE);
    EXPECT_EQ(failing.GetState(), 4);

    TestSource source;
    source.SetState(4);
    EXPECT_EQ(Enable(source, TW_TRUE), TWRC_SUCCESS);
    EXPECT_EQ(source.GetState(), 5);
    EXPECT_TRUE(source.IsUIEnabled());
}

TEST(TwainEngineEnable, TheFlagIsWhatTheOperationLeftInShowUI) {
    TestSource source;
    source.SetState(4);
    // ShowUI works in both directions. The caller passes TRUE, the operation overwrites it with
    // FALSE, and the engine reads the field again afterwards. The triplet still answers success,
    // so the return code alone does not tell that the source is enabled.
    source.enableSetsShowUI = TW_FALSE;
    EXPECT_EQ(Enable(source, TW_TRUE), TWRC_SUCCESS);
    EXPECT_FALSE(source.IsUIEnabled());
    // The state follows the flag the operation left.
    EXPECT_EQ(source.GetState(), 4);
}

TEST(TwainEngineEnable, EnablingAnEnabledSourceDropsItToOpenButKeepsAnnouncedImages) {
    // {state before, state after}: an enabled source falls back to open;
    // with images announced or a transfer running it stays, and a closed
    // one stays closed.
    const int cases[][2] = {{5, 4}, {6, 6}, {7, 7}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        TestSource source;
        source.SetState(c[0]);
        // The triplet fails for each row, yet state 5 changes to 4, so an application that tries
        // again finds an open source. The empty call list shows that the sequence check comes
        // before the source's own operation.
        EXPECT_EQ(Enable(source, TW_TRUE), TWRC_FAILURE);
        EXPECT_EQ(source.GetConditionCode(), TWCC_SEQERROR);
        EXPECT_EQ(source.GetState(), c[1]);
        EXPECT_TRUE(source.calls.empty());
    }
}

TEST(TwainEngineCapabilities, SetAndResetGoToTheCapabilityAndReportTheChange) {
    TestSource source;
    source.SetState(4);
    FakeCap* cap = source.AddCap(ICAP_GAIN);
    TW_CAPABILITY request{ICAP_GAIN, TWON_ONEVALUE, nullptr};
    // TWRC_CHECKSTATUS means the value was taken with an adjustment, so it has to be reported as a
    // change just as a plain success is.
    cap->answer = TWRC_CHECKSTATUS;
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request), TWRC_CHECKSTATUS);
    cap->answer = TWRC_SUCCESS;
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &request), TWRC_SUCCESS);
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &request), TWRC_SUCCESS);
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &request), TWRC_SUCCESS);
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, &request), TWRC_SUCCESS);
    EXPECT_EQ(cap->requests, (std::vector<std::string>{"set", "reset", "get", "getcurrent", "getdefault"}));
    // Two entries for five requests: one from the set that answered TWRC_CHECKSTATUS, one from the
    // reset. The three gets reach the capability too but must not report a change.
    EXPECT_EQ(source.changed, (std::vector<uint32_t>{ICAP_GAIN, ICAP_GAIN}));
}

TEST(TwainEngineCapabilities, AFailedSetReportsNoChangeAndKeepsTheCapabilitysCode) {
    TestSource source;
    source.SetState(4);
    FakeCap* cap = source.AddCap(ICAP_GAIN);
    cap->answer = TWRC_FAILURE;
    // The capability brings its own condition code, which has to reach the application unaltered.
    // With code 0 further down, the engine fills in TWCC_BADPROTOCOL, so a failure is not left
    // with a success code.
    cap->answerCondition = TWCC_BADVALUE;
    TW_CAPABILITY request{ICAP_GAIN, TWON_ONEVALUE, nullptr};
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_BADVALUE);
    EXPECT_TRUE(source.changed.empty());
    // Without a code of its own the failure is the engine's.
    cap->answerCondition = 0;
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_BADPROTOCOL);
}

TEST(TwainEngineCapabilities, SetWhileEnabledOnlyForExtendedCapabilities) {
    TestSource source;
    source.AddCap(ICAP_GAIN);
    source.AddCap(ICAP_EXPOSURETIME);
    source.AddCap(ICAP_PIXELTYPE);
    // The list offers three, the application's current list holds two: the
    // one only offered is set in state 4 alone.
    FakeCap* list = source.AddCap(CAP_EXTENDEDCAPS);
    list->values = {ICAP_EXPOSURETIME, CAP_LANGUAGE, ICAP_PIXELTYPE};
    // The engine has to consult this current list and not the offered values. ICAP_PIXELTYPE
    // stands in the values alone, so a check against the wrong list would let its set through in
    // states 5 and 6.
    list->currentList = {ICAP_EXPOSURETIME, CAP_LANGUAGE};
    for (int state : {5, 6}) {
        SCOPED_TRACE(state);
        source.SetState(state);
        TW_CAPABILITY extended{ICAP_EXPOSURETIME, TWON_ONEVALUE, nullptr};
        EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &extended), TWRC_SUCCESS);
        // ICAP_GAIN is in neither list and ICAP_PIXELTYPE in the offered one alone; both must be
        // refused with the sequence error although the capabilities exist and would accept the
        // value.
        for (TW_UINT16 id : {ICAP_GAIN, ICAP_PIXELTYPE}) {
            TW_CAPABILITY plain{id, TWON_ONEVALUE, nullptr};
            EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &plain), TWRC_FAILURE) << id;
            EXPECT_EQ(source.GetConditionCode(), TWCC_SEQERROR) << id;
        }
    }
    // A running transfer ends the exception: the set that passed in 5 and 6 is refused in 7 even
    // for a listed capability.
    source.SetState(7);
    TW_CAPABILITY extended{ICAP_EXPOSURETIME, TWON_ONEVALUE, nullptr};
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &extended), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_SEQERROR);
    // The reset is never extended.
    source.SetState(5);
    // Same capability and same state as a set that succeeded above, so the message alone makes the
    // difference.
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &extended), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_SEQERROR);
}

TEST(TwainEngineCapabilities, ChangingTheMissingSupportedListIsABadOperation) {
    TestSource source;
    source.SetState(4);
    TW_CAPABILITY request{CAP_SUPPORTEDCAPS, TWON_ONEVALUE, nullptr};
    // The capability was not added, and a set or reset of another missing one answers
    // TWCC_CAPUNSUPPORTED. This id has to be recognised before the lookup fails, since the list is
    // readable by nature and changing it is the wrong operation. The get below falls through to
    // the ordinary answer.
    for (TW_UINT16 msg : {MSG_SET, MSG_RESET}) {
        EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, msg, &request), TWRC_FAILURE);
        EXPECT_EQ(source.GetConditionCode(), TWCC_CAPBADOPERATION);
    }
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &request), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_CAPUNSUPPORTED);
}

TEST(TwainEngineCapabilities, QuerySupportAnswersTheOperationsAsOneValue) {
    TestSource source;
    source.AddCap(ICAP_GAIN, CAPACCESS_CURRENT);
    source.AddCap(CAP_DEVICEONLINE, CAPACCESS_READONLY);
    // The item is a sum of the TWAIN query bits: get 1, set 2, get default 4, get current 8, reset
    // 16. Read-only access gives 1 + 4 + 8 = 13; adding set and reset gives 13 + 2 + 16 = 31. A
    // missing capability is answered with 0 and success, not with a failure.
    const struct {
        TW_UINT16 id;
        TW_UINT32 item;
    } rows[] = {
        {ICAP_PIXELTYPE, 0},        // missing
        {CAP_DEVICEONLINE, 13},     // get, get default, get current
        {ICAP_GAIN, 31},            // all five
        {CAP_SUPPORTEDCAPS, 13},    // answered while its list is rebuilt
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        TW_CAPABILITY request{r.id, 0, nullptr};
        ASSERT_EQ(source.DispatchTriplet2(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &request), TWRC_SUCCESS);
        EXPECT_EQ(request.ConType, TWON_ONEVALUE);
        // Two bytes of item type and four of item, without padding between them. A larger block
        // would mean that the record is laid out with natural alignment, which a TWAIN application
        // could not read.
        ASSERT_EQ(twainsupport::BlockBytes(request.hContainer), 6u);
        TW_ONEVALUE one;
        std::memcpy(&one, twainmem::Lock(request.hContainer), sizeof one);
        EXPECT_EQ(one.ItemType, TWTY_INT32);
        EXPECT_EQ(TW_UINT32{one.Item}, r.item);   // a copy: the field is packed
        // The container belongs to the caller once the triplet has succeeded, so each row frees
        // its own.
        twainmem::Free(request.hContainer);
    }
}

TEST(TwainEngineCapabilities, QuerySupportWithoutMemoryIsLowMemory) {
    TestSource source;
    // The capability is not added, which does not matter here: a missing one is answered with a
    // container as well, so the allocation is still needed.
    TW_CAPABILITY request{ICAP_GAIN, 0, nullptr};
    {
        pfbase::AllocationFailureScope fail(1);   // the container
        EXPECT_EQ(source.DispatchTriplet2(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &request), TWRC_FAILURE);
    }
    EXPECT_EQ(source.GetConditionCode(), TWCC_LOWMEMORY);
    // After the failure the handle must be null, so that a caller who frees or locks whatever it
    // finds there does not touch a stale block.
    EXPECT_EQ(TW_HANDLE{request.hContainer}, nullptr);   // a copy: the field is packed
}

TEST(TwainEngineCapabilities, AccessorsUseTheValueOrTheDefault) {
    TestSource source;
    // First round, with no capability present: reads give back the default, writes report false,
    // and the frame read leaves the caller's array as it was. The caller therefore has to fill the
    // array with its default beforehand.
    EXPECT_EQ(source.GetCapValue(ICAP_GAIN, 2.5, CAPITEM_CURRENT), 2.5);
    EXPECT_FALSE(source.SetCapValue(ICAP_GAIN, 1, CAPITEM_CURRENT, false));
    EXPECT_EQ(source.GetCapString(CAP_DEVICE, "none", CAPITEM_CURRENT), "none");
    int32_t frame[4] = {1, 2, 3, 4};
    source.GetCapFrame(ICAP_ROI, frame, CAPITEM_CURRENT);
    EXPECT_EQ(frame[3], 4);

    FakeCap* gain = source.AddCap(ICAP_GAIN);
    // An existing capability without a current value must behave like a missing one on reading.
    // The default of 2.5 comes back, not a zero.
    EXPECT_EQ(source.GetCapValue(ICAP_GAIN, 2.5, CAPITEM_CURRENT), 2.5);   // no current value yet
    EXPECT_TRUE(source.SetCapValue(ICAP_GAIN, 7, CAPITEM_CURRENT, false));
    EXPECT_EQ(source.GetCapValue(ICAP_GAIN, 2.5, CAPITEM_CURRENT), 7);
    // A refused write has to be visible in the result, since the accessors have no condition code
    // to return.
    gain->refuseWrites = true;
    EXPECT_FALSE(source.SetCapValue(ICAP_GAIN, 8, CAPITEM_CURRENT, false));

    source.AddCap(CAP_DEVICE);
    EXPECT_TRUE(source.SetCapString(CAP_DEVICE, "VXC410", CAPITEM_CURRENT, false));
    EXPECT_EQ(source.GetCapString(CAP_DEVICE, "none", CAPITEM_CURRENT), "VXC410");
    source.AddCap(ICAP_ROI);
    EXPECT_TRUE(source.SetCapFrame(ICAP_ROI, 10, 20, 30, 40, CAPITEM_CURRENT));
    source.GetCapFrame(ICAP_ROI, frame, CAPITEM_CURRENT);
    EXPECT_EQ((std::vector<int32_t>(frame, frame + 4)), (std::vector<int32_t>{10, 20, 30, 40}));
}

// A 640 x 480 camera image with a region of interest.
struct LayoutSource : TestSource {
    LayoutSource() {
        // The layout can be set and reset in state 4 alone, so the tests start there and do not
        // meet a sequence error.
        SetState(4);
        AddCap(ICAP_XRESOLUTION)->current = 640;
        AddCap(ICAP_YRESOLUTION)->current = 480;
        roi = AddCap(ICAP_ROI);
        useRoi = AddCap(ICAP_USE_ROI);
        useRoi->current = 0;
    }
    // The frame is kept as left, top, right, bottom in ten-thousandths of the image size, not in
    // pixels: 2500 of a width of 640 is pixel 160.
    FakeCap* roi;
    // Becomes 1 when a set leaves a part of the image, and 0 when the frame covers the whole image
    // again.
    FakeCap* useRoi;
};

TW_IMAGELAYOUT Layout(int left, int top, int right, int bottom) {
    // Zeroing the record first leaves the fractional halves at 0, as the assignments below fill
    // the whole parts alone. Those are 16-bit, so arguments have to lie between -32768 and 32767.
    TW_IMAGELAYOUT l{};
    l.Frame.Left.Whole = static_cast<TW_INT16>(left);
    l.Frame.Top.Whole = static_cast<TW_INT16>(top);
    l.Frame.Right.Whole = static_cast<TW_INT16>(right);
    l.Frame.Bottom.Whole = static_cast<TW_INT16>(bottom);
    return l;
}

// Drops the fractions, so a test that cares about them has to look at Frac itself. The values are
// copied into ints, which avoids binding references to packed fields.
std::vector<int> Frame(const TW_IMAGELAYOUT& l) {
    return {l.Frame.Left.Whole, l.Frame.Top.Whole, l.Frame.Right.Whole, l.Frame.Bottom.Whole};
}

TEST(TwainEngineImageLayout, GetScalesTheRegionOfInterestToPixels) {
    LayoutSource source;
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(Frame(layout), (std::vector<int>{0, 0, 640, 480}));
    // Copies: the fields are packed.
    EXPECT_EQ(TW_UINT32{layout.DocumentNumber}, 1u);
    EXPECT_EQ(TW_UINT32{layout.PageNumber}, 1u);
    EXPECT_EQ(TW_UINT32{layout.FrameNumber}, 1u);

    // Left is 2500 x 640 / 10000 = 160, top 2500 x 480 / 10000 = 120 and right 7500 x 640 / 10000
    // = 480. The bottom is one unit off a round number to exercise the rounding.
    source.roi->frame = {{2500, 2500, 7500, 7501}};
    source.useRoi->current = 1;
    ASSERT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    // 7501 x 480 / 10000 = 360.048, rounded half up and truncated.
    EXPECT_EQ(Frame(layout), (std::vector<int>{160, 120, 480, 360}));
    EXPECT_EQ(layout.Frame.Left.Frac, 0);
}

TEST(TwainEngineImageLayout, SetKeepsTheFrameInsideTheImage) {
    LayoutSource source;
    // Pixels become ten-thousandths: 64 x 10000 / 640 and 48 x 10000 / 480 are both 1000, 320 and
    // 240 give 5000. A frame that fits is stored unchanged and answers plain success.
    TW_IMAGELAYOUT layout = Layout(64, 48, 320, 240);
    EXPECT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(*source.roi->frame, (std::array<int32_t, 4>{1000, 1000, 5000, 5000}));
    EXPECT_EQ(source.useRoi->current, 1);

    // Right left of Left: Right becomes Left.
    layout = Layout(320, 48, 100, 240);
    EXPECT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_CHECKSTATUS);
    EXPECT_EQ(*source.roi->frame, (std::array<int32_t, 4>{5000, 1000, 5000, 5000}));

    // Beyond the image on every side: held at its edges, which is the whole
    // image again.
    layout = Layout(-5, -5, 1000, 1000);
    EXPECT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_CHECKSTATUS);
    EXPECT_EQ(*source.roi->frame, (std::array<int32_t, 4>{0, 0, 10000, 10000}));
    EXPECT_EQ(source.useRoi->current, 0);
}

TEST(TwainEngineImageLayout, ResetGoesBackToTheWholeImage) {
    LayoutSource source;
    source.roi->frame = {{2500, 2500, 7500, 7500}};
    source.useRoi->current = 1;
    TW_IMAGELAYOUT layout{};
    EXPECT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(Frame(layout), (std::vector<int>{0, 0, 640, 480}));
    EXPECT_EQ(*source.roi->frame, (std::array<int32_t, 4>{0, 0, 10000, 10000}));
    EXPECT_EQ(source.useRoi->current, 0);
    // Cleared so that the values checked next must come from MSG_GETDEFAULT and are not left over
    // from the reset.
    layout = TW_IMAGELAYOUT{};
    EXPECT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout), TWRC_SUCCESS);
    EXPECT_EQ(Frame(layout), (std::vector<int>{0, 0, 640, 480}));
}

TEST(TwainEngineImageLayout, WithoutAnImageSizeNothingIsToldOrKept) {
    // One dimension is zero in each round: 0 x 480 first, then 640 x 0. Either alone must be
    // enough to refuse the layout, since pixels cannot be converted to ten-thousandths of nothing.
    for (double width : {0.0, 640.0}) {
        LayoutSource source;
        static_cast<FakeCap*>(source.GetCap(ICAP_XRESOLUTION))->current = width;
        static_cast<FakeCap*>(source.GetCap(ICAP_YRESOLUTION))->current = width == 0 ? 480 : 0;
        source.roi->frame = {{2500, 2500, 7500, 7500}};
        for (TW_UINT16 msg : {MSG_GET, MSG_GETDEFAULT, MSG_SET, MSG_RESET}) {
            SCOPED_TRACE(msg);
            TW_IMAGELAYOUT layout = Layout(10, 10, 20, 20);
            EXPECT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, msg, &layout), TWRC_FAILURE);
            EXPECT_EQ(source.GetConditionCode(), TWCC_OPERATIONERROR);
            // The set and the reset must give up before they write, so the stored region survives
            // both.
            EXPECT_EQ(*source.roi->frame, (std::array<int32_t, 4>{2500, 2500, 7500, 7500}));
        }
    }
}

TEST(TwainEngineImageLayout, FarOutsideFramesStayInTheFieldsRange) {
    LayoutSource source;
    // The right edge works out at 10000 x 1e9 / 10000 = 1e9 pixels, far above what the 16-bit
    // field holds. It has to stop at 32767; merely cutting it to its low 16 bits would give
    // -13824, a right edge left of the left one.
    static_cast<FakeCap*>(source.GetCap(ICAP_XRESOLUTION))->current = 1e9;
    source.roi->frame = {{0, 0, 10000, 10000}};
    source.useRoi->current = 1;
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(Send(source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(layout.Frame.Right.Whole, 32767);
}

TEST(TwainEnginePalette, PaletteImagesGetTheGreyRamp) {
    TestSource source;
    source.SetState(5);
    source.AddCap(ICAP_PIXELTYPE)->current = TWPT_PALETTE;
    FakeCap* depth = source.AddCap(ICAP_BITDEPTH);
    depth->current = 8;
    TW_PALETTE8 palette{};
    ASSERT_EQ(Send(source, DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_SUCCESS);
    EXPECT_EQ(palette.NumColors, 256);
    EXPECT_EQ(palette.PaletteType, TWPA_RGB);
    // Samples both ends and the middle. Equal channels make each entry a grey whose level is its
    // index.
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(palette.Colors[i].Index, i);
        EXPECT_EQ(palette.Colors[i].Channel1, i);
        EXPECT_EQ(palette.Colors[i].Channel2, i);
        EXPECT_EQ(palette.Colors[i].Channel3, i);
    }
    // The pixel type still says palette, so the depth is checked too: 16 bits would need 65536
    // entries and TW_PALETTE8 has room for 256.
    depth->current = 16;
    EXPECT_EQ(Send(source, DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_SEQERROR);
}

TEST(TwainEngineEvents, TheUserInterfaceWindowPreTranslatesTheApplicationsMessages) {
    TestSource source;
    source.SetState(5);
    int window = 0;
    intptr_t forwarded = 0;
    intptr_t answer = 1;
    // The address of a local int serves as the window handle, and the lambda answers for it while
    // the receiver is in scope. It notes the lParam and returns what the test has put into answer.
    pfbase::ScopedWindowMessageReceiver receiver(
        &window, [&](pfbase::WindowHandle, uint32_t message, uintptr_t, intptr_t lParam) -> intptr_t {
            EXPECT_EQ(message, kWmForwardMsg);
            forwarded = lParam;
            return answer;
        });
    int appMessage = 0;
    // Starts with a message in TWMessage, so that MSG_NULL afterwards proves the engine overwrote
    // it.
    TW_EVENT event{&appMessage, MSG_XFERREADY};

    // Without the user interface nothing is forwarded.
    source.SetUserInterface(&window, TW_FALSE);
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(forwarded, 0);
    EXPECT_EQ(event.TWMessage, MSG_NULL);

    source.SetUserInterface(&window, TW_TRUE);
    // A nonzero answer from the window means it consumed the message, and the application must not
    // dispatch it further. The lParam carries the address of the application's own message, not a
    // copy.
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(forwarded, reinterpret_cast<intptr_t>(&appMessage));
    answer = 0;
    // Filled again because the earlier calls wrote to the record. With answer 0 the message was
    // offered to the window but stays the application's.
    event.TWMessage = MSG_XFERREADY;
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
}

TEST(TwainEnginePreDispatch, AnUnhandledTripletRunsAsUsual) {
    TestSource source;
    // Failing without setting a condition code is how a hook says that it did not handle the
    // triplet. The mark is left for DAT_IDENTITY alone, and the recorded order shows that the hook
    // runs before the operation.
    source.preDispatch = [&](TW_UINT32, TW_UINT16 dat, TW_UINT16) -> TW_UINT16 {
        if (dat == DAT_IDENTITY) source.calls.push_back("hook");
        return TWRC_FAILURE;
    };
    TripletData data;
    // Not handled: the engine runs the triplet.
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, data.get()), TWRC_SUCCESS);
    EXPECT_EQ(source.GetState(), 4);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"hook", "OpenDS"}));
}

// A hook that fails a triplet with a condition code of its own.
struct RefusingSource : TestSource {
    TW_UINT16 PreDispatch(TW_UINT32, TW_UINT16 dat, TW_UINT16, TW_MEMREF) override {
        // The code is what turns the same TWRC_FAILURE into a refusal. It is left alone for
        // DAT_STATUS, as overwriting it there would disturb the code being asked for.
        if (dat != DAT_STATUS) m_ConditionCode = TWCC_DENIED;
        return TWRC_FAILURE;
    }
};

TEST(TwainEnginePreDispatch, AHookThatFailsWithACodeEndsTheTriplet) {
    RefusingSource source;
    source.SetState(4);
    TripletData data;
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, data.get()), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_DENIED);
    EXPECT_EQ(source.GetState(), 4);
    EXPECT_TRUE(source.calls.empty());
    // The status query is answered whatever the hook says of it.
    TW_STATUS status{};
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_DENIED);
}

TEST(TwainEnginePreDispatch, AHandledTripletsResultIsTheHooks) {
    TestSource source;
    source.SetState(4);
    // A result other than TWRC_FAILURE counts as handled, whatever its code. Enabling from state 4
    // would otherwise have reached the operation and moved to 5; here the engine does neither.
    source.preDispatch = [](TW_UINT32, TW_UINT16, TW_UINT16) -> TW_UINT16 { return TWRC_CHECKSTATUS; };
    TripletData data;
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, data.get()), TWRC_CHECKSTATUS);
    EXPECT_EQ(source.GetState(), 4);
    EXPECT_TRUE(source.calls.empty());
}

TEST(TwainEnginePreDispatch, EventProcessingNeverReachesTheHook) {
    TestSource source;
    source.SetState(5);
    int hooked = 0;
    source.preDispatch = [&](TW_UINT32, TW_UINT16, TW_UINT16) -> TW_UINT16 {
        ++hooked;
        return TWRC_CHECKSTATUS;
    };
    // No user interface window is set, so the null message pointer is not forwarded. The hook
    // would have answered TWRC_CHECKSTATUS, which makes TWRC_NOTDSEVENT a second sign that it was
    // passed over.
    TW_EVENT event{nullptr, MSG_NULL};
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(hooked, 0);
}

TEST(TwainEngineNotifications, CloseRequestEnablesAnOpenSourceAndKeepsATransfer) {
    // Has to exist before the source is built: a source created without a manager around reports
    // none.
    enginetest::LoadedManager manager;
    TestSource source;
    ASSERT_TRUE(source.HasSourceManager());
    const struct {
        int state;
        int after;
    } rows[] = {{3, 3}, {4, 5}, {5, 5}, {6, 6}, {7, 7}};
    kbtest::LogMaskScope mask("4");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.state);
        // A fresh capture for each row, so exactly one line is expected each time. The request is
        // sent in all five states, including those it does not change.
        tracex::Capture capture;
        source.SetState(r.state);
        source.CloseDSReq();
        EXPECT_EQ(source.GetState(), r.after);
        const auto lines = kbtest::Writes(capture);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 4);
        EXPECT_EQ(lines[0].text, "       DG_CONTROL/DAT_NULL/MSG_CLOSEDSREQ\n");
    }
    tracex::Capture capture;
    source.CloseDSOK();
    source.DeviceEvent();
    const auto lines = kbtest::Writes(capture);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "       DG_CONTROL/DAT_NULL/MSG_CLOSEDSOK\n");
    EXPECT_EQ(lines[1].text, "       DG_CONTROL/DAT_NULL/MSG_DEVICEEVENT\n");
}

TEST(TwainEngineNotifications, WithoutASourceManagerNothingIsSentOrChanged) {
    enginetest::LoadedManager manager;
    TestSource source;
    ASSERT_TRUE(source.HasSourceManager());
    source.DropSourceManager();
    // State 4 is the one a close request would raise to 5, so staying there shows that the missing
    // manager stops the change as well as the message.
    source.SetState(4);
    kbtest::LogMaskScope mask("4");
    tracex::Capture capture;
    source.CloseDSReq();
    source.CloseDSOK();
    source.DeviceEvent();
    EXPECT_EQ(source.GetState(), 4);
    EXPECT_TRUE(kbtest::Writes(capture).empty());
}

} // namespace

namespace {

// A TWAIN 2 manager as the engine meets it: it records every call of its
// entry and of its memory functions.
struct ManagerCalls {
    struct Call {
        TW_UINT32 origin, dest, dg;
        TW_UINT16 dat, msg;
    };
    std::vector<Call> entries;
    int allocations = 0;
    int locks = 0;
    int frees = 0;
};
// Global because the entry points are plain function pointers with no room for a context. The test
// clears it before use.
ManagerCalls g_calls;

TW_UINT16 RecordingEntry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         TW_MEMREF) {
    // Identities are reduced to their ids, with 0 for a null pointer, so the record does not
    // depend on how long the caller's structures live.
    g_calls.entries.push_back({origin ? origin->Id : 0, dest ? dest->Id : 0, dg, dat, msg});
    return TWRC_SUCCESS;
}
// Counts and then passes on to twainmem, so the blocks are real ones and the test can lock and
// free them with twainmem directly.
TW_HANDLE CountedAllocate(TW_UINT32 bytes) {
    ++g_calls.allocations;
    return twainmem::Allocate(bytes);
}
TW_MEMREF CountedLock(TW_HANDLE handle) {
    ++g_calls.locks;
    return twainmem::Lock(handle);
}
void CountedFree(TW_HANDLE handle) {
    ++g_calls.frees;
    twainmem::Free(handle);
}

TEST(TwainEngineEntryPoints, TheManagersEntryPointsCarryTheNotificationsAndEveryHandleWhileOpen) {
    g_calls = ManagerCalls{};
    TestSource source;
    ASSERT_FALSE(source.HasSourceManager());
    TW_ENTRYPOINT entry = twainsupport::ModelManagerEntry(&RecordingEntry);
    entry.DSM_MemAllocate = &CountedAllocate;
    entry.DSM_MemLock = &CountedLock;
    entry.DSM_MemFree = &CountedFree;

    // Only before the open, and only the record of this size.
    source.SetState(4);
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_SEQERROR);
    source.SetState(3);
    TW_ENTRYPOINT shorter = entry;
    // The record is otherwise complete, so the size alone gets it refused. The check that follows
    // makes sure that nothing of it was adopted.
    shorter.Size = sizeof shorter - 8;
    EXPECT_EQ(Send(source, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &shorter), TWRC_FAILURE);
    EXPECT_EQ(source.GetConditionCode(), TWCC_BADVALUE);
    EXPECT_FALSE(source.HasSourceManager());
    ASSERT_EQ(Send(source, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_SUCCESS);
    EXPECT_TRUE(source.HasSourceManager());

    // Open: the notifications go through that DSM_Entry, from the source to
    // the application.
    TW_IDENTITY self{};
    ASSERT_EQ(Send(source, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &self), TWRC_SUCCESS);
    ASSERT_EQ(source.GetState(), 4);
    source.CloseDSReq();
    // Exactly one call: neither taking the entry points nor opening the source has gone through
    // the manager's entry.
    ASSERT_EQ(g_calls.entries.size(), 1u);
    EXPECT_EQ(g_calls.entries[0].dg, DG_CONTROL);
    EXPECT_EQ(g_calls.entries[0].dat, DAT_NULL);
    EXPECT_EQ(g_calls.entries[0].msg, MSG_CLOSEDSREQ);

    // A container the source hands out is the manager's block.
    source.SetState(4);
    source.AddCap(ICAP_GAIN);
    TW_CAPABILITY request{ICAP_GAIN, 0, nullptr};
    ASSERT_EQ(source.DispatchTriplet2(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &request), TWRC_SUCCESS);
    // Counted before the test locks the block itself, so the lock seen here is the engine's own
    // while it filled the container.
    EXPECT_EQ(g_calls.allocations, 1);
    EXPECT_GE(g_calls.locks, 1);
    TW_ONEVALUE one;
    std::memcpy(&one, twainmem::Lock(request.hContainer), sizeof one);
    EXPECT_EQ(one.ItemType, TWTY_INT32);
    twainmem::Free(request.hContainer);

    // Closed, the source has no manager to tell any more.
    ASSERT_EQ(Send(source, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &self), TWRC_SUCCESS);
    EXPECT_FALSE(source.HasSourceManager());
    // A close request is sent in state 3 too when there is a manager, so the unchanged count comes
    // from dropping the entry points on close, not from the state.
    source.CloseDSReq();
    EXPECT_EQ(g_calls.entries.size(), 1u);
}

} // namespace
