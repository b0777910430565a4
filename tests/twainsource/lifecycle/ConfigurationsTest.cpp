// Configurations: the record in files and as the settings blob, the file
// names and folders of the special names, the host application's list, the
// three lists, damaged records that must change nothing, and the colour
// calibration files.
#include "LifecycleSupport.h"

#include "common/Registry.h"

#include "classlib/Archive.h"

#include "base/GlobalMemory.h"

#include <cstring>

namespace {

using lctest::AddHardwareCap;
using lctest::FileBytes;
using lctest::kTag;
using lctest::Source;
using lctest::WriteBytes;

constexpr char kHostList[] = "Software\\Bexora\\Folvara\\SourceManager\\Sources\\Vemor VXC410";

// The offered (allowed, not hidden) values of a list, in order.
std::vector<std::string> Offered(CTWAINCap* cap) {
    std::vector<std::string> texts;
    for (int i = 0; i < cap->GetItemCount(); ++i) {
        const CCapItem* item = cap->GetItem(i);
        if (!(item->GetFlags() & CAPITEM_ALLOWED) || (item->GetFlags() & CAPITEM_HIDDEN)) continue;
        std::string text;
        item->GetText(&text, 0);
        texts.push_back(text);
    }
    return texts;
}

class Configurations : public lctest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        ASSERT_EQ(source_.Open(), TWRC_SUCCESS);
        ASSERT_TRUE(source_.HasHardware());
        hardware_ = source_.GetHardware();
        // The tests give the camera the saved capabilities they need, so a
        // record holds exactly those: the live image stops and the saved
        // capabilities the initialisation made go.
        hardware_->SetLiveMode(false);
        for (int i = hardware_->Records().m_caps.GetSize() - 1; i >= 0; --i)
            if (hardware_->Records().m_caps.GetAt(i)->IsSaved()) hardware_->RemoveCap(hardware_->Records().m_caps.GetAt(i)->GetId());
        gain_ = AddHardwareCap(hardware_, &source_, ICAP_GAIN, 1.5);
        gamma_ = AddHardwareCap(hardware_, &source_, ICAP_GAMMA, 1.0);
    }
    void TearDown() override {
        EXPECT_EQ(source_.Close(), TWRC_SUCCESS);
        Fixture::TearDown();
    }

    std::string HostListValue(const char* name) {
        CRegistry registry;
        return registry.ReadString("Files", name, "", kHostList, pfreg::Root::CurrentUser);
    }

    // The settings blob as the application gets it.
    std::vector<uint8_t> GetBlob() {
        TW_CUSTOMDSDATA data{};
        EXPECT_EQ(source_.Blob(MSG_GET, &data), TWRC_SUCCESS);
        std::vector<uint8_t> bytes(data.InfoLength);
        // The blob's block is the source manager's: its handle is its address.
        if (void* p = twainmem::Lock(data.hData)) std::memcpy(bytes.data(), p, bytes.size());
        twainmem::Free(data.hData);
        return bytes;
    }
    // Hands `bytes` to the source in a block of `blockBytes` (the record's
    // length when 0) with InfoLength the record's length.
    TW_UINT16 SetBlob(const std::vector<uint8_t>& bytes, std::size_t blockBytes = 0) {
        const std::size_t size = blockBytes ? blockBytes : bytes.size();
        TW_HANDLE block = twainmem::Allocate(static_cast<TW_UINT32>(size));
        std::memcpy(block, bytes.data(), std::min(size, bytes.size()));
        TW_CUSTOMDSDATA data{static_cast<TW_UINT32>(bytes.size()), block};
        const TW_UINT16 rc = source_.Blob(MSG_SET, &data);
        twainmem::Free(block);
        return rc;
    }

    Source source_;
    CHardware* hardware_ = nullptr;
    CTWAINCap* gain_ = nullptr;
    CTWAINCap* gamma_ = nullptr;
};

