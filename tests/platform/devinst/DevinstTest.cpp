/*
 * Checks a simulated device installation layer whose machine is described by a text file. Each
 * test writes a fixture, makes it current through a ScopedFixtureFile, and then compares what the
 * T1394DI, CM and SetupDi calls return with the lines of that text. Output variables are often
 * preset to odd values, so that a failing call can be shown to leave them alone. The calls are
 * recorded as well, and some tests read their arguments and results back with RecordedCalls.
 * Faulty fixtures, changes on disk and undersized buffers are covered too.
 */
#include "../TestFolder.h"

#include "devinst/D1394Install.h"
#include "devinst/DeviceTree.h"
#include "devinst/Fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace devinst;

const char* kCtl0 = "PCI\\VEN_104C&DEV_8023\\4&2B8B2ED6&0&30A4";
const char* kCtl1 = "PCI\\VEN_1106&DEV_3044\\4&1F0E7C3A&0&40F0";

// Many expectations below are read off this text, so a changed line usually needs a changed test.
// It is a raw string with single backslashes, while kCtl0 and kCtl1 escape theirs; the ids must
// still come out equal. Some gaps are deliberate test data: the second controller has no
// description, and the camera has a friendly-name line without a value and no description at all.
const char* kMachine = R"(# two controllers, a camera below the first
api-version 0x0203
admin 0
os 272
setup-class {6BDD1FC1-810F-11D0-BEC7-08002BE2092F} 1394
setup-class {6bdd1fc6-810f-11d0-bec7-08002be2092f} Image
controller PCI\VEN_104C&DEV_8023\4&2B8B2ED6&0&30A4
  description Texas Instruments 1394 OHCI Compliant Host Controller
  detail 1 6-21-2006
  detail 3 PCI bus 5, device 0, function 0
  detail-result 5 31
  status 25
  problem 7
  install-kit 0 1
  install-builtin 5
  classguid {6BDD1FC1-810F-11D0-BEC7-08002BE2092F}
controller PCI\VEN_1106&DEV_3044\4&1F0E7C3A&0&40F0
  install-kit 0xE0000200
node 1394\52E7A9&30129\0001020304ABCDEF
  parent PCI\VEN_104C&DEV_8023\4&2B8B2ED6&0&30A4
  classguid {6bdd1fc6-810f-11d0-bec7-08002be2092f}
  class Image
  compatible 1394\52E7A9&30129
  compatible 1394\A02D&10000
  service VemorVXC
  friendly-name
node 1394\0000F0&1\0011223344556677
  parent PCI\VEN_104C&DEV_8023\4&2B8B2ED6&0&30A4
  description Disk drive
node SBP2\DISK\1
  parent 1394\0000F0&1\0011223344556677
)";

// Holds one temporary folder and one fixture path per test. Calling use() again rewrites the same
// file and starts a new scope, while write() alone changes the file under the scope that is
// already active.
class Devinst : public ::testing::Test {
protected:
    void TearDown() override { scope_.reset(); }
    // Writes `text` as the fixture and makes it the machine.
    void use(const std::string& text) {
        write(text);
        // The old scope has to end before the new one begins. Without this reset, the assignment
        // below would construct the new scope first and destroy the old one after it.
        scope_.reset();
        scope_ = std::make_unique<ScopedFixtureFile>(path());
    }
    void write(const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the next call under test can read the complete text. Binary mode keeps line ends as
        // given.
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << text;
    }
    std::string path() const { return (folder_ / "machine.txt").string(); }

