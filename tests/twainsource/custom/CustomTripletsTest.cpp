// The custom triplets through the device source's triplet entry and the
// shading references of the hardware object, over the scripted camera API:
// reference files taken, saved, checked and loaded back, the list of
// references and its selection, the failures the camera API reports, the
// live poll, the histogram block, abort and the progress callbacks.
#include "Hardware.h"
#include "HardwareTestSupport.h"
#include "KovixTwain.h"
#include "ShadingFiles.h"

#include "common/TwainSourceDD.h"
#include "registry/Registry.h"
#include "twain/Constants.h"

#include "base/Bitmap.h"
#include "base/DataFolders.h"
#include "base/Delay.h"
#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"
#include "base/Interaction.h"
#include "../../platform/TestFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The camera file tag of the fixture's camera: the scripted camera API's
// type name and the camera id.
constexpr const char* kTag = "Scripted 4711";

// The device source with the hardware object the test owns, and its state.
class Source : public CKovixTwain {
public:
    // Connects the source to a hardware object the test owns, or detaches it when given null. Only
    // a real object goes through ConnectHardware. Detach before the object is destroyed, since the
    // source keeps the bare pointer.
    void Attach(CHardware* hardware) {
        m_pHardware = hardware;
        if (hardware) ConnectHardware(hardware);
    }
    // Writes the state directly, so a test can put the source into any TWAIN state without
    // opening, enabling or transferring first.
    void SetState(int32_t state) { m_State = state; }
    // Enters at DispatchTriplet2 and returns its return code. The reason for a failure is read
    // separately with GetConditionCode.
    TW_UINT16 Triplet(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return DispatchTriplet2(dg, dat, msg, data);
    }
};

// The scripted camera API's reference exports.
struct RefScript {
    void (*SetRefLength)(int, uint32_t) = nullptr;
    uint32_t (*RefBlock)(int, void*, uint32_t) = nullptr;
    // Looks up the two script exports in the camera library that is already in the process. It
    // must run after LoadCameraApiLibrary, and again after each reload, because the pointers
    // belong to that one load. It returns false when the library or either export is missing.
    bool Bind() {
        std::string path;
        if (!camapi::GetCameraApiLibraryPath(&path)) return false;
        // RTLD_NOLOAD gives a handle only if the library is already loaded. The test therefore
        // scripts the same instance that the hardware object calls, and never pulls in a second
        // copy with a state of its own.
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return false;
        SetRefLength = reinterpret_cast<void (*)(int, uint32_t)>(::dlsym(h, "ScriptSetRefLength"));
        RefBlock = reinterpret_cast<uint32_t (*)(int, void*, uint32_t)>(::dlsym(h, "ScriptRefBlock"));
        ::dlclose(h);
        // The handle is closed already, but that drops only the reference taken here. The pointers
        // stay good while camapi keeps the library loaded.
        return SetRefLength && RefBlock;
    }
    // The block in the camera: 0 black, 1 white.
    Bytes InCamera(int which) const {
        // The first call passes no buffer and only asks for the length; the second copies that
        // many bytes. Without a reference in the camera the length is 0 and the result is an empty
        // block.
        Bytes block(RefBlock(which, nullptr, 0));
        RefBlock(which, block.data(), uint32_t(block.size()));
        return block;
    }
};

// Rows of the camera API's binding table the tests count.
enum Row : int {
    // These numbers are the row indexes given to script_.Calls and script_.SetAnswer, so they have
    // to stay in step with the order of the binding table. A shifted row would count or fail a
    // different camera call.
    kGrab = 17,
    kAbort = 19,
    kGetBlackRef = 22,
    kBlackRefLength = 23,
    kSaveBlackRef = 24,
    kRestoreBlackRef = 25,
    kGetWhiteRef = 26,
    kWhiteRefLength = 27,
    kGetWhiteTable = 28,
    kSetWhiteTable = 29,
};

// Stores a 32-bit value at a word index, low byte first, whatever the byte order of the machine.
// PutWord(block, 0, 128) writes the bytes 80 00 00 00 at offsets 0 to 3. The block must already
// reach past that word.
void PutWord(Bytes& block, size_t word, uint32_t value) {
    for (int i = 0; i < 4; ++i) block[word * 4 + size_t(i)] = uint8_t(value >> (8 * i));
}

// A block of the camera API's layout: size, tag, ..., tag; the samples are
// `seed` so that two blocks differ.
Bytes Block(uint32_t length, uint32_t tag, uint32_t seed) {
    // The samples are written to all words first, and the frame words then go over them, so the
    // order matters. With length 128 and seed 7, word 0 is 128, word 1 the tag, words 2 to 30 hold
    // 9 to 37, and word 31 is the tag again. The length has to be a multiple of 4, or the closing
    // tag would not end the block.
    Bytes block(length);
    for (size_t w = 0; w < length / 4; ++w) PutWord(block, w, seed + uint32_t(w));
    PutWord(block, 0, length);
    PutWord(block, 1, tag);
    PutWord(block, length / 4 - 1, tag);
    return block;
}

// A file that cannot be opened gives an empty result rather than an error. A comparison with a
// non-empty block thus also proves that the file exists.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter block leaves no tail of an earlier file. The stream closes on
// return, and the code under test then reads the complete file.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> ListValues(CTWAINCap* cap) {
    std::vector<std::string> values;
    std::string text;
    // GetString moves this position on from -1 with each call and returns false past the last
    // entry, which ends the loop.
    int position = -1;
    while (cap->GetString(&text, CAPITEM_VALUE, &position)) values.push_back(text);
    return values;
}

// Returns the text of the current entry, or an empty string if the capability hands none over.
std::string Current(CTWAINCap* cap) {
    std::string text;
    cap->GetString(&text, CAPITEM_CURRENT, nullptr);
    return text;
}

// Compares whole entries, so "Ref" does not match "Ref1".
bool Contains(const std::vector<std::string>& values, const std::string& text) {
    return std::find(values.begin(), values.end(), text) != values.end();
}

// Fixture that joins a device source, a hardware object and the scripted camera library over a
// private folder. Tests send triplets through source_ or call hw_ directly, then compare three
// places: the block in the camera (refs_), the file on disk and the entries of list_. script_
// counts the camera calls and makes chosen ones fail. SetUp must load the library before binding
// the scripts and before building the hardware object, which reads the camera summary through it.
class Custom : public ::testing::Test {
protected:
    // Points the registry root and the common data folder into the test's own folder, so reference
    // files and settings stay out of the machine's real ones.
    Custom()
        : folder_("custom"),
          root_(folder_.path().string()),
          common_(pfbase::DataFolder::CommonAppData, (folder_.path() / "common").string()) {}

    // Unloading first gives each test a freshly loaded library, whatever ran before it. Both Bind
    // calls need that load, and Reset then clears the script before the hardware object makes its
    // first camera call.
    void SetUp() override {
        camapi::UnloadCameraApiLibrary();
        ASSERT_EQ(camapi::LoadCameraApiLibrary(1, hwtest::Folder("camapi-scripted").c_str(), nullptr, false), 87);
        ASSERT_TRUE(script_.Bind());
        ASSERT_TRUE(refs_.Bind());
        script_.Reset();
        source_.CreateCapabilities();
        hw_ = NewHardware();
        source_.Attach(hw_.get());
        // State 4 is where the source takes settings. The tests of the state rules change it
        // themselves.
        source_.SetState(4);
        // A borrowed pointer to the list of this first hardware object. A test that replaces hw_
        // has to fetch the list again before using it.
        list_ = hw_->GetCap(ICAP_SHADING_REFERENCE);
        folderText_ = CommonDataFolder();
        ASSERT_FALSE(folderText_.empty());
    }
    // The order matters: the source lets go of the hardware object before it is destroyed, and
    // both that and the script reset happen while the library is still loaded. The camera list is
    // global and is emptied so that the next test does not inherit this camera.
    void TearDown() override {
        source_.Attach(nullptr);
        hw_.reset();
        script_.Reset();
        CameraList() = HardwareCameraList{};
        camapi::UnloadCameraApiLibrary();
    }

