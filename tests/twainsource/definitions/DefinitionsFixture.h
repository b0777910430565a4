#pragma once
// The XML module registered into a registry of the test's own, a folder for
// the definition files, the message boxes recorded, and a camera whose modes
// a test sets.
#include "model/ModeDefinitions.h"
#include "model/XmlNodeHolder.h"

#include "../../platform/TestFolder.h"

#include "base/Interaction.h"
#include "base/Module.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace deftest {

// The XML module loaded and registered into the current registry root, as
// its installation does; null (with a test failure) when that fails. The
// caller frees the handle; one more reference stays for the whole run.
pfbase::ModuleHandle LoadAndRegisterXmlModule();

class DefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `content` as file `name` of the test folder; its path.
    std::string Write(const std::string& name, const std::string& content);
    static std::string Read(const std::string& path);
    std::string Folder() const { return folder_.path().string(); }

    pftest::TestFolder folder_{"definitions"};
    pfreg::ScopedRootFolder registry_{(folder_ / "registry").string()};
    pfbase::InteractionCapture boxes_;
    pfbase::ModuleHandle module_ = nullptr;
};

// A camera of eleven modes shaped like the VXC410's (ids 0 to 10, the two
// binning modes among them); a test takes modes away or changes them.
class FakeCamera : public ModeCamera {
public:
    FakeCamera();
    FakeCamera(const FakeCamera&) = delete;
    FakeCamera& operator=(const FakeCamera&) = delete;

    bool QueryMode(int32_t mode, ModeImage* image);
    std::string GetModeName(int32_t mode);
    double GetModeValueA(int32_t mode);
    double GetModeValueB(int32_t mode);
    void SetLiveFormatFF(int32_t mode) { fullFrame.push_back(mode); }

    std::map<int32_t, ModeImage> modes;   // the supported ones
    std::vector<int32_t> fullFrame;       // SetLiveFormatFF calls
};

// Pieces of a mode definition file.
std::string Flags(const std::vector<std::pair<std::string, std::string>>& flags);
std::string Names(const std::string& language, const std::string& capture, const std::string& live,
                  const std::string& longName);
std::string ModeElement(const std::string& id, const std::string& flags, const std::string& names = "");
std::string ModeFile(const std::vector<std::string>& modes);

} // namespace deftest