    // A null or empty id yields the root of the tree. The check does not stop the test, so after a
    // failed lookup the caller goes on with whatever handle is in d.
    static DEVINST locate(const char* id) {
        DEVINST d = 0;
        EXPECT_EQ(CM_Locate_DevNode_ExA(&d, id, CM_LOCATE_DEVNODE_NORMAL, nullptr), CR_SUCCESS) << id;
        return d;
    }
    static std::string idOf(DEVINST d) {
        char buf[260] = {};
        EXPECT_EQ(CM_Get_Device_IDA(d, buf, sizeof buf, 0), CR_SUCCESS);
        return buf;
    }
    // The property as raw bytes, or "" with the result in `r`.
    static std::string property(DEVINST d, uint32_t prop, CONFIGRET* r, uint32_t size = 260) {
        std::string buf(size, '\0');
        uint32_t len = size;
        *r = CM_Get_DevNode_Registry_Property_ExA(d, prop, nullptr, &buf[0], &len, 0, nullptr);
        // Cutting at the reported length keeps terminating and embedded zeros. A present but empty
        // text is therefore one zero byte, which differs from the empty string returned on
        // failure.
        return *r == CR_SUCCESS ? buf.substr(0, len) : "";
    }

    pftest::TestFolder folder_{"devinst"};
    std::unique_ptr<ScopedFixtureFile> scope_;
};

TEST_F(Devinst, WithoutFixtureTheMachineHasNoController) {
    ScopedFixtureFile none("");
    char id[kInstanceIdChars], desc[kTextChars];
    uint32_t status = 1, problem = 1;
    EXPECT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, 0, id, desc, &status, &problem), kit::kNoMatchingController);
    DEVINST root = locate(nullptr), child = 0;
    EXPECT_EQ(CM_Get_Child_Ex(&child, root, 0, nullptr), CR_NO_SUCH_DEVNODE);
    // The preset of -3 shows below that an unsupported query does not write its output.
    int32_t os = -3;
    EXPECT_EQ(T1394DI_GetOperatingSystem(&os), kit::kNotSupported);
    EXPECT_EQ(os, -3);
    EXPECT_EQ(FixtureError(), "");
    const auto calls = RecordedCalls("T1394DI_GetDevNodeInfo");
    ASSERT_EQ(calls.size(), 1u);
    // Only the inputs are recorded, as text, and a call that found nothing is recorded like any
    // other.
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{kOhciPattern, "5", "0"}));
    EXPECT_EQ(calls[0].result, kit::kNoMatchingController);
}

// Controllers are numbered from 0 in file order, so with two of them the indexes 2 and -1 both
// match nothing. A pattern for another device class finds nothing either, and a null output buffer
// is refused.
TEST_F(Devinst, ControllersAndDetailsByIndexAndCode) {
    use(kMachine);
    char id[kInstanceIdChars], desc[kTextChars];
    uint32_t status = 0, problem = 0;
    ASSERT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, 0, id, desc, &status, &problem), kit::kSuccess);
    EXPECT_STREQ(id, kCtl0);
    EXPECT_STREQ(desc, "Texas Instruments 1394 OHCI Compliant Host Controller");
    EXPECT_EQ(status, 25u);
    EXPECT_EQ(problem, 7u);
    ASSERT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, 1, id, desc, &status, &problem), kit::kSuccess);
    EXPECT_STREQ(id, kCtl1);
    // This controller has no description line, which gives an empty text and not an error.
    EXPECT_STREQ(desc, "");
    EXPECT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, 2, id, desc, &status, &problem), kit::kNoMatchingController);
    EXPECT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, -1, id, desc, &status, &problem), kit::kNoMatchingController);
    EXPECT_EQ(T1394DI_GetDevNodeInfo("PCI\\CC_0C0320", 5, 0, id, desc, &status, &problem),
              kit::kNoMatchingController);
    EXPECT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, 0, nullptr, desc, &status, &problem), kit::kInvalidParameter);

    char text[kTextChars];
    ASSERT_EQ(T1394DI_GetDevNodeInfoDetail(kCtl0, 3, text), kit::kSuccess);
    EXPECT_STREQ(text, "PCI bus 5, device 0, function 0");
    // The id is given in lower case here: instance ids are compared without regard to case.
    ASSERT_EQ(T1394DI_GetDevNodeInfoDetail("pci\\ven_104c&dev_8023\\4&2b8b2ed6&0&30a4", 1, text), kit::kSuccess);
    EXPECT_STREQ(text, "6-21-2006");
    // Code 7 is within the valid range of 1 to 7 but has no line in the fixture, so the read
    // succeeds with an empty text. Codes 0 and 8 below are outside the range and are refused.
    ASSERT_EQ(T1394DI_GetDevNodeInfoDetail(kCtl0, 7, text), kit::kSuccess);
    EXPECT_STREQ(text, "");
    // A failing read leaves the buffer as it was.
    std::strcpy(text, "untouched");
    // The fixture scripts this result with "detail-result 5 31".
    EXPECT_EQ(T1394DI_GetDevNodeInfoDetail(kCtl0, 5, text), 31);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(T1394DI_GetDevNodeInfoDetail(kCtl0, 0, text), kit::kInvalidParameter);
    EXPECT_EQ(T1394DI_GetDevNodeInfoDetail(kCtl0, 8, text), kit::kInvalidParameter);
    EXPECT_EQ(T1394DI_GetDevNodeInfoDetail("PCI\\NONE", 1, text), kit::kNoMatchingController);
    EXPECT_STREQ(text, "untouched");
}

