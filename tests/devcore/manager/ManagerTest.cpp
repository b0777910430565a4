// The camera manager through the DVC_ exports: start-up, search, connect
// and close, the forwarded transport callbacks and the dispatch codes the
// manager answers itself.
#include "ManagerFixture.h"
#include "image/ImageRecord.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

namespace {

using devcore::CCameraManager;
using devcoretest::Inbox;

using Event = std::tuple<int32_t, uintptr_t, uint32_t, uint32_t, uint32_t, uint32_t>;
// OnEvent is a plain function, and the context value it receives is itself checked by the tests,
// so the inbox is reached through this pointer. It is null outside a running test, and events are
// then dropped.
Inbox<Event>* g_events = nullptr;

// Can run on a transport thread, so it hands the whole event to the locked inbox and asserts
// nothing itself. The fields keep their argument order: index 0 is the code, 1 the context, 4 and
// 5 are `c` and `d`.
void DVC_CALL OnEvent(int32_t code, uintptr_t context, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (g_events) g_events->put(Event{code, context, a, b, c, d});
}

class Manager : public devcoretest::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // Set before the test body can call DVC_Init, so the first event already finds the inbox.
        g_events = &events_;
    }
    void TearDown() override {
        // The base class calls DVC_Exit here while g_events still points at a living inbox. The
        // pointer is cleared afterwards, before events_ is destroyed with the fixture.
        ManagerFixture::TearDown();
        g_events = nullptr;
    }
    Inbox<Event> events_;
};

TEST_F(Manager, InitFindsAndOpensTheVxc410) {
    auto cam = attachVxc410();
    cam->setFpgaBytes(1000);
    ASSERT_EQ(DVC_Init(&OnEvent, 77), DVC_SUCCESS);
    // The first entry is input, the brand to look for. Shifted by 40 it fills the high word from
    // its bit 8 upwards, which are the bits that 0xFFFFFF00 covers in a high word. After the call
    // the array holds the ids found.
    uint64_t ids[32] = {uint64_t(DVC_COMPANY_BRAND) << 40};
    // Goes in as the room in ids and comes back as the number of cameras found.
    int32_t count = 32;
    ASSERT_EQ(DVC_FindCameras(0, 0xFFFFFF00u, &count, ids), DVC_SUCCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], fw1394::SimCamera::kVxc410Id);

    // Finding a camera does not open it.
    EXPECT_EQ(DVC_IsConnected(lo_, hi_), DVC_CAMERA_NOT_OPEN);
    const auto image = FpgaImage(1000);
    // The image is 1004 bytes long: four bytes holding the bit count 8000, then 1000 bytes of
    // bitstream, the size the camera was told to expect above.
    ASSERT_EQ(DVC_OpenCamera(lo_, hi_, image.data(), int32_t(image.size()), nullptr, 0), DVC_SUCCESS);
    EXPECT_EQ(DVC_IsConnected(lo_, hi_), DVC_SUCCESS);
    EXPECT_EQ(cam->fpgaStatus(), 2);
    // The bitstream arrived as the camera takes it: without the bit count.
    EXPECT_EQ(cam->memory(2, 0, 1000, 0), std::vector<uint8_t>(image.begin() + 4, image.end()));

    ASSERT_EQ(DVC_Exit(), DVC_SUCCESS);
    // The exit has to close the cameras that are still open, as the test did not close this one.
    EXPECT_EQ(DVC_IsConnected(lo_, hi_), DVC_CAMERA_NOT_OPEN);
    // The manager outlives the exit: a second start works.
    ASSERT_EQ(DVC_Init(&OnEvent, 77), DVC_SUCCESS);
    EXPECT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
}