    // A hardware object on the scripted camera, slot 0, as the camera's
    // initialisation leaves it for the references: the camera's identity,
    // the list of references, automatic brightness on and a live format
    // whose mode record is the scripted camera's frame (live runs only on
    // one).
    std::unique_ptr<CHardware> NewHardware() {
        auto hw = std::make_unique<CHardware>(&source_);
        // The camera list is global, not part of the hardware object. Slot 0 holds the one
        // scripted camera, and the summary and id below fill the same slot.
        CameraList().guids[0] = hwtest::kScriptedGuid;
        CameraList().count = 1;
        // The type summary as the camera API reports it, as the camera's
        // initialisation and every live start read it.
        EXPECT_EQ(camapi::ucxGetCameraTypeSummary(hwtest::kScriptedGuid & 0xFFFFFFFF, hwtest::kScriptedGuid >> 32,
                                                  &hw->Records().m_summaries[0]),
                  0);
        // Together with the type name from the summary this gives the tag in kTag. Another id here
        // would change the reference file names and break the path checks.
        hw->Records().m_cameraIds[0] = "4711";
        CTWAINCap* list = CTWAINCap::CreateEnumeration(ICAP_SHADING_REFERENCE, TWTY_STR255, 0, &source_, true, 1);
        hw->Records().m_caps.Add(list);
        CTWAINCap* autoBright = CTWAINCap::CreateOneValue(ICAP_AUTOBRIGHT, TWTY_BOOL, 0, &source_, true, 1);
        // Automatic brightness starts at 1 because a take switches it off and has to put it back.
        // Starting at 0, a missing restore would not show.
        autoBright->SetValue(1, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        hw->Records().m_caps.Add(autoBright);
        liveMode_.m_ModeId = 1;
        liveMode_.m_Position = 1;
        liveMode_.m_Width = 150;
        liveMode_.m_Height = 80;
        liveMode_.m_Channels = 3;
        liveMode_.m_Bits = 8;
        liveMode_.m_BytesPerSample = 1;
        CTWAINCap* live = CTWAINCap::CreateEnumeration(ICAP_LIVE_FORMAT_ID, TWTY_UINT16, 0, nullptr, false,
                                                       CAPACCESS_RESTRICT);
        // SetValue hands back the entry it made for the mode id, and the mode record is hung on
        // that entry. The record is the fixture's own member, so a second hardware object made in
        // the same test points at the same one.
        CCapItem* item = nullptr;
        live->SetValue(liveMode_.m_ModeId, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
        if (item) item->SetUserData(&liveMode_);
        hw->Records().m_caps.Add(live);
        return hw;
    }

    // Sends a name in a zeroed buffer of 260 bytes. At most 259 are copied, so the text always
    // ends in a zero: "Named.srf" takes 9 bytes and the other 251 stay zero.
    TW_UINT16 Shading(TW_UINT16 msg, const std::string& name) {
        std::vector<char> buffer(260, 0);
        std::memcpy(buffer.data(), name.data(), std::min<size_t>(name.size(), 259));
        return source_.Triplet(DG_IMAGE, DAT_SHADING_REFERENCE, msg, buffer.data());
    }
    // Reads back the name the application gave. The buffer is filled with '?' beforehand, so a
    // terminator found in it must have been written by the source.
    std::string GetCurrentName() {
        std::vector<char> buffer(260, '?');
        EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_SHADING_REFERENCE, MSG_GETCURRENT, buffer.data()), TWRC_SUCCESS);
        EXPECT_NE(std::memchr(buffer.data(), 0, buffer.size()), nullptr);
        return std::string(buffer.data());
    }
    // Looks in the hardware object first and then in the source, because the two hold different
    // capabilities. A capability neither has reads as -1, which fails an equality check instead of
    // ending the test run. It needs hw_ to exist.
    double Cap(uint32_t id) {
        CTWAINCap* cap = hw_->GetCap(id);
        if (!cap) cap = source_.GetCap(id);
        return cap ? cap->GetCurrentValue() : -1;
    }
    // The scripted camera's default block lengths, 32 words for white and 24 for black. As they
    // differ, a block of the wrong kind is also a block of the wrong size.
    uint32_t WhiteLength() { return 128; }
    uint32_t BlackLength() { return 96; }

    // Members are built in this order and destroyed in reverse. The two folder redirections take
    // their path from folder_, so it comes first, and hw_ follows the source and the mode record
    // it points at.
    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
    pfbase::ScopedDataFolder common_;
    hwtest::Script script_;
    RefScript refs_;
    Source source_;
    CMode liveMode_;   // outlives the hardware object that points at it
    std::unique_ptr<CHardware> hw_;
    CTWAINCap* list_ = nullptr;
    // The data folder's path with its closing slash, so file names are appended to it directly.
    std::string folderText_;
};

// ---------------------------------------------------------------------------
// Files and their checks.

TEST_F(Custom, ReferenceFilesLieInTheCommonDataFolderUnderTheCameraTag) {
    // White and black files differ in their ending, " Srf" against " bSrf". The older black name
    // carries only the camera type and no id, so two cameras of one type would share it.
    EXPECT_EQ(hw_->BlackReferencePath(), folderText_ + "Black." + kTag + " bSrf");
    EXPECT_EQ(hw_->OlderBlackReferencePath(), folderText_ + "Black.Scripted bSrf");
    EXPECT_EQ(hw_->WhiteReferencePath("Bright"), folderText_ + "Bright." + kTag + " Srf");
    EXPECT_EQ(folderText_, (folder_.path() / "common" / "Vemor VXC410").string() + "/");
}

// Each case spoils one property of an otherwise valid block, so the check named for it is the one
// that must answer. The same file then goes through the loader, to show that the verdict decides
// what the camera receives.
TEST_F(Custom, AWhiteReferenceFileIsCheckedBeforeTheCameraSeesIt) {
    const uint32_t n = WhiteLength();
    struct Case {
        const char* what;
        Bytes bytes;
        ReferenceCheck check;
    };
    Bytes wrongFirst = Block(n, kWhiteReferenceTag, 7);
    // The file still has 128 bytes, but its first word says 124, so only the comparison of that
    // word can fail.
    PutWord(wrongFirst, 0, n - 4);
    Bytes wrongTag = Block(n, kWhiteReferenceTag, 7);
    PutWord(wrongTag, 1, 0x54534554);
    Bytes wrongLast = Block(n, kWhiteReferenceTag, 7);
    PutWord(wrongLast, n / 4 - 1, 0);
    // A complete black reference, built at the white length so that the tag alone gives it away.
    Bytes black = Block(n, kBlackReferenceTag, 7);
    Bytes longer = Block(n, kWhiteReferenceTag, 7);
    longer.push_back(0);
    Bytes shorter = Block(n, kWhiteReferenceTag, 7);
    // Cut by one word to 124 bytes, while the first word still says 128. The length of the file is
    // judged before its contents.
    shorter.resize(n - 4);
    const std::vector<Case> cases = {
        {"valid", Block(n, kWhiteReferenceTag, 7), ReferenceCheck::Valid},
        {"short", shorter, ReferenceCheck::Length},
        {"long", longer, ReferenceCheck::Length},
        {"empty", Bytes(), ReferenceCheck::Length},
        {"wrong first word", wrongFirst, ReferenceCheck::FirstWord},
        {"wrong tag", wrongTag, ReferenceCheck::Tag},
        {"black tag", black, ReferenceCheck::Tag},
        {"wrong last word", wrongLast, ReferenceCheck::LastWord},
    };
    // The loader takes the current entry of the list as the name, so "Field" has to be current for
    // the file written below to be looked up.
    list_->SetString("Field", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, false, nullptr, false);
    // Seed 99 makes the samples differ from those of the seed 7 cases, so the two tables cannot be
    // mistaken for each other below.
    const Bytes before = Block(n, kWhiteReferenceTag, 99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = hw_->WhiteReferencePath("Field");
        WriteFile(path, c.bytes);
        Bytes read;
        EXPECT_EQ(ReadReferenceFile(path, n, kWhiteReferenceTag, &read), c.check);
        // The output holds bytes only for a valid file; a refused one hands nothing to the caller.
        EXPECT_EQ(read.empty(), c.check != ReferenceCheck::Valid);
        // Through the loader: only a valid file reaches the camera.
        script_.Reset();
        // Puts a known table into the camera. It counts as one kSetWhiteTable call, hence the
        // expected 1 without a load and 2 with one.
        ASSERT_EQ(camapi::ucxSetWhiteTable(hwtest::kScriptedGuid & 0xFFFFFFFF, hwtest::kScriptedGuid >> 32,
                                           before.data()),
                  0);
        // Set to true in advance, so that false afterwards shows the failed load cleared it.
        hw_->Records().m_bWhiteRefValid = true;
        hw_->LoadShadingReference(list_);
        const bool valid = c.check == ReferenceCheck::Valid;
        EXPECT_EQ(script_.Calls(kSetWhiteTable), valid ? 2 : 1);
        EXPECT_EQ(hw_->Records().m_bWhiteRefValid, valid);
        // A refused file leaves the earlier table in the camera untouched, although the valid flag
        // is false by then.
        EXPECT_EQ(refs_.InCamera(1), valid ? c.bytes : before);
    }
    // A missing file loads nothing either.
    std::filesystem::remove(hw_->WhiteReferencePath("Field"));
    Bytes read;
    // A missing file has an answer of its own, apart from an empty one, which counts as a wrong
    // length.
    EXPECT_EQ(ReadReferenceFile(hw_->WhiteReferencePath("Field"), n, kWhiteReferenceTag, &read),
              ReferenceCheck::Missing);
    script_.Reset();
    hw_->LoadShadingReference(list_);
    EXPECT_EQ(script_.Calls(kSetWhiteTable), 0);
    EXPECT_FALSE(hw_->Records().m_bWhiteRefValid);
}

