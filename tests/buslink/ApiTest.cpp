/*
 * Exercises the BusL_ functions from the caller's side: registering callbacks, version queries,
 * record allocation, refusal of unknown cameras and settings read at init. The tests share the
 * BusFixture base, which provides the attached cameras and the objects kept for callbacks. The
 * checks rest on result codes, on buffers filled beforehand to reveal writes, and on captured
 * debug output.
 */
#include "fw1394/BusFixture.h"

#include <cstring>

namespace {

using namespace bustest;

struct Calls {
    std::mutex m;
    std::vector<std::pair<int32_t, uint64_t>> seen;
};

// `user` must be the address of a live Calls object, the one given to BusL_Init. The two halves
// are joined with `hi` on top: hi = 1 and lo = 2 are stored as 0x100000002.
void BUSL_CALL Record(int32_t code, uintptr_t user, uint32_t, uint32_t, uint32_t lo, uint32_t hi) {
    auto* c = reinterpret_cast<Calls*>(user);
    std::lock_guard<std::mutex> g(c->m);
    c->seen.emplace_back(code, (uint64_t(hi) << 32) | lo);
}

class Api : public BusFixture {};

TEST_F(Api, InitRegistersACallbackPairOnce) {
    Calls& calls = keep<Calls>();
    EXPECT_EQ(BusL_Init(&Record, reinterpret_cast<uintptr_t>(&calls)), BUSL_OK);
    // The same pair again is accepted but not stored twice: the first BusL_UnRegisterGenCB below
    // removes it and the second finds nothing.
    EXPECT_EQ(BusL_Init(&Record, reinterpret_cast<uintptr_t>(&calls)), BUSL_OK);
    EXPECT_EQ(BusL_UnRegisterGenCB(&Record, reinterpret_cast<uintptr_t>(&calls)), BUSL_OK);
    EXPECT_EQ(BusL_UnRegisterGenCB(&Record, reinterpret_cast<uintptr_t>(&calls)), BUSL_ERR_FAILED);
    // An init without a callback is valid.
    EXPECT_EQ(BusL_Init(nullptr, 0), BUSL_OK);
    EXPECT_EQ(BusL_Exit(), BUSL_OK);
    // A later init starts over.
    EXPECT_EQ(BusL_Init(&Record, 7), BUSL_OK);
    EXPECT_EQ(BusL_UnRegisterGenCB(&Record, 8), BUSL_ERR_FAILED);
    EXPECT_EQ(BusL_UnRegisterGenCB(&Record, 7), BUSL_OK);
}

TEST_F(Api, VersionQueries) {
    VersionRecord v;
    // The fill pattern makes a write by the refused query visible in the comparison with
    // `untouched`.
    std::memset(&v, 0x5A, sizeof v);
    const VersionRecord untouched = v;
    EXPECT_EQ(BusL_GetVersion(1, &v), BUSL_ERR_NOT_AVAILABLE);
    EXPECT_EQ(std::memcmp(&v, &untouched, sizeof v), 0);
    EXPECT_EQ(BusL_GetVersion(2, &v), BUSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(BusL_GetVersion(0, nullptr), BUSL_ERR_BAD_PARAMETER);
    // The fields below mean something only after a success, so a failure ends the test here.
    ASSERT_EQ(BusL_GetVersion(0, &v), BUSL_OK);
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 1);
    // Year and month are checked as ranges, unlike the fixed version numbers.
    EXPECT_GE(v.year, 2020);
    EXPECT_GE(v.month, 1);
    EXPECT_LE(v.month, 12);
    EXPECT_STREQ(v.text, "BusLink.dll accessing special OHCI-compatible 1394-Drivers (*.sys)");
}

TEST_F(Api, RecordAllocatorsSizeForTheirEntries) {
    struct Case {
        void* (*alloc)(int32_t);
        int32_t n;
        size_t bytes;
    };
    // The lambdas turn the typed results into void* so that one table can hold the different
    // allocators. `bytes` is the least size a block must have: 44 entries of FRAME_SEQUENCE need 4
    // + 12 * 44 = 532. A larger block passes as well.
    const Case cases[] = {
        {[](int32_t n) -> void* { return BusL_Alloc_FRAME_FEATURES(n); }, 0, 16},
        {[](int32_t n) -> void* { return BusL_Alloc_FRAME_FEATURES(n); }, 3, 32},
        {[](int32_t n) -> void* { return BusL_Alloc_FRAME_SEQUENCE(n); }, 0, 16},
        {[](int32_t n) -> void* { return BusL_Alloc_FRAME_SEQUENCE(n); }, 44, 4 + 12 * 44},
        // With 0 or 1 words the record itself is larger than its words'
        // end: the block holds the whole record, so it may be assigned.
        {[](int32_t n) -> void* { return BusL_Alloc_ACQPARA(n); }, 0, sizeof(ACQPARA)},
        {[](int32_t n) -> void* { return BusL_Alloc_ACQPARA(n); }, 1, sizeof(ACQPARA)},
        {[](int32_t n) -> void* { return BusL_Alloc_ACQPARA(n); }, 44, offsetof(ACQPARA, words) + 4 * 44},
    };
    for (const auto& c : cases) {
        void* p = c.alloc(c.n);
        ASSERT_NE(p, nullptr) << c.n;
        std::memset(p, 0xA5, c.bytes);   // the sanitizer catches a short block
        BusL_Free(p);
    }
    // Assigning a whole record writes sizeof(ACQPARA) bytes, even though no words were asked for.
    ACQPARA* acq = BusL_Alloc_ACQPARA(0);
    ASSERT_NE(acq, nullptr);
    *acq = ACQPARA{};
    EXPECT_EQ(acq->count, 0);
    BusL_Free(acq);
    // Negative counts must give null, not a block of some wrapped size.
    EXPECT_EQ(BusL_Alloc_FRAME_FEATURES(-1), nullptr);
    EXPECT_EQ(BusL_Alloc_ACQPARA(-5), nullptr);
    // Freeing null must be harmless.
    BusL_Free(nullptr);
}

TEST_F(Api, UnknownCameraIsRefusedEverywhere) {
    // A camera is on the bus, so the refusals below come from the wrong id and not from an empty
    // bus.
    auto cam = attach();
    ASSERT_EQ(BusL_Init(nullptr, 0), BUSL_OK);
    const uint32_t lo = 0x11111111, hi = 0x22222222;
    VersionRecord v{};
    // An arbitrary value that must survive both calls that receive its address; it is checked
    // after the second one.
    int32_t value = 77;
    CameraCommand cmd{};
    EXPECT_EQ(BusL_DisconnectCamera(lo, hi), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(BusL_GetCameraVersion(lo, hi, &v), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(BusL_Get1394DriverVersion(lo, hi, &v), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(BusL_GetFPGAStatus(lo, hi, &value), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(BusL_OperateCommand(lo, hi, &cmd), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(BusL_CloseFrameTransfer(lo, hi), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(BusL_AbortAcquisition(lo, hi), BUSL_ERR_NOT_HELD);
    // This call reports an unknown camera with a constant of its own, not with BUSL_ERR_NOT_HELD.
    EXPECT_EQ(BusL_GetFrameTransferMode(lo, hi), BUSL_TRANSFER_NOT_HELD);
    EXPECT_EQ(BusL_ConnectCamera(lo, hi, nullptr, 0), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(BusL_InternConfig(lo, hi, &value, 0x48524553), BUSL_ERR_NOT_HELD);   // "HRES"
    EXPECT_EQ(value, 77);
    // BusL_CanHandle says BUSL_ERR_FAILED for the unknown id. The next line is the counter-check:
    // the attached camera is accepted although this test never connects it.
    EXPECT_EQ(BusL_CanHandle(lo, hi), BUSL_ERR_FAILED);
    EXPECT_EQ(BusL_CanHandle(Lo(cam->uniqueId()), Hi(cam->uniqueId())), BUSL_OK);
}

TEST_F(Api, RegistrySettingsAreReadAtInit) {
    // With other tests in the process, an earlier init may already have read the settings, and the
    // value written below would not be seen.
    if (TestsInProcess() > 1) GTEST_SKIP() << "needs a fresh process";
    ASSERT_TRUE(pfreg::SetDword(pfreg::Root::CurrentUser, "Software\\Dravenik_QRN\\BusLink", "REPORTS",
                                0x40000000));
    // Capturing has to start before BusL_Init, which writes the lines checked below.
    pfbase::DebugOutputCapture trace;
    Calls& calls = keep<Calls>();
    ASSERT_EQ(BusL_Init(&Record, reinterpret_cast<uintptr_t>(&calls)), BUSL_OK);
    EXPECT_TRUE(trace.contains("reportbits=40000000\n"));
    EXPECT_TRUE(trace.contains("Devicenotification-Thread running"));
    // Read once per library lifetime only.
    trace.clear();
    // The trace was cleared just before, so a "reportbits=" found now could only come from this
    // second init.
    BusL_Init(nullptr, 0);
    EXPECT_FALSE(trace.contains("reportbits="));
    // The admin copies the report bits into the devices it connects.
    auto cam = attach();
    trace.clear();
    // Clearing the trace first ties the two lines checked below to this connect.
    ASSERT_EQ(BusL_ConnectCamera(Lo(cam->uniqueId()), Hi(cam->uniqueId()), nullptr, 0), BUSL_OK);
    EXPECT_TRUE(trace.contains("Open1394 OK"));
    EXPECT_TRUE(trace.contains("BusL_ConnectCamera: res=0\n"));
}

} // namespace