// The base fixture starts nothing in the manager, so these calls run with no transport bound by
// this test. Closing and exiting still answer success, because there is nothing to undo.
TEST_F(Manager, ExportsAnswerWithoutInit) {
    // Nothing bound: the transport's stubs answer, nothing crashes.
    EXPECT_EQ(DVC_ConnectCamera(1, 2, nullptr, 0), DVC_FAILURE);
    EXPECT_EQ(DVC_IsConnected(1, 2), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(DVC_CloseCamera(1, 2), DVC_SUCCESS);
    EXPECT_EQ(DVC_Exit(), DVC_SUCCESS);
    VersionRecord v{};
    EXPECT_EQ(DVC_GetVersion(1, &v), DVC_SUCCESS);
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 8);
    // Compares only the 17 characters of the fixed prefix and leaves the rest of the text open.
    EXPECT_EQ(std::strncmp(v.text, "DevCore Library, ", 17), 0);
    VersionRecord untouched{};
    // A marker value: a refused index must leave the caller's record as it was.
    untouched.major = 99;
    EXPECT_EQ(DVC_GetVersion(4, &untouched), DVC_BAD_ARGUMENT);
    EXPECT_EQ(untouched.major, 99);
    EXPECT_EQ(DVC_GetVersion(1, nullptr), DVC_BAD_ARGUMENT);
}

// The camera is attached after both starts, so the very first event must already carry context 2.
// The connect at the end shows that the transport still works after the second start.
TEST_F(Manager, ASecondInitKeepsTheTransportAndReplacesTheCallback) {
    ASSERT_EQ(DVC_Init(&OnEvent, 1), DVC_SUCCESS);
    ASSERT_EQ(DVC_Init(&OnEvent, 2), DVC_SUCCESS);
    attachVxc410();
    ASSERT_TRUE(events_.waitFor(1));
    EXPECT_EQ(std::get<1>(events_.items()[0]), 2u);
    EXPECT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
}