// The white block has the right length and the wrong tag; the cut one has 48 bytes while its first
// word says 96. Neither may lead to a restore call.
TEST_F(Custom, ABlackReferenceFileIsCheckedTheSameWay) {
    const uint32_t n = BlackLength();
    Bytes white = Block(n, kWhiteReferenceTag, 1);
    Bytes cut = Block(n, kBlackReferenceTag, 1);
    cut.resize(n / 2);
    for (const Bytes& bad : {white, cut}) {
        WriteFile(hw_->BlackReferencePath(), bad);
        script_.Reset();
        hw_->LoadBlackReference();
        EXPECT_EQ(script_.Calls(kRestoreBlackRef), 0);
        EXPECT_FALSE(hw_->Records().m_bBlackRefValid);
    }
    // A camera API that cannot tell the length loads nothing.
    WriteFile(hw_->BlackReferencePath(), Block(n, kBlackReferenceTag, 1));
    script_.Reset();
    // The file on disk is valid this time, so the refusal can come only from the failed length
    // query.
    script_.SetAnswer(kBlackRefLength, 3);
    hw_->LoadBlackReference();
    EXPECT_EQ(script_.Calls(kRestoreBlackRef), 0);
    EXPECT_FALSE(hw_->Records().m_bBlackRefValid);
}

// The second block is longer and has other samples, so the comparison would catch both a kept old
// file and a mix of the two.
TEST_F(Custom, WritingAReferenceReplacesTheFileWholeOrNotAtAll) {
    const std::string path = folderText_ + "Whole.bin";
    const Bytes first = Block(64, kWhiteReferenceTag, 1);
    const Bytes second = Block(128, kWhiteReferenceTag, 2);
    ASSERT_TRUE(WriteReferenceFile(path, first));
    ASSERT_TRUE(WriteReferenceFile(path, second));
    EXPECT_EQ(ReadFile(path), second);
    // Into a folder that does not exist: nothing, and no leftovers.
    EXPECT_FALSE(WriteReferenceFile(folderText_ + "missing/Whole.bin", first));
    // Counts everything in the data folder. Only Whole.bin may be there, so a helper file left
    // behind by any of the three writes would raise the count.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folderText_)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(Custom, BaseNamesDropTheFolderAndTheLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/refs/Ref1.tif", "Ref1"}, {"C:\\refs\\Ref1.tif", "Ref1"}, {"Ref1", "Ref1"},
        {"/a.b/Ref.1.srf", "Ref.1"}, {"/refs/", ""},
    };
    // The folder is cut first, at a slash of either kind, and then the last extension.
    // "/a.b/Ref.1.srf" becomes "Ref.1.srf" and then "Ref.1"; the dot in the folder name plays no
    // part. A path that ends in a slash has an empty base name.
    for (const auto& [name, base] : cases) EXPECT_EQ(ReferenceBaseName(name), base) << name;
}

// ---------------------------------------------------------------------------
// The black reference.

TEST_F(Custom, ABlackReferenceIsTakenSavedAndRestoredAtTheNextInitialisation) {
    // Starts at -1 so that the expected 0 must have been written by the source. The camera API's
    // result comes back through this buffer, apart from the triplet's own return code.
    int32_t result = -1;
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_BLACK_SHADING_REFERENCE, MSG_GET, &result), TWRC_SUCCESS);
    EXPECT_EQ(result, 0);
    const Bytes taken = refs_.InCamera(0);
    ASSERT_EQ(taken.size(), BlackLength());
    // The file must hold exactly the bytes the camera reports for its black reference.
    EXPECT_EQ(ReadFile(hw_->BlackReferencePath()), taken);
    EXPECT_TRUE(hw_->Records().m_bBlackRefValid);
    EXPECT_EQ(Cap(ICAP_AUTOBRIGHT), 1.0);   // switched off for the take, back after it
    EXPECT_EQ(script_.Calls(kAbort), 0);    // live was off
    EXPECT_EQ(script_.Calls(kGrab), 1);     // and is started afterwards
    EXPECT_TRUE(hw_->Live().LiveState().m_bLive);

    // The next opening: a new camera object without a reference, and the
    // initialisation's load puts the file's bytes back.
    source_.Attach(nullptr);
    // The reset of the script empties the scripted camera, while the file stays in the test
    // folder. The new object is made after it, as NewHardware already reads the summary from the
    // camera API.
    hw_.reset();
    script_.Reset();
    hw_ = NewHardware();
    source_.Attach(hw_.get());
    // Makes sure the camera really starts without a reference; otherwise the comparison after the
    // load would prove nothing.
    EXPECT_EQ(refs_.InCamera(0).size(), 0u);
    hw_->LoadBlackReference();
    EXPECT_EQ(script_.Calls(kRestoreBlackRef), 1);
    EXPECT_EQ(refs_.InCamera(0), taken);
    EXPECT_TRUE(hw_->Records().m_bBlackRefValid);
}

TEST_F(Custom, TheInitialisationListsTheReferencesAndRestoresTheBlackOne) {
    const Bytes black = Block(BlackLength(), kBlackReferenceTag, 40);
    WriteFile(hw_->BlackReferencePath(), black);
    WriteFile(hw_->WhiteReferencePath("Named"), Block(WhiteLength(), kWhiteReferenceTag, 41));
    // A valid white reference of the same camera type with the id 9999. It must stay off the list
    // because its tag does not match this camera's.
    WriteFile(folderText_ + "Other.Scripted 9999 Srf", Block(WhiteLength(), kWhiteReferenceTag, 42));
    // A stale entry, made without loading anything.
    list_->SetNotify(false);
    list_->SetString("Stale", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, nullptr, false);
    list_->SetNotify(true);
    // The files alone change nothing in the camera; the initialisation below has to do the load.
    ASSERT_EQ(refs_.InCamera(0).size(), 0u);
    hw_->InitHookShadingListAndBlackReference();
    const std::vector<std::string> values = ListValues(list_);
    EXPECT_TRUE(Contains(values, "Named"));
    EXPECT_TRUE(Contains(values, "(None)"));
    EXPECT_FALSE(Contains(values, "Stale"));
    EXPECT_FALSE(Contains(values, "Other"));
    EXPECT_EQ(script_.Calls(kRestoreBlackRef), 1);
    EXPECT_EQ(refs_.InCamera(0), black);
    EXPECT_TRUE(hw_->Records().m_bBlackRefValid);

    // Without a black reference file the camera keeps none.
    std::filesystem::remove(hw_->BlackReferencePath());
    // The valid flag is still true from the first pass, so the false expected below shows that the
    // initialisation clears it when there is no file.
    script_.Reset();
    hw_->InitHookShadingListAndBlackReference();
    EXPECT_EQ(script_.Calls(kRestoreBlackRef), 0);
    EXPECT_FALSE(hw_->Records().m_bBlackRefValid);
    EXPECT_TRUE(Contains(ListValues(list_), "Named"));
}