// Texts that fill their field are cut at the width and get no terminator, so callers must read
// them by length. The id here has 4 + 600 = 604 characters, and the description is exactly
// kTextChars long.
TEST_F(Devinst, TextsAsLongAsTheirBufferArriveWithoutZero) {
    const std::string longId = "PCI\\" + std::string(600, 'I');
    const std::string longDesc(kTextChars, 'D');
    use("controller " + longId + "\n description " + longDesc + "\n");
    // Four spare bytes behind each width hold 'x' and reveal a write past the end, such as a stray
    // terminator.
    std::vector<char> id(kInstanceIdChars + 4, 'x'), desc(kTextChars + 4, 'x');
    uint32_t status = 0, problem = 0;
    ASSERT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, 0, id.data(), desc.data(), &status, &problem), kit::kSuccess);
    EXPECT_EQ(std::string(id.data(), kInstanceIdChars), longId.substr(0, kInstanceIdChars));
    EXPECT_EQ(std::string(desc.data(), kTextChars), longDesc);
    // Nothing is written behind the widths.
    EXPECT_EQ(std::string(id.data() + kInstanceIdChars, 4), "xxxx");
    EXPECT_EQ(std::string(desc.data() + kTextChars, 4), "xxxx");
}

// Controllers are the root's children, and other nodes hang below the parent they name. The last
// child and the root have no sibling, and a leaf such as the disk has no child; all of these
// answer CR_NO_SUCH_DEVNODE, unlike a bad handle.
TEST_F(Devinst, TreeWalksChildrenAndSiblingsInFileOrder) {
    use(kMachine);
    const DEVINST root = locate("");
    DEVINST c = 0, s = 0;
    ASSERT_EQ(CM_Get_Child_Ex(&c, root, 0, nullptr), CR_SUCCESS);
    EXPECT_EQ(idOf(c), kCtl0);
    ASSERT_EQ(CM_Get_Sibling_Ex(&s, c, 0, nullptr), CR_SUCCESS);
    EXPECT_EQ(idOf(s), kCtl1);
    EXPECT_EQ(CM_Get_Sibling_Ex(&s, s, 0, nullptr), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(CM_Get_Sibling_Ex(&s, root, 0, nullptr), CR_NO_SUCH_DEVNODE);

    const DEVINST ctl = locate("pci\\VEN_104C&dev_8023\\4&2B8B2ED6&0&30A4");
    ASSERT_EQ(CM_Get_Child_Ex(&c, ctl, 0, nullptr), CR_SUCCESS);
    EXPECT_EQ(idOf(c), "1394\\52E7A9&30129\\0001020304ABCDEF");
    ASSERT_EQ(CM_Get_Sibling_Ex(&s, c, 0, nullptr), CR_SUCCESS);
    EXPECT_EQ(idOf(s), "1394\\0000F0&1\\0011223344556677");
    ASSERT_EQ(CM_Get_Child_Ex(&c, s, 0, nullptr), CR_SUCCESS);
    EXPECT_EQ(idOf(c), "SBP2\\DISK\\1");
    EXPECT_EQ(CM_Get_Child_Ex(&c, c, 0, nullptr), CR_NO_SUCH_DEVNODE);

    DEVINST d = 0;
    EXPECT_EQ(CM_Locate_DevNode_ExA(&d, "1394\\NOTHERE", 0, nullptr), CR_NO_SUCH_DEVNODE);
    int remote = 0;
    // The id exists, so it is the non-null machine argument that makes this call fail.
    EXPECT_EQ(CM_Locate_DevNode_ExA(&d, kCtl0, 0, &remote), CR_MACHINE_UNAVAILABLE);
    EXPECT_EQ(CM_Get_Child_Ex(&c, 0, 0, nullptr), CR_INVALID_DEVNODE);
    // A handle far from the ones handed out stands for one that names no node.
    EXPECT_EQ(CM_Get_Child_Ex(&c, ctl + 1000, 0, nullptr), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Get_Child_Ex(nullptr, ctl, 0, nullptr), CR_INVALID_POINTER);
}

TEST_F(Devinst, PropertiesTextsListsAndSmallBuffers) {
    use(kMachine);
    const DEVINST cam = locate("1394\\52E7A9&30129\\0001020304ABCDEF");
    CONFIGRET r = 0;
    // The explicit length of 6 counts the five letters and the terminating zero, which a plain
    // literal comparison would drop.
    EXPECT_EQ(property(cam, CM_DRP_CLASS, &r), std::string("Image\0", 6));
    // A list property ends each entry with a zero and the whole list with one more.
    EXPECT_EQ(property(cam, CM_DRP_COMPATIBLEIDS, &r), std::string("1394\\52E7A9&30129") + '\0' + "1394\\A02D&10000" + '\0' + '\0' );
    // The line is there without a value, so the read succeeds with a lone zero. The missing
    // description below is CR_NO_SUCH_VALUE instead.
    EXPECT_EQ(property(cam, CM_DRP_FRIENDLYNAME, &r), std::string("\0", 1));
    EXPECT_EQ(r, CR_SUCCESS);
    EXPECT_EQ(property(cam, CM_DRP_DEVICEDESC, &r), "");
    EXPECT_EQ(r, CR_NO_SUCH_VALUE);
    EXPECT_EQ(property(cam, 0, &r), "");
    EXPECT_EQ(r, CR_INVALID_PROPERTY);

    uint32_t type = 0;
    char small[8];
    std::memset(small, 'x', sizeof small);
    uint32_t len = sizeof small;
    EXPECT_EQ(CM_Get_DevNode_Registry_Property_ExA(cam, CM_DRP_CLASSGUID, &type, small, &len, 0, nullptr),
              CR_BUFFER_SMALL);
    // The needed size is reported even though the read fails: 36 GUID characters, two braces and
    // the terminator make 39. The eight bytes of the buffer stay untouched.
    EXPECT_EQ(len, 39u);
    EXPECT_EQ(std::string(small, sizeof small), std::string(8, 'x'));
    EXPECT_EQ(CM_Get_DevNode_Registry_Property_ExA(cam, CM_DRP_COMPATIBLEIDS, &type, small, nullptr, 0, nullptr),
              CR_INVALID_POINTER);
    // Exactly the reported size is enough.
    char guid[39];
    len = sizeof guid;
    ASSERT_EQ(CM_Get_DevNode_Registry_Property_ExA(cam, CM_DRP_CLASSGUID, &type, guid, &len, 0, nullptr), CR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(guid, "{6bdd1fc6-810f-11d0-bec7-08002be2092f}");

    char id[8];
    EXPECT_EQ(CM_Get_Device_IDA(cam, id, sizeof id, 0), CR_BUFFER_SMALL);
}

TEST_F(Devinst, SetupClassNamesAndImageList) {
    use(kMachine);
    GUID g{};
    EXPECT_EQ(UuidFromStringA("6BDD1FC6-810F-11D0-BEC7-08002BE2092F", &g), RPC_S_OK);
    EXPECT_EQ(g.Data1, 0x6BDD1FC6u);
    EXPECT_EQ(g.Data4[7], 0x2F);
    GUID other{};
    // Each text breaks one rule: braces, a digit too few, nothing at all, a wrong separator, and a
    // letter that is no hex digit. The parser takes the bare form only, whereas the fixture writes
    // its GUIDs in braces.
    for (const char* bad : {"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", "6BDD1FC6-810F-11D0-BEC7-08002BE2092", "",
                            "6BDD1FC6+810F-11D0-BEC7-08002BE2092F", "6BDD1FC6-810F-11D0-BEC7-08002BE2092G"}) {
        EXPECT_EQ(UuidFromStringA(bad, &other), RPC_S_INVALID_STRING_UUID) << bad;
    }
    char name[1024];
    uint32_t required = 0;
    ASSERT_TRUE(SetupDiClassNameFromGuidA(&g, name, sizeof name, &required));
    EXPECT_STREQ(name, "Image");
    EXPECT_EQ(required, 6u);
    // Three bytes cannot hold "Image" and its zero, yet the required size of 6 is still reported.
    // For a class the fixture does not list, below, it is 0.
    EXPECT_FALSE(SetupDiClassNameFromGuidA(&g, name, 3, &required));
    EXPECT_EQ(required, 6u);
    EXPECT_FALSE(SetupDiClassNameFromGuidA(&other, name, sizeof name, &required));
    EXPECT_EQ(required, 0u);

    SP_CLASSIMAGELIST_DATA list{};
    EXPECT_FALSE(SetupDiGetClassImageList(&list));   // size not set
    list.cbSize = sizeof list;
    ASSERT_TRUE(SetupDiGetClassImageList(&list));
    // One image for each of the two setup-class lines. Indexes count from 0 in file order, so
    // Image, the second line, gets 1.
    EXPECT_EQ(ClassImageCount(list.ImageList), 2);
    int32_t index = -1;
    ASSERT_TRUE(SetupDiGetClassImageIndex(&list, &g, &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(SetupDiGetClassImageIndex(&list, &other, &index));
    // The handle is kept from before the destroy call, so that the list can be asked for
    // afterwards. It then counts as unknown, with -1, and destroying it a second time fails.
    const void* gone = list.ImageList;
    EXPECT_TRUE(SetupDiDestroyClassImageList(&list));
    EXPECT_EQ(ClassImageCount(gone), -1);
    EXPECT_FALSE(SetupDiDestroyClassImageList(&list));
}

// A record laid out as the install calls read it.
struct Record {
    char id[kInstanceIdChars];
    char texts[kControllerTextCount][kTextChars];
};
// Both members are char arrays, so the compiler adds no padding between them and the size is the
// plain sum of the widths. A changed width or text count on one side alone stops the build here.
static_assert(sizeof(Record) == kControllerRecordBytes, "record layout");

// The id at the start of the record selects the controller, and its install lines supply the
// result and the reboot flag. For the first one, "install-kit 0 1" means success with a reboot,
// while "install-builtin 5" means result 5 with the flag set to 0.
TEST_F(Devinst, InstallsAnswerTheirScriptAndRecordTheirArguments) {
    use(kMachine);
    Record rec{};
    std::strcpy(rec.id, kCtl0);
    int32_t reboot = 9;
    EXPECT_EQ(T1394DI_InstallD1394UdoDriver(&rec, "/opt/bus/Vemor1394bus.inf", &reboot), kit::kSuccess);
    EXPECT_EQ(reboot, 1);
    EXPECT_EQ(T1394DI_InstallBuiltInDriver(&rec, 1, &reboot), 5);
    EXPECT_EQ(reboot, 0);
    std::strcpy(rec.id, kCtl1);
    // The scripted value is above the int32_t range, so the expectation is cast to the negative
    // number with the same bits.
    EXPECT_EQ(T1394DI_InstallD1394UdoDriver(&rec, "x.inf", &reboot), int32_t(0xE0000200));
    // A controller without an install-builtin line installs successfully.
    EXPECT_EQ(T1394DI_InstallBuiltInDriver(&rec, 0, &reboot), kit::kSuccess);
    std::strcpy(rec.id, "PCI\\GONE");
    // An id that matches no controller leaves the flag at this preset.
    reboot = 4;
    EXPECT_EQ(T1394DI_InstallBuiltInDriver(&rec, 0, &reboot), kit::kNoMatchingController);
    EXPECT_EQ(reboot, 4);
    EXPECT_EQ(T1394DI_InstallBuiltInDriver(nullptr, 0, &reboot), kit::kInvalidParameter);
    EXPECT_EQ(T1394DI_InstallD1394UdoDriver(&rec, nullptr, &reboot), kit::kInvalidParameter);
    EXPECT_EQ(T1394DI_InstallD1394UdoDriver(&rec, "x.inf", nullptr), kit::kInvalidParameter);

    const auto kitCalls = RecordedCalls("T1394DI_InstallD1394UdoDriver");
    // Refused calls count too: two that reached a controller and two with a null argument.
    ASSERT_EQ(kitCalls.size(), 4u);
    EXPECT_EQ(kitCalls[0].args, (std::vector<std::string>{kCtl0, "/opt/bus/Vemor1394bus.inf"}));
    const auto builtIn = RecordedCalls("T1394DI_InstallBuiltInDriver");
    ASSERT_EQ(builtIn.size(), 4u);
    EXPECT_EQ(builtIn[0].args, (std::vector<std::string>{kCtl0, "1"}));
    // Index 2 is the call for PCI\GONE, following the two calls for existing controllers.
    EXPECT_EQ(builtIn[2].result, kit::kNoMatchingController);
}

TEST_F(Devinst, InstallRefusesARecordWhoseTextsRunPastTheirWidths) {
    use(kMachine);
    // The loop runs one step past the texts, and that last step damages the id instead. One field
    // per round loses its terminator while the rest stays valid, so the refusal can only come from
    // that field.
    for (size_t field = 0; field <= kControllerTextCount; ++field) {
        Record rec{};
        std::strcpy(rec.id, kCtl0);
        // Filling starts at the id's own terminator, so the id still begins with a known
        // controller but no zero is left within its width.
        if (field == kControllerTextCount) std::memset(rec.id + std::strlen(kCtl0), 'x', sizeof rec.id - std::strlen(kCtl0));
        else std::memset(rec.texts[field], 'x', kTextChars);
        int32_t reboot = 3;
        EXPECT_EQ(T1394DI_InstallBuiltInDriver(&rec, 0, &reboot), kit::kInvalidParameter) << field;
        EXPECT_EQ(reboot, 3);
    }
}

TEST_F(Devinst, SystemQueriesAndTheKitLog) {
    use(kMachine);
    EXPECT_EQ(T1394DI_GetApiVersion(), 0x203);
    int32_t admin = 5, os = 0;
    EXPECT_EQ(T1394DI_IsAdmin(&admin), kit::kSuccess);
    EXPECT_EQ(admin, 0);
    EXPECT_EQ(T1394DI_GetOperatingSystem(&os), kit::kSuccess);
    EXPECT_EQ(os, 272);
    EXPECT_EQ(T1394DI_GetOperatingSystem(nullptr), kit::kInvalidParameter);
    EXPECT_EQ(T1394DI_EnableLogFile("HostSwitchLog.txt", 0x80000, 1), kit::kSuccess);
    const auto log = RecordedCalls("T1394DI_EnableLogFile");
    ASSERT_EQ(log.size(), 1u);
    // Numbers are recorded in decimal: 0x80000 appears as 524288. The call is only recorded, and
    // no log file is created.
    EXPECT_EQ(log[0].args, (std::vector<std::string>{"HostSwitchLog.txt", "524288", "1"}));
    EXPECT_FALSE(fs::exists("HostSwitchLog.txt"));

    // The file changes under the active scope, and the next query already answers from it. The
    // os-result line wins over the os line, so the call returns 1359 and the output keeps its 7.
    write("os 256\nos-result 1359\n");
    os = 7;
    EXPECT_EQ(T1394DI_GetOperatingSystem(&os), 1359);
    EXPECT_EQ(os, 7);
}

TEST_F(Devinst, FixtureChangesOnDiskAreSeenAndOldHandlesGoStale) {
    use(kMachine);
    const DEVINST ctl = locate(kCtl0);
    write("controller PCI\\NEW\n");
    DEVINST c = 0;
    // The handle belongs to the tree read before the file changed, so it must be refused and not
    // be taken for a node of the new tree.
    EXPECT_EQ(CM_Get_Child_Ex(&c, ctl, 0, nullptr), CR_INVALID_DEVNODE);
    char id[kInstanceIdChars], desc[kTextChars];
    uint32_t status = 0, problem = 0;
    ASSERT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, 0, id, desc, &status, &problem), kit::kSuccess);
    EXPECT_STREQ(id, "PCI\\NEW");
}

struct BadFixture {
    const char* text;
    // The message without the fixture path and colon that come before it.
    const char* error;
};

TEST_F(Devinst, AFaultyFixtureLeavesAnEmptyMachineAndSaysWhy) {
    const BadFixture cases[] = {
        {"controller PCI\\A\nbogus 1\n", "line 2: unknown keyword \"bogus\""},
        {"classguid {x}\n", "line 1: \"classguid\" outside a controller or node"},
        {"node A\nnode B\n  parent C\n", "line 3: parent \"C\" is not an earlier node"},
        {"node A\n  parent A\n", "line 2: parent \"A\" is not an earlier node"},
        {"controller A\n  parent A\n", "line 2: controllers hang below the root"},
        {"node A\n\n# note\nnode a\n", "line 4: instance id \"a\" used twice"},
        {"controller A\n  detail 9 x\n", "line 2: detail codes run from 1 to 7"},
        {"controller A\n  info-result 12x\n", "line 2: \"12x\" is not a number"},
        {"node A\n  install-kit 0\n", "line 2: \"install-kit\" is not a node line"},
        {"setup-class {nope} X\n", "line 1: \"{nope}\" is not a GUID"},
        {"controller\n", "line 1: a node needs an instance id"},
    };
    for (const auto& c : cases) {
        use(c.text);
        EXPECT_EQ(FixtureError(), path() + ": " + c.error) << c.text;
        char id[kInstanceIdChars], desc[kTextChars];
        uint32_t status = 0, problem = 0;
        EXPECT_EQ(T1394DI_GetDevNodeInfo(kOhciPattern, 5, 0, id, desc, &status, &problem),
                  kit::kNoMatchingController)
            << c.text;
    }
    // Ends the last case's scope before another one begins for a file that was never written.
    scope_.reset();
    ScopedFixtureFile missing((folder_ / "absent.txt").string());
    EXPECT_EQ(FixtureError(), (folder_ / "absent.txt").string() + ": cannot be read");
}

} // namespace