// The fixture's camera is on the bus but the id asked for is not. Only failure is required, not a
// certain code; what matters is that no entry stays behind, so the count is 0 and the id reads as
// not open.
TEST_F(Manager, AFailedConnectKeepsNoCamera) {
    attachVxc410();
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    // An id nobody has on the bus.
    EXPECT_NE(DVC_ConnectCamera(lo_ + 5, hi_, nullptr, 0), DVC_SUCCESS);
    EXPECT_EQ(DVC_IsConnected(lo_ + 5, hi_), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(CCameraManager::Instance().cameraCount(), 0);
}

// The manager holds ten cameras. The ids are consecutive and hi_ comes from the last attach, so
// the test relies on adding 0 to 10 without a carry out of the low word.
TEST_F(Manager, EleventhConnectAnswers9AndReconnectKeepsTheCount) {
    std::vector<std::shared_ptr<fw1394::SimVxc410>> cams;
    for (int i = 0; i < 11; ++i) cams.push_back(attachVxc410(fw1394::SimCamera::kVxc410Id + uint64_t(i)));
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(DVC_ConnectCamera(bustest::Lo(cams[size_t(i)]->uniqueId()), hi_, nullptr, uintptr_t(i)),
                  DVC_SUCCESS)
            << i;
    // The camera is on the bus, so the refusal comes from the full table alone. The ten that are
    // open must not be disturbed by it.
    EXPECT_EQ(DVC_ConnectCamera(bustest::Lo(cams[10]->uniqueId()), hi_, nullptr, 0), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(DVC_IsConnected(bustest::Lo(cams[10]->uniqueId()), hi_), DVC_CAMERA_NOT_OPEN);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(DVC_IsConnected(bustest::Lo(cams[size_t(i)]->uniqueId()), hi_), 0) << i;
    EXPECT_EQ(CCameraManager::Instance().cameraCount(), 10);

    // An id that is open is closed and opened again.
    const uint32_t third = bustest::Lo(cams[2]->uniqueId());
    // With all ten places taken, this works only if the old entry is given up before the new one
    // is counted; otherwise it would be refused like the eleventh.
    EXPECT_EQ(DVC_ConnectCamera(third, hi_, nullptr, 0), DVC_SUCCESS);
    EXPECT_EQ(CCameraManager::Instance().cameraCount(), 10);
    EXPECT_EQ(DVC_IsConnected(third, hi_), DVC_SUCCESS);

    EXPECT_EQ(DVC_CloseCamera(third, hi_), DVC_SUCCESS);
    EXPECT_EQ(DVC_CloseCamera(third, hi_), DVC_SUCCESS);   // not open: 0
    EXPECT_EQ(CCameraManager::Instance().cameraCount(), 9);
    // The close brought the count from 10 to 9, so the camera refused before now finds a place.
    EXPECT_EQ(DVC_ConnectCamera(bustest::Lo(cams[10]->uniqueId()), hi_, nullptr, 0), DVC_SUCCESS);
}

// Each step waits for its event before the next one is raised. That fixes the order in the inbox,
// and the checks by index below depend on it.
TEST_F(Manager, BusEventsReachTheClient) {
    ASSERT_EQ(DVC_Init(&OnEvent, 0x1234), DVC_SUCCESS);
    auto cam = attachVxc410();
    ASSERT_TRUE(events_.waitFor(1));
    fw1394::SimBus::Instance().nodesChanged(cam);
    ASSERT_TRUE(events_.waitFor(2));
    fw1394::SimBus::Instance().detach(cam);
    ASSERT_TRUE(events_.waitFor(3));
    // A code the client does not know arrives as 0.
    CCameraManager::EventForwarder(42, reinterpret_cast<uintptr_t>(&CCameraManager::Instance()), 1, 2, 3, 4);
    ASSERT_TRUE(events_.waitFor(4));
    const auto got = events_.items();
    EXPECT_EQ(std::get<0>(got[0]), BUSL_GEN_LISTED_ARRIVED);
    // The camera's id travels in the last two arguments, the low word in `c` and the high word in
    // `d`.
    EXPECT_EQ(std::get<4>(got[0]), lo_);
    EXPECT_EQ(std::get<5>(got[0]), hi_);
    EXPECT_EQ(std::get<0>(got[1]), BUSL_GEN_NODES_CHANGED);
    EXPECT_EQ(std::get<0>(got[2]), BUSL_GEN_LISTED_REMOVED);
    // The forwarder was given the manager's address as its context, yet the client sees its own
    // 0x1234. Code 42 became 0, and the four arguments pass through unchanged.
    EXPECT_EQ(got[3], (Event{0, 0x1234, 1, 2, 3, 4}));
    for (const Event& e : got) EXPECT_EQ(std::get<1>(e), 0x1234u);
}

using Message = std::pair<int32_t, std::vector<uint8_t>>;
// The message callback's user value is checked against 55, so the inbox is reached through this
// pointer, as with g_events.
Inbox<Message>* g_messages = nullptr;

int32_t DVC_CALL OnMessage(int32_t code, uintptr_t user, const uint8_t* message) {
    EXPECT_EQ(user, 55u);
    // Copies the eight bytes while the callback runs, so the test does not depend on how long the
    // message buffer stays valid.
    if (g_messages) g_messages->put(Message{code, std::vector<uint8_t>(message, message + 8)});
    return 0;
}

TEST_F(Manager, CameraMessagesReachTheStoredCallback) {
    Inbox<Message> inbox;
    g_messages = &inbox;
    auto cam = attachVxc410();
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ConnectCamera(lo_, hi_, &OnMessage, 55), DVC_SUCCESS);
    // Two words give the eight bytes that OnMessage copies; the other thirty are zero.
    uint32_t q[32] = {0x01020304, 0x05060708};
    ASSERT_EQ(cam->sendMessage(q), fw1394::status::kSuccess);
    ASSERT_TRUE(inbox.waitFor(1));
    const auto got = inbox.items();
    EXPECT_EQ(got[0].second.size(), 8u);
    // The camera is closed before the pointer is cleared and before the local inbox goes out of
    // scope, so a late message cannot reach a destroyed object.
    EXPECT_EQ(DVC_CloseCamera(lo_, hi_), DVC_SUCCESS);
    g_messages = nullptr;
}

// Shared by the test and both runs of OnCommand. The second command, its list and its answer
// buffer live here and not on the callback's stack, because that answer arrives after the callback
// that sent it has returned.
struct CommandState {
    uint32_t lo = 0, hi = 0;
    Inbox<int32_t> answers;
    int32_t nestedOperate = -1;
    uint8_t nestedAnswer[128] = {};
    uint8_t secondAnswer[128] = {};
    CameraCommand second{};
    CameraCommand* secondList[1] = {&second};
};

// Runs twice with the same user value. The command's address tells the runs apart: the test's own
// command triggers the nested calls, while `second` only records its flag, which ends the chain.
void DVC_CALL OnCommand(int32_t flag, uintptr_t user, CameraCommand* command) {
    auto* s = reinterpret_cast<CommandState*>(user);
    if (command != &s->second) {
        // From inside the callback: one command answered at once, and a
        // second list whose answer comes back through this callback.
        CameraCommand c = bustest::Command(1, s->nestedAnswer);
        // A local command is enough here, since this call returns with the answer already filled
        // in.
        s->nestedOperate = DVC_OperateCommand(s->lo, s->hi, &c);
        s->second = bustest::Command(1, s->secondAnswer);
        EXPECT_EQ(DVC_SendCommands(s->lo, s->hi, 1, s->secondList, &OnCommand, user), DVC_SUCCESS);
    }
    // Comes last, so a recorded flag means that this run has finished its writes. Two flags
    // therefore tell the test that all nested results can be read.
    s->answers.put(flag);
}

TEST_F(Manager, ACommandCallbackMaySendCommands) {
    attachVxc410();
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
    auto& state = keep<CommandState>();
    state.lo = lo_;
    state.hi = hi_;
    uint8_t answer[128] = {};
    CameraCommand first = bustest::Command(1, answer);
    CameraCommand* list[1] = {&first};
    // The user value is 0, so this call must be refused without running OnCommand, which would
    // read its state through a null pointer.
    EXPECT_EQ(DVC_SendCommands(lo_ + 1, hi_, 1, list, &OnCommand, 0), DVC_CAMERA_NOT_OPEN);
    ASSERT_EQ(DVC_SendCommands(lo_, hi_, 1, list, &OnCommand, reinterpret_cast<uintptr_t>(&state)), DVC_SUCCESS);
    ASSERT_TRUE(state.answers.waitFor(2));
    EXPECT_EQ(state.nestedOperate, DVC_SUCCESS);
    // The answer buffers start zeroed, so a 1 in the first byte shows that each of the three
    // commands was answered into its own buffer.
    EXPECT_EQ(state.nestedAnswer[0], 1);
    EXPECT_EQ(state.secondAnswer[0], 1);
    EXPECT_EQ(answer[0], 1);
}

// Asks for the lengths first, then reads the whole block. The extra element in each vector gives
// the facade a valid pointer even when a block has no values of one kind.
int FacadeInt(devcore::CProcessingEngine& engine, int id, int index) {
    PavetInterpolationsInterface* f = engine.Facade();
    int ints = 0, doubles = 0;
    f->GetParameterLen(id, ints, doubles);
    std::vector<int> i(size_t(ints) + 1);
    std::vector<double> d(size_t(doubles) + 1);
    f->GetParameter(id, i.data(), d.data());
    return i[size_t(index)];
}

TEST_F(Manager, OptionWordReachesEveryEngineAndLaterCameras) {
    attachVxc410(fw1394::SimCamera::kVxc410Id);
    auto later = attachVxc410(fw1394::SimCamera::kVxc410Id + 1);
    // Marked as configured so that DVC_OpenCamera below can do without an image.
    later->setFpgaConfigured(true);
    const uint32_t a = bustest::Lo(fw1394::SimCamera::kVxc410Id), b = a + 1;
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ConnectCamera(a, hi_, nullptr, 0), DVC_SUCCESS);
    CCameraManager& m = CCameraManager::Instance();
    // The switch is on before any word is sent, so the zeros below come from the word.
    EXPECT_EQ(FacadeInt(m.Camera(a, hi_)->engine(), PVI_ID_HF_RANDSCHALTER, 0), 1);

    int32_t word = 0x001;   // second byte 0: the border switch off
    EXPECT_EQ(DVC_Dispatch(0, 0, 11, nullptr), DVC_BAD_ARGUMENT);
    // Id 0, 0 addresses the manager itself: the word goes to the global engine and to the cameras
    // already open, and is kept for later ones.
    ASSERT_EQ(DVC_Dispatch(0, 0, 11, &word), DVC_SUCCESS);
    EXPECT_EQ(FacadeInt(m.Camera(a, hi_)->engine(), PVI_ID_HF_RANDSCHALTER, 0), 0);
    EXPECT_EQ(FacadeInt(m.GetGlobalEngine(), PVI_ID_HF_RANDSCHALTER, 0), 0);
    // A camera opened later gets the word too (it is configured: no image).
    ASSERT_EQ(DVC_OpenCamera(b, hi_, nullptr, 0, nullptr, 0), DVC_SUCCESS);
    EXPECT_EQ(FacadeInt(m.Camera(b, hi_)->engine(), PVI_ID_HF_RANDSCHALTER, 0), 0);
    // For one camera only: the manager's word stays.
    int32_t on = 0x101;
    // The second byte of 0x101 is 1, which turns the switch on again, here for camera `b` alone.
    ASSERT_EQ(DVC_Dispatch(b, hi_, 11, &on), DVC_SUCCESS);
    EXPECT_EQ(FacadeInt(m.Camera(b, hi_)->engine(), PVI_ID_HF_RANDSCHALTER, 0), 1);
    EXPECT_EQ(FacadeInt(m.Camera(a, hi_)->engine(), PVI_ID_HF_RANDSCHALTER, 0), 0);
    EXPECT_EQ(m.optionWord(), 0x001);
    // An id that is not open: 0, nothing changes.
    EXPECT_EQ(DVC_Dispatch(a + 7, hi_, 11, &on), DVC_SUCCESS);
    EXPECT_EQ(FacadeInt(m.Camera(a, hi_)->engine(), PVI_ID_HF_RANDSCHALTER, 0), 0);
}