// The take asks for the length, takes the reference and reads it back for the file. One of these
// fails in each case. The triplet still succeeds and carries the camera's answer in its data,
// while live runs again and automatic brightness is back.
TEST_F(Custom, AFailedBlackTakeWritesNoFileAndReturnsTheCameraApisResult) {
    struct Case {
        int row;
        int32_t answer;
    };
    const Case cases[] = {{kBlackRefLength, 3}, {kGetBlackRef, 12}, {kSaveBlackRef, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        script_.Reset();
        script_.SetAnswer(c.row, c.answer);
        int32_t result = -1;
        ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_BLACK_SHADING_REFERENCE, MSG_GET, &result), TWRC_SUCCESS);
        EXPECT_EQ(result, c.answer);
        EXPECT_FALSE(std::filesystem::exists(hw_->BlackReferencePath()));
        EXPECT_FALSE(hw_->Records().m_bBlackRefValid);
        EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
        EXPECT_EQ(Cap(ICAP_AUTOBRIGHT), 1.0);
    }
    // A length the block cannot have is refused before anything is taken.
    script_.Reset();
    // 8 bytes are two words, fewer than the three that the size word, the tag and the closing tag
    // need.
    refs_.SetRefLength(0, 8);
    // Starts at 0 this time, because the check below wants a value other than 0.
    int32_t result = 0;
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_BLACK_SHADING_REFERENCE, MSG_GET, &result), TWRC_SUCCESS);
    EXPECT_NE(result, 0);
    EXPECT_EQ(script_.Calls(kGetBlackRef), 0);
}

TEST_F(Custom, TheBlackReferenceOfTheOlderNameIsMigratedOnce) {
    const Bytes older = Block(BlackLength(), kBlackReferenceTag, 5);
    WriteFile(hw_->OlderBlackReferencePath(), older);
    // No file exists under the camera's own name yet, so the load falls back to the older name,
    // copies that file to the new one and restores it.
    hw_->LoadBlackReference();
    EXPECT_EQ(ReadFile(hw_->BlackReferencePath()), older);
    EXPECT_EQ(refs_.InCamera(0), older);
    EXPECT_TRUE(hw_->Records().m_bBlackRefValid);

    // Once the camera's own file exists, the older one is not read again.
    const Bytes own = Block(BlackLength(), kBlackReferenceTag, 6);
    // Seed 6 against seed 5 tells the camera's own file from the older one, which still lies
    // beside it.
    WriteFile(hw_->BlackReferencePath(), own);
    hw_->LoadBlackReference();
    EXPECT_EQ(ReadFile(hw_->BlackReferencePath()), own);
    EXPECT_EQ(refs_.InCamera(0), own);

    // An older file that is no black reference is not copied.
    std::filesystem::remove(hw_->BlackReferencePath());
    // The length is that of a black reference but the tag is the white one. The contents are
    // checked before the copy, so the file is neither migrated nor loaded.
    WriteFile(hw_->OlderBlackReferencePath(), Block(BlackLength(), kWhiteReferenceTag, 5));
    script_.Reset();
    hw_->LoadBlackReference();
    EXPECT_FALSE(std::filesystem::exists(hw_->BlackReferencePath()));
    EXPECT_EQ(script_.Calls(kRestoreBlackRef), 0);
    EXPECT_FALSE(hw_->Records().m_bBlackRefValid);
}

// ---------------------------------------------------------------------------
// White references.