TEST_F(Configurations, ANamedConfigurationComesBackFromItsFileAndItsBlob) {
    gain_->SetValue(2.5, CAPITEM_CURRENT, false, nullptr, true);
    gamma_->SetValue(0.75, CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(source_.SaveConfiguration("Fluorescence", false, true), 0);
    EXPECT_TRUE(std::filesystem::exists(CommonFolder() / (std::string("Fluorescence.") + kTag + " Cfg")));
    const std::vector<uint8_t> blob = GetBlob();
    // The record starts with its magic and the number of capability records.
    ASSERT_GE(blob.size(), 8u);
    EXPECT_EQ(blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24, 0x812CB2A9u);
    EXPECT_EQ(blob[4], 2);

    gain_->SetValue(1.0, CAPITEM_CURRENT, false, nullptr, true);
    gamma_->SetValue(2.0, CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(source_.LoadConfiguration("Fluorescence", true), 0);
    EXPECT_EQ(gain_->GetCurrentValue(), 2.5);
    EXPECT_EQ(gamma_->GetCurrentValue(), 0.75);

    gain_->SetValue(1.0, CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(SetBlob(blob), TWRC_SUCCESS);
    EXPECT_EQ(gain_->GetCurrentValue(), 2.5);
    // The named configuration is recorded in the host's list with 0.
    EXPECT_EQ(HostListValue("File00"), (CommonFolder() / (std::string("Fluorescence.") + kTag + " Cfg")).string());
}

TEST_F(Configurations, LastUsedAndModelConfigurationsHaveTheirNamesAndFolders) {
    ASSERT_EQ(source_.SaveConfiguration("", true, false), 0);
    const auto lastUsed = UserFolder() / (std::string("(Last used).") + kTag + " Cfg");
    EXPECT_TRUE(std::filesystem::exists(lastUsed));
    // Always recorded, with slot 0 and 1 for the last-used name.
    EXPECT_EQ(HostListValue("File01"), lastUsed.string());
    EXPECT_FALSE(source_.ModelConfiguration());

    // The model configuration carries no camera tag and, into the common
    // folder, holds the source's own capabilities, not the camera's.
    ASSERT_EQ(source_.SaveConfiguration("vxc410", true, true), 0);
    EXPECT_TRUE(source_.ModelConfiguration());
    EXPECT_TRUE(std::filesystem::exists(CommonFolder() / "vxc410. Cfg"));
    ASSERT_EQ(source_.SaveConfiguration("VXC410", true, false), 0);
    EXPECT_FALSE(source_.ModelConfiguration());
    EXPECT_TRUE(std::filesystem::exists(UserFolder() / "VXC410. Cfg"));
    EXPECT_EQ(HostListValue("File00"), "");

    // A missing last-used or model configuration fails silently; the
    // last-used one is found under an empty name.
    gain_->SetValue(3.0, CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(source_.SaveConfiguration("", true, false), 0);
    gain_->SetValue(1.0, CAPITEM_CURRENT, false, nullptr, true);
    EXPECT_EQ(source_.LoadConfiguration("", false), 0);
    EXPECT_EQ(gain_->GetCurrentValue(), 3.0);
    std::filesystem::remove(lastUsed);
    EXPECT_EQ(source_.LoadConfiguration("", false), 1);
    EXPECT_EQ(source_.LoadConfiguration("Missing", false), 1);
}

TEST_F(Configurations, UseDefaultTakesTheLastUsedConfigurationFromTheCommonFolder) {
    gain_->SetValue(4.0, CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(source_.SaveConfiguration("(Last used)", true, true), 0);
    gain_->SetValue(2.0, CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(source_.SaveConfiguration("", true, false), 0);
    gain_->SetValue(1.0, CAPITEM_CURRENT, false, nullptr, true);
    // Without the setting the per-user file is read.
    ASSERT_EQ(source_.LoadConfiguration("", false), 0);
    EXPECT_EQ(gain_->GetCurrentValue(), 2.0);
    ASSERT_TRUE(pfreg::SetDword(pfreg::Root::LocalMachine, std::string(kTwainSourceSettingsKey) + "\\Configurations",
                                "UseDefault", 1));
    ASSERT_EQ(source_.LoadConfiguration("", false), 0);
    EXPECT_EQ(gain_->GetCurrentValue(), 4.0);
}

TEST_F(Configurations, ARecordOfAnotherCameraLoadsAsFarAsItsCapabilitiesMatch) {
    // Saved with a capability the loading camera lacks; loaded where
    // another one exists that the record lacks.
    CTWAINCap* sharpen = AddHardwareCap(hardware_, &source_, ICAP_SHARPEN2, 3, TWTY_UINT16);
    gain_->SetValue(2.5, CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(source_.SaveConfiguration("Grey", true, true), 0);
    hardware_->RemoveCap(sharpen->GetId());
    CTWAINCap* saturation = AddHardwareCap(hardware_, &source_, ICAP_COLOR_SATURATION, 0.75);
    gain_->SetValue(1.0, CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(source_.LoadConfiguration("Grey", true), 0);
    EXPECT_EQ(gain_->GetCurrentValue(), 2.5);
    EXPECT_EQ(saturation->GetCurrentValue(), 0.75);
}

TEST_F(Configurations, DamagedFilesAndBlobsChangeNothing) {
    gain_->SetValue(2.5, CAPITEM_CURRENT, false, nullptr, true);
    gamma_->SetValue(0.5, CAPITEM_CURRENT, false, nullptr, true);
    const std::vector<uint8_t> good = GetBlob();
    // The first capability record follows the header and the type name.
    CMemFile name(64);
    {
        CArchive ar(&name, CArchive::store);
        ar.WriteString("Scripted");
    }
    const std::size_t first = 20 + name.GetLength();
    ASSERT_GT(good.size(), first + 8);
    auto withLength = [&](int delta) {
        std::vector<uint8_t> bytes = good;
        bytes[first + 4] = static_cast<uint8_t>(bytes[first + 4] + delta);
        return bytes;
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[0] ^= 0xFF;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::size_t block;   // 0: the record's length
        bool file;
    } cases[] = {
        {"bad magic", badMagic, 0, true},
        {"cut in the last record", std::vector<uint8_t>(good.begin(), good.end() - 3), 0, true},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10), 0, true},
        {"capability record longer than declared", withLength(-4), 0, true},
        {"capability record shorter than declared", withLength(+4), 0, true},
    };
    const auto badFile = CommonFolder() / (std::string("Bad.") + kTag + " Cfg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gain_->SetValue(1.0, CAPITEM_CURRENT, false, nullptr, true);
        gamma_->SetValue(2.0, CAPITEM_CURRENT, false, nullptr, true);
        EXPECT_EQ(SetBlob(c.bytes, c.block), TWRC_FAILURE);
        EXPECT_EQ(source_.GetConditionCode(), TWCC_BADVALUE);
        EXPECT_EQ(gain_->GetCurrentValue(), 1.0);
        EXPECT_EQ(gamma_->GetCurrentValue(), 2.0);
        if (!c.file) continue;
        WriteBytes(badFile, c.bytes);
        EXPECT_EQ(source_.LoadConfiguration("Bad", true), 1);
        EXPECT_EQ(gain_->GetCurrentValue(), 1.0);
        EXPECT_EQ(gamma_->GetCurrentValue(), 2.0);
    }
    // The good record itself loads, from a block larger than it.
    EXPECT_EQ(SetBlob(good, good.size() + 100), TWRC_SUCCESS);
    EXPECT_EQ(gain_->GetCurrentValue(), 2.5);
    EXPECT_EQ(gamma_->GetCurrentValue(), 0.5);
}

TEST_F(Configurations, AFailedSaveIsReportedAndLeavesNoPartFile) {
    // A folder where the file should go: it cannot be replaced.
    const auto target = CommonFolder() / (std::string("Busy.") + kTag + " Cfg");
    std::filesystem::create_directories(target);
    EXPECT_EQ(source_.SaveConfiguration("Busy", false, true), 1);
    EXPECT_EQ(source_.GetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT), 201);
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(HostListValue("File00"), "");
    // A name may not reach out of the data folder.
    EXPECT_EQ(source_.SaveConfiguration("../Out", true, true), 1);
    EXPECT_FALSE(std::filesystem::exists(CommonFolder().parent_path() / (std::string("Out.") + kTag + " Cfg")));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CommonFolder())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(Configurations, TheListsShowTheCommonFilesOfThisCamera) {
    // Lists of the test's own in place of the ones the initialisation made.
    hardware_->RemoveCap(CAP_CONFIGURATION);
    CTWAINCap* list = CTWAINCap::CreateEnumeration(CAP_CONFIGURATION, TWTY_STR255, 0, &source_, false, 2);
    hardware_->Records().m_caps.Add(list);
    CTWAINCap* balance = CTWAINCap::CreateEnumeration(ICAP_WHITE_BALANCE, TWTY_STR255, 0, &source_, false, 2);
    hardware_->Records().m_caps.Add(balance);
    std::filesystem::create_directories(CommonFolder());
    for (const std::string& name :
         {std::string("B.") + kTag + " Cfg", std::string("A.") + kTag + " Cfg", std::string("C.Other 1 Cfg"),
          std::string("D.VXC410 Cca"), std::string("E.") + kTag + " Cca"})
        WriteBytes(CommonFolder() / name, {1});
    // A per-user file is not listed.
    std::filesystem::create_directories(UserFolder());
    WriteBytes(UserFolder() / (std::string("U.") + kTag + " Cfg"), {1});

    list->SetString("B", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, nullptr, false);
    source_.UpdateConfigurationList();
    EXPECT_EQ(Offered(list), (std::vector<std::string>{"A", "B"}));
    std::string current;
    ASSERT_TRUE(list->GetString(&current, CAPITEM_CURRENT, nullptr));
    EXPECT_EQ(current, "B");
    // A current value no longer found gives the (hidden) last-used name.
    list->SetString("Gone", CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, false, nullptr, false);
    source_.UpdateConfigurationList();
    ASSERT_TRUE(list->GetString(&current, CAPITEM_CURRENT, nullptr));
    EXPECT_EQ(current, "(Last used)");

    // The white-balance list renames the old model-suffix files first.
    source_.UpdateWhiteBalanceList();
    EXPECT_FALSE(std::filesystem::exists(CommonFolder() / "D.VXC410 Cca"));
    EXPECT_TRUE(std::filesystem::exists(CommonFolder() / (std::string("D.") + kTag + " Cca")));
    EXPECT_EQ(Offered(balance), (std::vector<std::string>{"D", "E"}));
    ASSERT_TRUE(balance->GetString(&current, CAPITEM_CURRENT, nullptr));
    EXPECT_EQ(current, "(Temporary)");
}

TEST_F(Configurations, ColourCalibrationFilesHoldSixOrSixteenValues) {
    const uint32_t whites[3] = {ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE};
    for (uint32_t id : whites) AddHardwareCap(hardware_, &source_, id, 1.0);
    for (uint32_t id : {ICAP_COLOR_CORR_HUE, ICAP_COLOR_CORR_SAT, ICAP_COLOR_SATURATION})
        AddHardwareCap(hardware_, &source_, id, 0.0);
    for (uint32_t id = ICAP_COLOR_MATRIX00; id <= ICAP_COLOR_MATRIX22; ++id) AddHardwareCap(hardware_, &source_, id, 0.0);
    AddHardwareCap(hardware_, &source_, ICAP_USE_COLOR_MATRIX, 0, TWTY_UINT32);
    const auto file = [&](const char* name) { return CommonFolder() / (std::string(name) + "." + kTag + " Cca"); };

    // A grey camera writes 6 doubles.
    source_.SetCapValue(ICAP_WHITE_BAL_RED, 1.25, CAPITEM_CURRENT, false);
    EXPECT_EQ(source_.SaveColorCalibration("Grey"), 1);
    EXPECT_EQ(FileBytes(file("Grey")).size(), 48u);
    // A colour camera writes 16.
    hardware_->Records().m_summaries[0].SupportedFeatures[6] = 1;
    source_.SetCapValue(ICAP_COLOR_MATRIX11, 0.5, CAPITEM_CURRENT, false);
    source_.SetCapValue(ICAP_USE_COLOR_MATRIX, 3200, CAPITEM_CURRENT, false);
    EXPECT_EQ(source_.SaveColorCalibration("Colour"), 1);
    EXPECT_EQ(FileBytes(file("Colour")).size(), 128u);

    for (uint32_t id : whites) source_.SetCapValue(id, 1.0, CAPITEM_CURRENT, false);
    source_.SetCapValue(ICAP_COLOR_MATRIX11, 0, CAPITEM_CURRENT, false);
    source_.SetCapValue(ICAP_USE_COLOR_MATRIX, 0, CAPITEM_CURRENT, false);
    EXPECT_EQ(source_.LoadColorCalibration("Colour"), TWRC_SUCCESS);
    EXPECT_EQ(source_.GetCapValue(ICAP_WHITE_BAL_RED, 0, CAPITEM_CURRENT), 1.25);
    EXPECT_EQ(source_.GetCapValue(ICAP_COLOR_MATRIX11, 0, CAPITEM_CURRENT), 0.5);
    EXPECT_EQ(source_.GetCapValue(ICAP_USE_COLOR_MATRIX, 0, CAPITEM_CURRENT), 3200);

    // The grey file on the colour camera: the six values are set, then the
    // matrix runs out.
    source_.SetCapValue(ICAP_WHITE_BAL_RED, 1.0, CAPITEM_CURRENT, false);
    EXPECT_EQ(source_.LoadColorCalibration("Grey"), TWRC_FAILURE);
    EXPECT_EQ(source_.GetCapValue(ICAP_WHITE_BAL_RED, 0, CAPITEM_CURRENT), 1.25);
    EXPECT_EQ(source_.GetCapValue(ICAP_COLOR_MATRIX11, 0, CAPITEM_CURRENT), 0.5);

    EXPECT_EQ(source_.LoadColorCalibration(""), TWRC_FAILURE);
    EXPECT_EQ(source_.LoadColorCalibration("(Temporary)"), TWRC_FAILURE);
    EXPECT_EQ(source_.LoadColorCalibration("Missing"), TWRC_FAILURE);
}

// The initialisation reaches the device source: the lists show the common
// files of this camera, and the current (last-used) configuration is
// loaded again when a camera is opened.
class OpenedCamera : public lctest::Fixture {};

TEST_F(OpenedCamera, OpeningFillsTheListsAndLoadsTheLastUsedConfigurationAgain) {
    std::filesystem::create_directories(CommonFolder());
    WriteBytes(CommonFolder() / (std::string("A.") + kTag + " Cfg"), {1});
    WriteBytes(CommonFolder() / (std::string("W.") + kTag + " Cca"), {1});
    {
        Source source;
        ASSERT_EQ(source.Open(), TWRC_SUCCESS);
        ASSERT_TRUE(source.HasHardware());
        CHardware* hardware = source.GetHardware();
        ASSERT_NE(hardware->LookupCap(CAP_CONFIGURATION), nullptr);
        ASSERT_NE(hardware->LookupCap(ICAP_WHITE_BALANCE), nullptr);
        EXPECT_EQ(Offered(hardware->LookupCap(CAP_CONFIGURATION)), std::vector<std::string>{"A"});
        EXPECT_EQ(Offered(hardware->LookupCap(ICAP_WHITE_BALANCE)), std::vector<std::string>{"W"});
        CTWAINCap* gamma = hardware->LookupCap(ICAP_GAMMA);
        ASSERT_NE(gamma, nullptr);
        ASSERT_NE(gamma->GetCurrentValue(), 0.75);
        gamma->SetValue(0.75, CAPITEM_CURRENT, false, nullptr, true);
        ASSERT_EQ(source.SaveConfiguration("", true, false), 0);
        ASSERT_EQ(source.Close(), TWRC_SUCCESS);
    }
    ASSERT_NO_FATAL_FAILURE(LoadScripted());
    Source again;
    ASSERT_EQ(again.Open(), TWRC_SUCCESS);
    ASSERT_TRUE(again.HasHardware());
    CTWAINCap* gamma = again.GetHardware()->LookupCap(ICAP_GAMMA);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->GetCurrentValue(), 0.75);
    EXPECT_EQ(again.Close(), TWRC_SUCCESS);
}

} // namespace