TEST_F(Manager, PreviewSizeQueryFillsOnlyTheSize) {
    std::vector<uint8_t> pixels(8 * 4, 100);
    DvcImage source{};
    devcore::SetSinglePlaneImage(pixels.data(), 8, 4, 8, source);
    DvcDibPreviewParams p{};
    p.source = &source;
    // A marker: the query must overwrite it. The destination is still null from the zeroed record,
    // and that makes this call a size query.
    p.dibSize = -1;
    EXPECT_EQ(DVC_Dispatch(0, 0, 17, &p), DVC_SUCCESS);
    EXPECT_EQ(size_t(p.dibSize), devcore::GetDibSize(8, 4));
    EXPECT_EQ(DVC_Dispatch(0, 0, 17, nullptr), DVC_BAD_ARGUMENT);

    // With a destination the preview is drawn.
    std::vector<uint8_t> dib(size_t(p.dibSize), 0xEE);
    DvcImage destination{};
    // Only the data pointer is given; the call fills in the format. The buffer was filled with
    // 0xEE and the source is 100 throughout, so a first byte of 100 comes from the drawing.
    destination.data = dib.data();
    p.destination = &destination;
    EXPECT_EQ(DVC_Dispatch(0, 0, 17, &p), DVC_SUCCESS);
    EXPECT_EQ(destination.format, DVC_FORMAT_DIB);
    EXPECT_EQ(dib[0], 100);
}