TEST_F(Custom, TheWhiteTakeReportsTheCameraApisOutcome) {
    // GetWhiteReference returns only whether the take succeeded; the reason is left in the
    // progress capability. Answers 13 and 14 appear there unchanged, 39 and 10 both become 8, and
    // success becomes 0.
    struct Case {
        int32_t answer;
        bool taken;
        double progress;
    };
    // Too bright, too dark, no black reference, another failure, success.
    const Case cases[] = {{13, false, 13}, {14, false, 14}, {39, false, 8}, {10, false, 8}, {0, true, 0}};
    hw_->Records().m_bShadingFlag = true;
    hw_->Live().LiveState().m_liveOptions[0] = 3;
    hw_->Live().LiveState().m_liveOptions[1] = 1;
    // The zoomed live keeps the live options as they are (the full-frame
    // live start chooses its own), so the restart shows what the take left.
    CTWAINCap* zoom = CTWAINCap::CreateOneValue(CAP_ZOOM_FOCUS, TWTY_UINT16, 0, &source_, false, CAPACCESS_CURRENT);
    zoom->SetValue(1, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
    hw_->Records().m_caps.Add(zoom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        script_.Reset();
        script_.SetAnswer(kGetWhiteRef, c.answer);
        // Starts from 101, which no case expects, so each expected value must have been written by
        // the take.
        source_.SetCapValue(CAP_PROGRESS_INFO, 101, CAPITEM_CURRENT, false);
        EXPECT_EQ(hw_->GetWhiteReference(), c.taken);
        EXPECT_EQ(Cap(CAP_PROGRESS_INFO), c.progress);
        EXPECT_EQ(script_.Calls(kGetWhiteRef), 1);
        EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
        // The live parameters have to be the same after each case. A failed take must restore the
        // live options just as a successful one does.
        EXPECT_EQ(hw_->Live().LiveState().m_liveParams.bwhitebalance, 1);
        EXPECT_EQ(hw_->Live().LiveState().m_liveParams.correctColors, 3);
        EXPECT_EQ(hw_->Live().LiveState().m_liveParams.ciCode, 1);
    }
}

TEST_F(Custom, AFailedWhiteTakeThroughTheTripletSavesNothing) {
    const std::string path = folderText_ + "app/Dark.srf";
    // The folder exists, so a missing file afterwards is due to the failed take and not to a path
    // that could not be written.
    std::filesystem::create_directories(folderText_ + "app");
    for (int32_t answer : {13, 14, 39}) {
        SCOPED_TRACE(answer);
        script_.Reset();
        script_.SetAnswer(kGetWhiteRef, answer);
        EXPECT_EQ(Shading(MSG_GET, path), TWRC_FAILURE);
        EXPECT_EQ(source_.GetConditionCode(), TWCC_BADPROTOCOL);
        EXPECT_FALSE(std::filesystem::exists(path));
        // After a failed take the table is not even read from the camera, so there is nothing that
        // could be saved or listed.
        EXPECT_EQ(script_.Calls(kGetWhiteTable), 0);
        EXPECT_EQ(Cap(ICAP_AUTOBRIGHT), 1.0);
        EXPECT_FALSE(Contains(ListValues(list_), "Dark"));
    }
}

TEST_F(Custom, AReferenceTakenToAnApplicationPathIsTheOneInUse) {
    std::filesystem::create_directories(folderText_ + "app");
    const std::string path = folderText_ + "app/Ref1.tif";
    // For this data type MSG_GET takes a new reference and saves it to the given path. The base
    // name becomes the list entry, while the application reads back its full path.
    ASSERT_EQ(Shading(MSG_GET, path), TWRC_SUCCESS);
    const Bytes taken = ReadFile(path);
    ASSERT_EQ(taken.size(), WhiteLength());
    EXPECT_EQ(refs_.InCamera(1), taken);
    EXPECT_TRUE(hw_->Records().m_bWhiteRefValid);
    EXPECT_EQ(Current(list_), "Ref1");
    EXPECT_EQ(GetCurrentName(), path);
    EXPECT_EQ(Cap(CAP_ERROR_INFO), 0.0);
    EXPECT_EQ(Cap(ICAP_AUTOBRIGHT), 1.0);
    // No file of that name in the data folder: the entry stands for the
    // application's file.
    EXPECT_FALSE(std::filesystem::exists(hw_->WhiteReferencePath("Ref1")));

    // Another take replaces the camera's table; selecting the entry again
    // loads the application's file.
    ASSERT_TRUE(hw_->GetWhiteReference());
    // The scripted camera gives another table on the second take. Without that difference the
    // reload below could not be told from doing nothing.
    ASSERT_NE(refs_.InCamera(1), taken);
    list_->SetString("(None)", CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
    list_->SetString("(None)", CAPITEM_CURRENT, false, nullptr, false);
    list_->SetString("Ref1", CAPITEM_CURRENT, false, nullptr, false);
    // The data folder has no file for "Ref1", so the loader has to remember which application path
    // the entry stands for.
    hw_->LoadShadingReference(list_);
    EXPECT_EQ(refs_.InCamera(1), taken);
    EXPECT_TRUE(hw_->Records().m_bWhiteRefValid);

    // A take to a path whose base name is listed makes that entry current
    // and adds nothing.
    const size_t values = ListValues(list_).size();
    list_->SetString("(None)", CAPITEM_CURRENT, false, nullptr, false);
    hw_->Records().m_nShadingRefs[0] = 0;
    // Another extension but the same base name, so the take writes a new file and finds its entry
    // already listed.
    ASSERT_EQ(Shading(MSG_GET, folderText_ + "app/Ref1.srf"), TWRC_SUCCESS);
    EXPECT_EQ(ListValues(list_).size(), values);
    EXPECT_EQ(Current(list_), "Ref1");
}

// A bare name has no folder of the application's: the reference goes to
// the data folder under the list's name for it, whatever folder the
// process is in, and is the entry of that name.
TEST_F(Custom, AReferenceTakenUnderABareNameIsStoredInTheDataFolder) {
    // The working folder belongs to the whole process and is put back at the end. The checks in
    // between do not leave the test when they fail, so that step is still reached, and later tests
    // do not start in a folder that is gone.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::create_directories(folder_.path() / "elsewhere");
    std::filesystem::current_path(folder_.path() / "elsewhere");
    struct Case {
        const char* name;
        const char* entry;
    };
    const Case cases[] = {{"Bare", "Bare"}, {"Bare2.tif", "Bare2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shading(MSG_GET, c.name), TWRC_SUCCESS);
        // The relative name is resolved against the "elsewhere" folder, where a file opened under
        // the bare name would land.
        EXPECT_FALSE(std::filesystem::exists(c.name)) << "written to the process's folder";
        EXPECT_EQ(ReadFile(hw_->WhiteReferencePath(c.entry)), refs_.InCamera(1));
        EXPECT_TRUE(hw_->Records().m_bWhiteRefValid);
        EXPECT_EQ(Current(list_), c.entry);
        // The list shows the name without its extension, but the application gets its text back as
        // it gave it, "Bare2.tif" for the entry "Bare2".
        EXPECT_EQ(GetCurrentName(), c.name);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "elsewhere"));
    std::filesystem::current_path(here);
    // The list built from the data folder has them.
    source_.UpdateShadingList();
    for (const Case& c : cases) EXPECT_TRUE(Contains(ListValues(list_), c.entry)) << c.entry;
}

// The overwrite flag decides whether an existing file brings up a question. With the flag set, or
// without a file, no box appears. With the flag clear, the answer decides whether the four old
// bytes stay or a new table replaces them.
TEST_F(Custom, AnExistingFileIsReplacedOnlyWithLeave) {
    std::filesystem::create_directories(folderText_ + "app");
    const std::string path = folderText_ + "app/Ref2.tif";
    const Bytes old = {1, 2, 3, 4};
    struct Case {
        const char* what;
        bool exists;
        TW_UINT16 overwriteMsg;   // MSG_SET or MSG_RESET of DAT_FILE_OVERWRITE
        std::vector<int> answers;
        size_t boxes;
        bool replaced;
    };
    const Case cases[] = {
        {"exists, flag clear, Cancel", true, MSG_RESET, {pfbase::kIdCancel}, 1, false},
        {"exists, flag clear, OK", true, MSG_RESET, {pfbase::kIdOk}, 1, true},
        {"exists, flag set", true, MSG_SET, {}, 0, true},
        {"new, flag clear", false, MSG_RESET, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before left. No error arises when there is no file, as on the
        // first pass.
        std::filesystem::remove(path);
        if (c.exists) WriteFile(path, old);
        uint8_t flagByte = 0;   // MSG_SET sets the flag whatever the byte says
        ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, c.overwriteMsg, &flagByte), TWRC_SUCCESS);
        // Catches the message boxes while it is in scope and answers them from the case's list.
        // The cases that expect no box supply no answer.
        pfbase::InteractionCapture capture(c.answers);
        // The triplet succeeds after Cancel too; keeping the file is the user's choice and not a
        // failure.
        ASSERT_EQ(Shading(MSG_GET, path), TWRC_SUCCESS);
        // Stops the test on a wrong count, because the next checks index the first box.
        ASSERT_EQ(capture.boxes().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(capture.boxes()[0].text, path + " file already exists!\nOverwrite?");
            EXPECT_EQ(capture.boxes()[0].style & pfbase::kMbTypeMask, pfbase::kMbOkCancel);
        }
        EXPECT_EQ(ReadFile(path), c.replaced ? refs_.InCamera(1) : old);
    }
}

TEST_F(Custom, AFileErrorWhileSavingSetsErrorInformation) {
    const std::string path = folderText_ + "no such folder/Ref3.tif";
    // A take comes first so that the camera has a table to save; the failure below is then the
    // file's alone.
    ASSERT_TRUE(hw_->GetWhiteReference());
    // With both flags true the text is used as a path. With both false, as further down, it is a
    // list name and the file goes to the data folder.
    hw_->SaveShadingReference(path, true, true);
    EXPECT_EQ(Cap(CAP_ERROR_INFO), 201.0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Through the triplet: it fails, and no entry stands for the missing file.
    const size_t values = ListValues(list_).size();
    EXPECT_EQ(Shading(MSG_GET, path), TWRC_FAILURE);
    EXPECT_EQ(source_.GetConditionCode(), TWCC_BADPROTOCOL);
    EXPECT_EQ(Cap(CAP_ERROR_INFO), 201.0);
    EXPECT_EQ(ListValues(list_).size(), values);
    EXPECT_FALSE(Contains(ListValues(list_), "Ref3"));
    EXPECT_EQ(Cap(ICAP_AUTOBRIGHT), 1.0);
    // Without a table from the camera API nothing is written, and no error.
    source_.SetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT, false);
    // The camera API now refuses to hand over the table, so the save ends before any file is
    // opened, and the error capability keeps the 0 just set.
    script_.SetAnswer(kGetWhiteTable, 10);
    hw_->SaveShadingReference("Listed", false, false);
    EXPECT_FALSE(std::filesystem::exists(hw_->WhiteReferencePath("Listed")));
    EXPECT_EQ(Cap(CAP_ERROR_INFO), 0.0);
}

TEST_F(Custom, AReferenceSavedUnderAListNameBecomesTheCurrentEntry) {
    ASSERT_TRUE(hw_->GetWhiteReference());
    // Set to 1 so that the 0 expected after the save shows a reset.
    hw_->Records().m_nShadingRefs[0] = 1;
    hw_->SaveShadingReference("Bright", false, false);
    EXPECT_EQ(ReadFile(hw_->WhiteReferencePath("Bright")), refs_.InCamera(1));
    const std::vector<std::string> values = ListValues(list_);
    EXPECT_TRUE(Contains(values, "Bright"));
    EXPECT_TRUE(Contains(values, "(None)"));
    EXPECT_EQ(Current(list_), "Bright");
    EXPECT_EQ(hw_->Records().m_nShadingRefs[0], 0);
    // A file of another camera is not listed.
    WriteFile(folderText_ + "Other.Scripted 9999 Srf", Block(WhiteLength(), kWhiteReferenceTag, 3));
    source_.UpdateShadingList();
    EXPECT_FALSE(Contains(ListValues(list_), "Other"));
    // Rebuilding the list from the files keeps the current entry when its file is still there.
    EXPECT_EQ(Current(list_), "Bright");
}

// ---------------------------------------------------------------------------
// Selection.

TEST_F(Custom, SelectingAnEntryLoadsWhatItStandsFor) {
    // Three different seeds let the checks tell the black file, the white file and the table
    // already in the camera apart.
    const Bytes black = Block(BlackLength(), kBlackReferenceTag, 10);
    const Bytes white = Block(WhiteLength(), kWhiteReferenceTag, 20);
    const Bytes inCamera = Block(WhiteLength(), kWhiteReferenceTag, 30);
    WriteFile(hw_->BlackReferencePath(), black);
    WriteFile(hw_->WhiteReferencePath("Named"), white);
    struct Case {
        const char* entry;
        bool blackReloaded;
        bool temporaryDropped;
        bool whiteLoaded;
    };
    const Case cases[] = {
        {"(None)", true, true, false},
        {"(Temporary)", false, false, false},
        {"Named", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        list_->RemoveAllItems();
        for (const char* v : {"Named", "(Temporary)", "(None)"})
            list_->SetString(v, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
        list_->SetString(c.entry, CAPITEM_CURRENT, false, nullptr, false);
        // The reset comes before the table is placed, as it would clear it, and it starts the
        // counts again for this case.
        script_.Reset();
        camapi::ucxSetWhiteTable(hwtest::kScriptedGuid & 0xFFFFFFFF, hwtest::kScriptedGuid >> 32, inCamera.data());
        hw_->Records().m_bWhiteRefValid = true;
        hw_->Records().m_bBlackRefValid = true;
        hw_->SetLiveMode(true);
        // Counted after live has started, so the one extra grab expected below is the restart
        // after the load.
        const int grabs = script_.Calls(kGrab);
        hw_->LoadShadingReference(list_);
        // Only an entry with a file leaves the flag true. For "(None)" and "(Temporary)" it
        // becomes false although the table in the camera is not overwritten.
        EXPECT_EQ(hw_->Records().m_bWhiteRefValid, c.whiteLoaded);
        EXPECT_EQ(script_.Calls(kRestoreBlackRef), c.blackReloaded ? 1 : 0);
        EXPECT_EQ(hw_->Records().m_bBlackRefValid, true);   // reloaded from its file, or left
        // "(Temporary)" leaves the list as soon as another entry is loaded, and stays while it is
        // itself the current one.
        EXPECT_EQ(Contains(ListValues(list_), "(Temporary)"), !c.temporaryDropped);
        EXPECT_EQ(refs_.InCamera(1), c.whiteLoaded ? white : inCamera);
        EXPECT_EQ(script_.Calls(kSetWhiteTable), c.whiteLoaded ? 2 : 1);
        // Live stopped for the load and started again.
        EXPECT_EQ(script_.Calls(kGrab), grabs + 1);
        EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
    }
}

TEST_F(Custom, SetGetCurrentAndResetOfTheReferenceName) {
    const Bytes white = Block(WhiteLength(), kWhiteReferenceTag, 20);
    WriteFile(hw_->WhiteReferencePath("Named"), white);
    source_.UpdateShadingList();
    ASSERT_EQ(Current(list_), "(None)");
    ASSERT_EQ(GetCurrentName(), "(None)");

    // A listed name, given with an extension: the entry becomes current and
    // is loaded, and the application reads back its own text.
    ASSERT_EQ(Shading(MSG_SET, "Named.srf"), TWRC_SUCCESS);
    EXPECT_EQ(Current(list_), "Named");
    EXPECT_EQ(GetCurrentName(), "Named.srf");
    EXPECT_EQ(refs_.InCamera(1), white);
    EXPECT_TRUE(hw_->Records().m_bWhiteRefValid);

    // An unlisted name is not served.
    EXPECT_EQ(Shading(MSG_SET, "Unknown"), TWRC_FAILURE);
    EXPECT_EQ(source_.GetConditionCode(), TWCC_BADPROTOCOL);
    // A refused name leaves the current entry alone.
    EXPECT_EQ(Current(list_), "Named");

    // Reset: the list from the files, "(None)" current, the name forgotten.
    ASSERT_EQ(Shading(MSG_RESET, ""), TWRC_SUCCESS);
    EXPECT_EQ(Current(list_), "(None)");
    EXPECT_EQ(GetCurrentName(), "(None)");
    EXPECT_EQ(hw_->Records().m_nShadingRefs[0], 0);
    EXPECT_EQ(hw_->Records().m_nShadingRefs[1], 0);
}

TEST_F(Custom, TheNameTakesAtMost259BytesOfTheApplicationsBuffer) {
    // 260 bytes and no terminator: the source reads no further.
    std::vector<char> name(260, 'x');
    EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_SHADING_REFERENCE, MSG_SET, name.data()), TWRC_FAILURE);
    // The call failed because no entry has this name, yet the text was stored, and 259 of its 260
    // bytes come back. The last byte of the buffer is left to the terminator.
    EXPECT_EQ(GetCurrentName(), std::string(259, 'x'));
}

// ---------------------------------------------------------------------------
// The other triplets.

TEST_F(Custom, TripletsThatNeedTheCameraAreNotServedWithoutIt) {
    // Without a hardware object each of these must fail before it touches the camera.
    source_.Attach(nullptr);
    struct Case {
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
    };
    const Case cases[] = {
        {DG_IMAGE, DAT_SHADING_REFERENCE, MSG_GET},      {DG_IMAGE, DAT_SHADING_REFERENCE, MSG_GETCURRENT},
        {DG_IMAGE, DAT_SHADING_REFERENCE, MSG_SET},      {DG_IMAGE, DAT_SHADING_REFERENCE, MSG_RESET},
        {DG_IMAGE, DAT_WHITE_BALANCE, MSG_SET},          {DG_IMAGE, DAT_WHITE_BALANCE, MSG_RESET},
        {DG_IMAGE, DAT_COLOR_CALIBRATION, MSG_SET},      {DG_IMAGE, DAT_COLOR_CALIBRATION, MSG_RESET},
        {DG_IMAGE, DAT_ABORT_ACQUISITION, MSG_SET},      {DG_IMAGE, DAT_CONFIGURATION, MSG_RESET},
        {DG_IMAGE, DAT_BLACK_SHADING_REFERENCE, MSG_GET},
    };
    for (const Case& c : cases) {
        // A full buffer is supplied so that the failure comes from the missing camera. A missing
        // buffer would give TWCC_BADVALUE for some of these types.
        std::vector<char> data(260, 0);
        EXPECT_EQ(source_.Triplet(c.dg, c.dat, c.msg, data.data()), TWRC_FAILURE) << std::hex << c.dat << " " << c.msg;
        EXPECT_EQ(source_.GetConditionCode(), TWCC_BADPROTOCOL) << std::hex << c.dat << " " << c.msg;
    }
}

// Here the camera is attached and the state is 4, so the data type or its message is what the
// source refuses.
TEST_F(Custom, TypesAndMessagesWithoutServiceEndInBadProtocol) {
    struct Case {
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
    };
    const Case cases[] = {
        {DG_IMAGE, DAT_IMAGE_NUMBER, MSG_GET},          {DG_IMAGE, DAT_CAMERA_LIBRARY_HANDLE, MSG_GET},
        {DG_IMAGE, DAT_SELECT_IMAGE, MSG_SET},          {DG_IMAGE, DAT_DRIVE_LENS, MSG_SET},
        {DG_IMAGE, DAT_FILE_OVERWRITE, MSG_GETCURRENT}, {DG_IMAGE, DAT_HISTOGRAM_ARRAY, MSG_SET},
        {DG_IMAGE, DAT_ABORT_ACQUISITION, MSG_GET},     {DG_IMAGE, DAT_CONFIGURATION, MSG_SET},
        {DG_IMAGE, DAT_WHITE_BALANCE, MSG_GET},         {DG_IMAGE, DAT_BLACK_SHADING_REFERENCE, MSG_SET},
        {DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, MSG_SET},   {DG_CONTROL, DAT_PROGRESS_INFO_CALLBACK, MSG_GET},
        {DG_IMAGE, DAT_PROGRESS_STEPS_CALLBACK, MSG_SET}, {DG_IMAGE, DAT_SHADING_REFERENCE, MSG_GETDEFAULT},
    };
    for (const Case& c : cases) {
        std::vector<char> data(260, 0);
        EXPECT_EQ(source_.Triplet(c.dg, c.dat, c.msg, data.data()), TWRC_FAILURE) << std::hex << c.dat << " " << c.msg;
        EXPECT_EQ(source_.GetConditionCode(), TWCC_BADPROTOCOL) << std::hex << c.dat << " " << c.msg;
    }
}

// These types write to or read from the caller's buffer, so a null one is refused with
// TWCC_BADVALUE. The refusal comes before any take starts, as the zero camera calls at the end
// show.
TEST_F(Custom, TripletsWithoutTheirBufferAreRefused) {
    const TW_UINT16 dats[] = {DAT_LIVEIMAGENATIVEXFER, DAT_SHADING_REFERENCE, DAT_FILE_OVERWRITE,
                              DAT_HISTOGRAM_ARRAY, DAT_BLACK_SHADING_REFERENCE};
    for (TW_UINT16 dat : dats) {
        EXPECT_EQ(source_.Triplet(DG_IMAGE, dat, MSG_GET, nullptr), TWRC_FAILURE) << std::hex << dat;
        EXPECT_EQ(source_.GetConditionCode(), TWCC_BADVALUE) << std::hex << dat;
    }
    EXPECT_EQ(script_.Calls(kGetWhiteRef) + script_.Calls(kGetBlackRef), 0);
}

TEST_F(Custom, TheOverwriteFlagIsSetAndResetWhateverTheData) {
    source_.Attach(nullptr);   // the flag needs no camera
    // Neither 0 nor 1, so the 0 read back must have been written by the source.
    uint8_t byte = 0xEE;
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, MSG_GET, &byte), TWRC_SUCCESS);
    EXPECT_EQ(byte, 0);
    byte = 0;
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, MSG_SET, &byte), TWRC_SUCCESS);
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, MSG_GET, &byte), TWRC_SUCCESS);
    EXPECT_EQ(byte, 1);
    // Reset takes its meaning from the message alone and accepts a null buffer, unlike MSG_GET.
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, MSG_RESET, nullptr), TWRC_SUCCESS);
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, MSG_GET, &byte), TWRC_SUCCESS);
    EXPECT_EQ(byte, 0);
}

