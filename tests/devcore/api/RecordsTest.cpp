/*
 * Checks how caller records are adapted to the API version and copied for processing, and how
 * camera ids are decoded. The version is process-wide state, so the test that sets it through
 * DVC_SetApiVersion restores 0 on leaving; the other gate tests pass a version directly. The last
 * test loads the built module and calls through its exported symbol instead of linked code.
 */
#include "api/ApiVersion.h"
#include "devcore/DvcRecords.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace devcore;

namespace {

// Restores the process-wide API version after a test.
struct ApiVersionScope {
    // Runs on a failed assertion too, so a later test still starts from version 0.
    ~ApiVersionScope() { DVC_SetApiVersion(0); }
};

// The two newer words are filled with their own byte offsets, 52 and 56, so a mix-up of the two
// shows in the value. exposureTicks is the control that no gate may touch.
DvcImage ImageWithNewerWords() {
    DvcImage img{};
    img.exposureTicks = 100;
    img.fineExposure = 52;
    img.whiteLevel = 56;
    return img;
}

} // namespace

TEST(ApiVersionGate, VersionZeroClearsTheImageWordsAt52And56) {
    ApiVersionScope restore;
    EXPECT_EQ(GetApiVersion(), 0);
    DvcImage img = ImageWithNewerWords();
    ApplyVersionGate(img, GetApiVersion());
    EXPECT_EQ(img.fineExposure, 0);
    EXPECT_EQ(img.whiteLevel, 0);
    EXPECT_EQ(img.exposureTicks, 100);
    EXPECT_EQ(DVC_SetApiVersion(1), DVC_SUCCESS);
    DvcImage kept = ImageWithNewerWords();
    ApplyVersionGate(kept, GetApiVersion());
    EXPECT_EQ(kept.fineExposure, 52);
    EXPECT_EQ(kept.whiteLevel, 56);
}

TEST(ApiVersionGate, ScanRecordsKeepEachFieldFromItsVersion) {
    struct Case {
        int version;
        int fine, filter;
    };
    // Version 0 clears both fields, 3 lets fineExposure through but still clears scanFilterSet,
    // and 4 keeps both.
    for (Case c : {Case{0, 0, 0}, Case{3, 7, 0}, Case{4, 7, 2}}) {
        DvcScanParams p{};
        p.fineExposure = 7;
        p.scanFilterSet = 2;
        p.exposureTicks = 9;
        ApplyVersionGate(p, c.version);
        EXPECT_EQ(p.fineExposure, c.fine) << c.version;
        EXPECT_EQ(p.scanFilterSet, c.filter) << c.version;
        EXPECT_EQ(p.exposureTicks, 9);
    }
    DvcShadingParams sh{};
    sh.acquisition.fineExposure = 3;
    sh.averageFrames = 4;
    ApplyVersionGate(sh, 0);
    EXPECT_EQ(sh.acquisition.fineExposure, 0);
    EXPECT_EQ(sh.averageFrames, 4);
}

TEST(ApiVersionGate, ScanAssembleGatesTheCallersImages) {
    DvcImage frame = ImageWithNewerWords(), a = ImageWithNewerWords(), b = ImageWithNewerWords();
    // The null entry in the middle must be stepped over: b, behind it, still has to be gated.
    DvcImage* list[3] = {&a, nullptr, &b};
    DvcScanAssembleParams p{};
    p.frame = &frame;
    p.images = list;
    p.imageCount = 3;
    ApplyVersionGate(p, 0);
    EXPECT_EQ(frame.whiteLevel, 0);
    EXPECT_EQ(a.fineExposure, 0);
    EXPECT_EQ(b.whiteLevel, 0);
}

TEST(Records, CompactProcessCopyTakesTheNamedFieldsOnly) {
    DvcProcessParams src{};
    src.steps[0] = 30;
    src.steps[19] = 5;
    int data = 0;
    src.stepData[3] = &data;
    src.step13Data = &data;
    src.regionHeight = 480;
    src.outputBinning = 2;
    src.engineWords[4] = 9;
    src.reserved148 = 77;
    src.rawFactors[3] = 1.5;
    src.furtherFactors[2] = 0.25;
    src.reserved[0] = 1;
    // No initializer here. The zeros expected below for reserved148 and reserved[0] show that the
    // source's 77 and 1 did not travel.
    DvcProcessParams copy;
    CopyProcessingRecord(src, copy);
    EXPECT_EQ(copy.steps[19], 5);
    EXPECT_EQ(copy.stepData[3], &data);
    EXPECT_EQ(copy.step13Data, &data);
    EXPECT_EQ(copy.regionHeight, 480);
    EXPECT_EQ(copy.engineWords[4], 9);
    EXPECT_EQ(copy.rawFactors[3], 1.5);
    EXPECT_EQ(copy.furtherFactors[2], 0.25);
    EXPECT_EQ(copy.reserved148, 0);
    EXPECT_EQ(copy.reserved[0], 0);
}

TEST(Records, CameraIdsGiveModelCodesAndUniversalBoards) {
    EXPECT_EQ(DvcModelCode(0, 0x2D), 0x2D0000u);
    // The low byte of the second word, 0x2D, goes above the upper half of the first, 0x0012,
    // giving 0x2D0012. The lower half 0x0034 and the upper three bytes of the second word drop
    // out.
    EXPECT_EQ(DvcModelCode(0x00120034, 0x52E7A900 | 0x2D), 0x2D0012u);
    EXPECT_EQ(DvcCompanyId(0x52E7A92D), 0x52E7A9u);
    EXPECT_TRUE(DvcIsUniversalId(0xFFFFFFFF, 0x2F));
    EXPECT_FALSE(DvcIsUniversalId(0xFFFF0000, 0x2F));
}

TEST(DevCoreModule, ExportsOnlyItsEntryPoints) {
    // The path is relative, so the test must run in the directory that holds DevCore.so.
    void* lib = dlopen("./DevCore.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto setVersion = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(lib, "DVC_SetApiVersion"));
    ASSERT_NE(setVersion, nullptr);
    EXPECT_EQ(setVersion(4), DVC_SUCCESS);
    EXPECT_EQ(setVersion(0), DVC_SUCCESS);
    EXPECT_EQ(dlsym(lib, "_ZN7devcore13GetApiVersionEv"), nullptr);   // devcore::GetApiVersion()
    dlclose(lib);
}