TEST_F(Manager, CameraBoundExportsAnswer9ForAnIdThatIsNotOpen) {
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    VersionRecord v{};
    int32_t size = 0;
    int32_t data[4] = {};
    EXPECT_EQ(DVC_GetCameraVersion(1, 2, 0, &v), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(DVC_GetDataSize(1, 2, 0, &size), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(DVC_Dispatch(1, 2, 1, data), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(DVC_Update_Firmware(1, 2, ":00000001FF\n", 1, nullptr, 0), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(DVC_AbortAcquisition(1, 2), DVC_CAMERA_NOT_OPEN);
    // This id is not open either, yet the answer is the bad argument: the null pointer is checked
    // before the camera is looked up.
    EXPECT_EQ(DVC_GetDataSize(1, 2, 0, nullptr), DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_ProcessImage(nullptr, nullptr, nullptr), DVC_BAD_ARGUMENT);
}

TEST_F(Manager, StandardChartTable) {
    int32_t count = 0, white = 0;
    // Three values X, Y, Z for each of the 24 patches, filled with -1. Patch 3 begins at index 9,
    // so its Y is at index 10.
    std::vector<double> values(24 * 3, -1.0);
    ASSERT_EQ(DVC_Get_StandardXYZMatrix(1, values.data(), &count, &white), DVC_SUCCESS);
    EXPECT_EQ(count, 24);
    EXPECT_EQ(white, 3);
    EXPECT_GT(values[3 * 3 + 1], 50.0);   // the white patch's Y
    // Without a value array only the patch count and the white patch's index are reported.
    EXPECT_EQ(DVC_Get_StandardXYZMatrix(2, nullptr, &count, &white), DVC_SUCCESS);
    EXPECT_EQ(count, 140);
    EXPECT_EQ(white, 44);
    // A marker: an unknown table must leave the count untouched.
    count = 7;
    EXPECT_EQ(DVC_Get_StandardXYZMatrix(4, nullptr, &count, &white), DVC_BAD_ARGUMENT);
    EXPECT_EQ(count, 7);
}

} // namespace

namespace {

TEST_F(Manager, CameraLevelBVParameterComesFromTheCameraEngine) {
    attachVxc410();
    ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
    ASSERT_EQ(DVC_ConnectCamera(lo_, hi_, nullptr, 0), DVC_SUCCESS);
    // Block 2000 (interpolation) differs between this camera's engine and
    // the global one once the camera alone gets bit 0 off.
    int32_t word = 0x100;
    ASSERT_EQ(DVC_Dispatch(lo_, hi_, 11, &word), DVC_SUCCESS);
    // Reads a block in two calls, first with null arrays for the lengths and then with arrays of
    // that size.
    auto read = [&](uint32_t lo, uint32_t hi) {
        int32_t ni = 0, nd = 0;
        EXPECT_EQ(DVC_GetBVParameter(lo, hi, 2000, nullptr, &ni, nullptr, &nd), DVC_SUCCESS);
        std::vector<int32_t> ints(size_t(ni), -1);
        std::vector<double> doubles(size_t(nd) + 1, 0.0);
        EXPECT_EQ(DVC_GetBVParameter(lo, hi, 2000, ints.data(), &ni, doubles.data(), &nd), DVC_SUCCESS);
        return ints;
    };
    const std::vector<int32_t> camera = read(lo_, hi_);
    const std::vector<int32_t> global = read(0, 0);
    ASSERT_FALSE(camera.empty());
    // The global engine never received the word, so the two blocks must differ. Were the camera's
    // id ignored, both reads would give the same values.
    EXPECT_NE(camera, global);
    word = 0x101;
    ASSERT_EQ(DVC_Dispatch(lo_, hi_, 11, &word), DVC_SUCCESS);
    // Setting bit 0 again brings the camera's block back to the values of the global engine.
    EXPECT_EQ(read(lo_, hi_), global);
}

} // namespace