TEST_F(Custom, TheHistogramBlockIsTheHardwareObjectsOrEmpty) {
    // Gives each histogram and bin a value of its own, so swapped histograms or shifted bins would
    // show.
    for (int h = 0; h < 4; ++h)
        for (int bin = 0; bin < 4096; ++bin) hw_->Live().LiveState().m_histogram[h][bin] = uint32_t(h * 100000 + bin * 3 + 1);
    std::vector<uint32_t> block(16384, 0xABABABAB);
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_HISTOGRAM_ARRAY, MSG_GET, block.data()), TWRC_SUCCESS);
    std::vector<uint32_t> expected(16384);
    hw_->GetHistogram(expected.data());
    EXPECT_EQ(block, expected);
    // Pins the layout without relying on GetHistogram: histogram 2 starts at word 8192, and its
    // bin 7 holds 2 * 100000 + 7 * 3 + 1 = 200022.
    EXPECT_EQ(block[4096 * 2 + 7], 200000u + 22u);

    source_.Attach(nullptr);
    // The block is 4 histograms of 4096 words, 16384 * 4 = 65536 bytes. Without a camera all of
    // them must become zero and the extra byte must keep its 0xAB.
    std::vector<uint8_t> bytes(65536 + 1, 0xAB);   // one byte past the block stays
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_HISTOGRAM_ARRAY, MSG_GET, bytes.data()), TWRC_SUCCESS);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end() - 1, 0), 65536);
    EXPECT_EQ(bytes.back(), 0xAB);
}

TEST_F(Custom, AbortWakesTheCaptureThatWaits) {
    hw_->Capturer().CaptureState().m_hImageReady->reset();
    hw_->Capturer().CaptureState().m_bCaptureAborted = false;
    // A capture waiting for its image on another thread, as the acquisition
    // thread waits while the application sends the abort.
    std::promise<void> waiting;
    pfbase::WaitResult woken{};
    bool abortedWhenWoken = false;
    std::thread capture([&] {
        // Signalled just before the wait begins, so the abort below may arrive shortly before the
        // wait or during it.
        waiting.set_value();
        woken = hw_->Capturer().CaptureState().m_hImageReady->wait(60000);
        // Read right after waking. It is true only if the abort sets the flag before it signals
        // the event; the other order could let a capture go on as if its image had come.
        abortedWhenWoken = hw_->Capturer().CaptureState().m_bCaptureAborted;
    });
    waiting.get_future().wait();
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_ABORT_ACQUISITION, MSG_SET, nullptr), TWRC_SUCCESS);
    // Joining first makes the two results written by the thread visible here.
    capture.join();
    EXPECT_EQ(woken, pfbase::WaitResult::Signaled);
    EXPECT_TRUE(abortedWhenWoken);
    EXPECT_EQ(script_.Calls(kAbort), 1);
}

TEST_F(Custom, ColourCalibrationIsOnlyForColourCameras) {
    // The camera's colour code decides: with 0 both messages are refused, and with 1 the reset is
    // served.
    hw_->Records().m_summaries[0].ColorCode = 0;
    const int32_t rect[4] = {1000, 1000, 9000, 9000};
    for (TW_UINT16 msg : {MSG_SET, MSG_RESET}) {
        EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_COLOR_CALIBRATION, msg, const_cast<int32_t*>(rect)), TWRC_FAILURE);
        EXPECT_EQ(source_.GetConditionCode(), TWCC_BADPROTOCOL);
    }
    hw_->Records().m_summaries[0].ColorCode = 1;
    EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_COLOR_CALIBRATION, MSG_RESET, nullptr), TWRC_SUCCESS);
    // Without a rectangle the calibration is not served.
    EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_COLOR_CALIBRATION, MSG_SET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(source_.GetConditionCode(), TWCC_BADPROTOCOL);
}

TEST_F(Custom, ResettingTheWhiteBalanceStartsFromOne) {
    // Only the red factor is registered, so the reset has to cope with missing green and blue
    // ones.
    CTWAINCap* red = CTWAINCap::CreateOneValue(ICAP_WHITE_BAL_RED, TWTY_FIX32, 0, &source_, false, 1);
    red->SetValue(1.5, CAPITEM_CURRENT, false, nullptr, false);
    hw_->Records().m_caps.Add(red);
    ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_WHITE_BALANCE, MSG_RESET, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(red->GetCurrentValue(), 1.0);
    // The factor from before the reset is kept as the saved white balance, so it has to be read
    // before 1.0 is written.
    EXPECT_NEAR(hw_->Colour().SavedWhiteBalance()[0], 1.5, 1e-4);
}

// ---------------------------------------------------------------------------
// Live poll.

TEST_F(Custom, TheLivePollAnswersOnlyInStatesFourAndFive) {
    // States on both sides of the permitted pair. The refusal is a sequence error, which tells the
    // application that the call came at the wrong time.
    for (int32_t state : {3, 6, 7}) {
        source_.SetState(state);
        TW_HANDLE handle = reinterpret_cast<TW_HANDLE>(1);
        EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE) << state;
        EXPECT_EQ(source_.GetConditionCode(), TWCC_SEQERROR) << state;
    }
    // Without a camera: a null handle at once.
    source_.SetState(5);
    source_.Attach(nullptr);
    // A handle that is not null, so the null expected afterwards must have been stored by the
    // poll.
    TW_HANDLE handle = reinterpret_cast<TW_HANDLE>(1);
    EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER2, MSG_GET, &handle), TWRC_SUCCESS);
    EXPECT_EQ(handle, nullptr);
}

// The overwrite flag changes where the other settings change, in states 4
// and 5; it reads in any state.
TEST_F(Custom, TheOverwriteFlagChangesOnlyInStatesFourAndFive) {
    auto flag = [&] {
        uint8_t byte = 0xAA;
        EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, MSG_GET, &byte), TWRC_SUCCESS);
        return byte;
    };
    for (int32_t state : {4, 5, 6, 7, 3}) {
        for (TW_UINT16 msg : {MSG_SET, MSG_RESET}) {
            SCOPED_TRACE(testing::Message() << "state " << state << (msg == MSG_SET ? " set" : " reset"));
            // Changes are refused outside states 4 and 5, so the starting value has to be set in
            // state 4 before the state under test is entered.
            source_.SetState(4);
            uint8_t byte = 0;
            // Starts from the opposite value. MSG_SET begins with the flag at 0, so a taken call
            // reads 1 and a refused one still reads 0.
            ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, msg == MSG_SET ? MSG_RESET : MSG_SET, &byte),
                      TWRC_SUCCESS);
            const uint8_t before = flag();
            source_.SetState(state);
            const bool taken = state == 4 || state == 5;
            EXPECT_EQ(source_.Triplet(DG_IMAGE, DAT_FILE_OVERWRITE, msg, &byte), taken ? TWRC_SUCCESS : TWRC_FAILURE);
            if (!taken) {
                EXPECT_EQ(source_.GetConditionCode(), TWCC_SEQERROR);
            }
            EXPECT_EQ(flag(), taken ? (msg == MSG_SET ? 1 : 0) : before);
        }
    }
    source_.SetState(4);
}

TEST_F(Custom, ThePollGivesEachNewFrameOnceAndNothingAfterASecondWithoutOne) {
    // No frame comes: 50 pauses of 20 ms on the test clock, then null.
    std::vector<uint32_t> pauses;
    {
        // Records the pauses instead of sleeping, so the full second passes at once. The hook ends
        // with this block; the live polls further down have to wait in real time for their frames.
        pfbase::ScopedDelayHook clock([&](uint32_t ms) { pauses.push_back(ms); });
        TW_HANDLE handle = reinterpret_cast<TW_HANDLE>(1);
        ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, MSG_GET, &handle), TWRC_SUCCESS);
        EXPECT_EQ(handle, nullptr);
    }
    EXPECT_EQ(pauses, std::vector<uint32_t>(50, 20));

    // Live frames of the scripted camera: each poll gives a new frame. The
    // gradation table passes the samples through, so that the frames'
    // own samples show in the bitmaps.
    for (size_t i = 0; i < 256; ++i) hw_->Live().LiveState().m_lut8[i] = uint8_t(i);
    // Live is started anew after the display flag is set, so that the frames of this run are
    // passed on to the poll.
    hw_->SetLiveMode(false);
    hw_->Live().LiveState().m_bLiveThreadActive = true;
    hw_->SetLiveMode(true);
    ASSERT_TRUE(hw_->Live().LiveState().m_bLive);
    std::vector<Bytes> frames;
    for (int poll = 0; poll < 2; ++poll) {
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(source_.Triplet(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, MSG_GET, &handle), TWRC_SUCCESS);
        ASSERT_NE(handle, nullptr) << poll;
        const size_t size = twainsupport::BlockBytes(handle);
        auto* bytes = static_cast<uint8_t*>(twainmem::Lock(handle));
        ASSERT_NE(bytes, nullptr);
        pfbase::BITMAPINFOHEADER header;
        ASSERT_GE(size, sizeof header);
        std::memcpy(&header, bytes, sizeof header);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biWidth, 148);   // the live format's 150 columns, down to a multiple of 4
        EXPECT_EQ(header.biHeight, 80);
        // The pixels follow the header directly, as a 24-bit bitmap needs no colour table. A row
        // of 148 pixels takes 444 bytes, already a multiple of 4, so it needs no padding.
        EXPECT_EQ(size, sizeof header + size_t(header.biSizeImage));
        // Keeps only the pixel bytes. The headers of two frames are alike and would say nothing
        // about whether the frames differ.
        frames.emplace_back(bytes + sizeof header, bytes + size);
        twainmem::Unlock(handle);
        twainmem::Free(handle);   // the application owns it
    }
    // The second poll waited for a frame of its own.
    EXPECT_NE(frames[0], frames[1]);
    hw_->SetLiveMode(false);
}

// ---------------------------------------------------------------------------
// Progress callbacks.

int32_t g_info = -1;
// The callbacks are plain functions without a context argument, so what they receive is kept in
// globals.
int32_t g_steps[3] = {};

// Returns 7, and Steps returns 9, so the test can see that the source passes back each function's
// own result.
TW_INT32 TWAIN_CALL Info(TW_INT32 value) {
    g_info = value;
    return 7;
}
TW_INT32 TWAIN_CALL Steps(TW_INT32 a, TW_INT32 b, TW_INT32 c) {
    g_steps[0] = a;
    g_steps[1] = b;
    g_steps[2] = c;
    return 9;
}

TEST_F(Custom, TheProgressCallbacksAreTheApplicationsFunctions) {
    source_.Attach(nullptr);   // no camera needed
    // Without a registered function the calls return -1, a value neither callback gives.
    EXPECT_EQ(source_.CallProgressInfo(0), -1);
    EXPECT_EQ(source_.CallProgressSteps(1, 2, 3), -1);
    ASSERT_EQ(source_.Triplet(DG_CONTROL, DAT_PROGRESS_INFO_CALLBACK, MSG_SET, reinterpret_cast<TW_MEMREF>(&Info)),
              TWRC_SUCCESS);
    ASSERT_EQ(source_.Triplet(DG_CONTROL, DAT_PROGRESS_STEPS_CALLBACK, MSG_SET, reinterpret_cast<TW_MEMREF>(&Steps)),
              TWRC_SUCCESS);
    EXPECT_EQ(source_.CallProgressInfo(0), 7);
    EXPECT_EQ(g_info, 0);
    EXPECT_EQ(source_.CallProgressSteps(1, 40, 133), 9);
    EXPECT_EQ(g_steps[0], 1);
    EXPECT_EQ(g_steps[1], 40);
    EXPECT_EQ(g_steps[2], 133);
    // The end of an acquisition's transfers tells the application 0.
    g_info = -1;
    // MSG_ENDXFER belongs to the transfer states, so the source is put into state 6. g_info went
    // back to -1 just before, because it already held 0 from the direct call.
    source_.SetState(6);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(source_.Triplet(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(g_info, 0);
    // A null pointer removes them.
    ASSERT_EQ(source_.Triplet(DG_CONTROL, DAT_PROGRESS_INFO_CALLBACK, MSG_SET, nullptr), TWRC_SUCCESS);
    ASSERT_EQ(source_.Triplet(DG_CONTROL, DAT_PROGRESS_STEPS_CALLBACK, MSG_SET, nullptr), TWRC_SUCCESS);
    // Removing a callback brings back the -1 from the start; the old function is not called any
    // more.
    EXPECT_EQ(source_.CallProgressInfo(5), -1);
    EXPECT_EQ(source_.CallProgressSteps(1, 2, 3), -1);
}

} // namespace
