/*
 * Checks how host controllers and the devices below them are read into a ControllerTable, and
 * which device records count as brand cameras. A test describes a machine as text, hands it to
 * machine(), and only then runs EnumerateHostControllers on the fixture's table_. It examines the
 * returned count, the table and, through RecordedCalls, the questions asked on the way. The brand
 * table needs no machine: it fills a CameraInfo by hand and asks IsBrandCameraRecord.
 */
#include "SelectorFixture.h"

#include "busswitch/Enumeration.h"

#include "devinst/D1394Install.h"

#include <cstring>

namespace {

using namespace selectortest;
using busswitch::CameraInfo;
using busswitch::ControllerInfo;
using busswitch::ControllerTable;

class Enumeration : public SelectorTest {
protected:
    // Enumerates and returns the instance ids of controller `index`'s records
    // in key order.
    std::vector<std::string> devicesOf(int index) {
        // The enumeration runs inside this check, so each call of devicesOf fills table_ anew. The
        // check is non-fatal because a fatal one cannot be used in a function that returns a
        // value; if the controller is absent, the lookup below yields an empty entry and the
        // returned list is empty.
        EXPECT_GT(busswitch::EnumerateHostControllers(table_), index);
        std::vector<std::string> ids;
        int expectKey = 0;
        for (const auto& e : table_[index].cameras) {
            // Keys must run from 0 without gaps, even when nodes in between were passed over.
            EXPECT_EQ(e.first, expectKey++);
            ids.push_back(e.second.instanceId);
        }
        return ids;
    }
    ControllerTable table_;
};

TEST_F(Enumeration, NoControllerAtIndexZeroGivesAnEmptyTable) {
    machine(SetupClasses());
    // A stale entry is planted so that the test also proves the table is emptied when no
    // controller is found.
    table_[7] = ControllerInfo();
    EXPECT_EQ(busswitch::EnumerateHostControllers(table_), 0);
    EXPECT_TRUE(table_.empty());
}

TEST_F(Enumeration, DetailsAreAskedInTheirOrderAndLandInTheirFields) {
    // The second argument of Controller comes back as detail 3, which is why only the other six
    // details are added here.
    machine(SetupClasses() + Controller("PCI\\C0", "bus 5") +
            "  detail 1 6-21-2006\n  detail 2 6.1.7601.17514\n  detail 4 Microsoft\n"
            "  detail 5 five\n  detail 6 1394ohci\n  detail 7 seven\n");
    ASSERT_EQ(busswitch::EnumerateHostControllers(table_), 1);
    const ControllerInfo& c = table_[0];
    EXPECT_STREQ(c.instanceId, "PCI\\C0");
    EXPECT_STREQ(c.description, "OHCI PCI\\C0");
    EXPECT_STREQ(c.driverDate, "6-21-2006");
    EXPECT_STREQ(c.driverVersion, "6.1.7601.17514");
    EXPECT_STREQ(c.detail3, "bus 5");
    EXPECT_STREQ(c.driverProvider, "Microsoft");
    EXPECT_STREQ(c.detail5, "five");
    EXPECT_STREQ(c.service, "1394ohci");
    EXPECT_STREQ(c.detail7, "seven");

    std::vector<std::string> codes;
    // Keeps only the questions about this controller and collects their detail codes in the order
    // asked.
    for (const auto& call : devinst::RecordedCalls("T1394DI_GetDevNodeInfoDetail")) {
        if (call.args[0] == "PCI\\C0") codes.push_back(call.args[1]);
    }
    // Detail 3 is asked last, so a failure there comes after the other six have been read.
    EXPECT_EQ(codes, (std::vector<std::string>{"2", "5", "4", "6", "7", "1", "3"}));
    const auto info = devinst::RecordedCalls("T1394DI_GetDevNodeInfo");
    // One controller takes two queries: index 0 answers, and index 1 fails and ends the
    // enumeration.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].args, (std::vector<std::string>{"PCI\\CC_0C0010", "5", "0"}));
    EXPECT_EQ(info[1].args[2], "1");
}

struct StopCase {
    const char* failure;   // lines added to controller 2
    int count;
};

// Enumeration already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class EnumerationStops : public Enumeration, public ::testing::WithParamInterface<StopCase> {};

// The enumeration ends at the first failing index: controllers after it are
// not reached even when they would answer.
TEST_P(EnumerationStops, AtTheFirstFailingIndexOrDetailRead) {
    // The failure lines go into the third controller, index 2, while the fourth is healthy and
    // would answer if asked.
    machine(SetupClasses() + Controller("PCI\\C0", "a") + Controller("PCI\\C1", "b") +
            Controller("PCI\\C2", "c", GetParam().failure) + Controller("PCI\\C3", "d"));
    EXPECT_EQ(busswitch::EnumerateHostControllers(table_), GetParam().count);
    // A controller whose reading fails halfway must leave no partial entry: with index 2 failing,
    // the table holds just 0 and 1.
    EXPECT_EQ(int(table_.size()), GetParam().count);
    EXPECT_STREQ(table_[1].detail3, "b");
    // The last index asked for is the failing one, which shows that index 3 was not tried.
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_GetDevNodeInfo").back().args[2] == "2");
}

// Four rows fail a single detail read and the last fails the query for the controller itself.
// Detail 3 is the final question for a controller, so its row shows that even a nearly complete
// one is dropped.
INSTANTIATE_TEST_SUITE_P(Table, EnumerationStops,
                         ::testing::Values(StopCase{"  detail-result 3 13\n", 2},
                                           StopCase{"  detail-result 1 13\n", 2},
                                           StopCase{"  detail-result 5 13\n", 2},
                                           StopCase{"  detail-result 7 31\n", 2},
                                           StopCase{"  info-result 259\n", 2}));

TEST_F(Enumeration, AControllerWithoutChildrenHasNoRecords) {
    machine(SetupClasses() + Controller("PCI\\C0", "a"));
    ASSERT_EQ(busswitch::EnumerateHostControllers(table_), 1);
    EXPECT_TRUE(table_[0].cameras.empty());
}

// The controller is written out by hand without a classguid line. Its child has the 1394 class and
// would qualify by itself, yet gets no record, while the controller still counts.
TEST_F(Enumeration, AControllerNodeWithoutClassGetsNoRecords) {
    machine(SetupClasses() + "controller PCI\\C0\n  detail 3 a\n" +
            Node("1394\\A02D&15000\\1", "PCI\\C0", "  classguid " + std::string(kGuid1394) + "\n"));
    ASSERT_EQ(busswitch::EnumerateHostControllers(table_), 1);
    EXPECT_TRUE(table_[0].cameras.empty());
}

// A node needs a setup class to be considered at all, so DEV\NOGUID is left out despite its
// fitting compatible id. After that, either the first compatible id or the class name may qualify
// it: DEV\SECOND has the fitting id only in second place and fails, whereas DEV\SECOND1394 has the
// same ids and gets in by its class. The id comparison heeds case, which rules out DEV\LOWER.
TEST_F(Enumeration, NodesMatchByTheirFirstCompatibleIdOrTheirSetupClass) {
    const std::string disk = std::string("  classguid ") + kGuidDisk + "\n";
    machine(SetupClasses() + Controller("PCI\\C0", "a") +
            Node("DEV\\FIRST", "PCI\\C0", disk + "  compatible 1394\\A02D&15000\n") +
            Node("DEV\\SECOND", "PCI\\C0", disk + "  compatible 1394\\0000F0&1\n  compatible 1394\\A02D&15000\n") +
            Node("DEV\\SECOND1394", "PCI\\C0",
                 std::string("  classguid ") + kGuid1394 + "\n  compatible 1394\\0000F0&1\n  compatible 1394\\A02D&15000\n") +
            Node("DEV\\AV", "PCI\\C0", disk + "  compatible 1394\\A02D&14000&0\n") +
            Node("DEV\\LOWER", "PCI\\C0", disk + "  compatible 1394\\a02d&15000\n") +
            Node("DEV\\PCI", "PCI\\C0", disk + "  compatible PCI\\CC_0C0010\n") +
            Node("DEV\\IMAGE", "PCI\\C0", std::string("  classguid ") + kGuidImage + "\n") +
            // The class name that counts is the setup class's, not the property.
            Node("DEV\\PROPERTY", "PCI\\C0", disk + "  class Image\n") +
            Node("DEV\\NOGUID", "PCI\\C0", "  compatible 1394\\A02D&15000\n"));
    EXPECT_EQ(devicesOf(0),
              (std::vector<std::string>{"DEV\\FIRST", "DEV\\SECOND1394", "DEV\\AV", "DEV\\PCI", "DEV\\IMAGE"}));
}

// Neither HUB\A, which has no class, nor the disk HUB\A\1 gets a record, but both are descended
// into. CAM\DEEP therefore comes before CAM\A2, its parent's sibling, and CAM\B1 follows CAM\B,
// which is recorded and still searched below.
TEST_F(Enumeration, TheWalkIsDepthFirstAndGoesBelowNodesWithoutClass) {
    const std::string image = std::string("  classguid ") + kGuidImage + "\n";
    machine(SetupClasses() + Controller("PCI\\C0", "a") +
            Node("HUB\\A", "PCI\\C0", "  friendly-name hub without class\n") +
            Node("HUB\\A\\1", "HUB\\A", std::string("  classguid ") + kGuidDisk + "\n") +
            Node("CAM\\DEEP", "HUB\\A\\1", image) + Node("CAM\\A2", "HUB\\A", image) +
            Node("CAM\\B", "PCI\\C0", image) + Node("CAM\\B1", "CAM\\B", image));
    EXPECT_EQ(devicesOf(0), (std::vector<std::string>{"CAM\\DEEP", "CAM\\A2", "CAM\\B", "CAM\\B1"}));
}

// The display name is the friendly name if it can be read, else the description, else "Unknown
// Device".
TEST_F(Enumeration, ARecordHoldsTheNodesTextsWithTheDisplayNameFallingBack) {
    const std::string image = std::string("  classguid ") + kGuidImage + "\n";
    machine(SetupClasses() + Controller("PCI\\C0", "a") +
            Node("1394\\52E7A9&30129\\0001020304ABCDEF", "PCI\\C0",
                 image + "  class Image\n  compatible 1394\\52E7A9&30129\n  compatible 1394\\A02D&10000\n"
                         "  service VemorVXC\n  friendly-name Vemor VXC410\n  description VXC camera\n") +
            Node("CAM\\DESC", "PCI\\C0", image + "  description Only a description\n") +
            Node("CAM\\NONE", "PCI\\C0", image) +
            // A friendly name too long for its 460-byte buffer cannot be read.
            Node("CAM\\LONG", "PCI\\C0", image + "  friendly-name " + std::string(460, 'n') + "\n  description fits\n"));
    ASSERT_EQ(busswitch::EnumerateHostControllers(table_), 1);
    const auto& cams = table_[0].cameras;
    ASSERT_EQ(cams.size(), 4u);
    const CameraInfo& c = cams.at(0);
    EXPECT_EQ(c.instanceId, "1394\\52E7A9&30129\\0001020304ABCDEF");
    EXPECT_EQ(c.className, "Image");
    // Of the node's two compatible ids only the first is kept.
    EXPECT_EQ(c.compatibleId, "1394\\52E7A9&30129");
    EXPECT_EQ(c.serviceName, "VemorVXC");
    EXPECT_EQ(c.displayName, "Vemor VXC410");
    EXPECT_EQ(cams.at(1).displayName, "Only a description");
    // The record takes the class property, which this node lacks; its setup class, found through
    // the GUID, qualified it but does not fill the field.
    EXPECT_EQ(cams.at(1).className, "");
    EXPECT_EQ(cams.at(2).displayName, "Unknown Device");
    // The 460 characters need 461 bytes with their terminator, one more than the buffer has, so
    // the description is used instead.
    EXPECT_EQ(cams.at(3).displayName, "fits");
}

// The name is 1500 + 5 = 1505 characters, 1506 bytes with the terminator, so the first try with
// 1024 bytes is too small and the second uses the reported size. The node has no compatible id, so
// its record also shows that a class name merely containing "Image" is enough.
TEST_F(Enumeration, ALongSetupClassNameIsAskedForAgainWithTheReportedSize) {
    const std::string guid = "{11111111-2222-3333-4444-555555555555}";
    machine(SetupClasses() + "setup-class " + guid + " " + std::string(1500, 'x') + "Image\n" +
            Controller("PCI\\C0", "a") + Node("CAM\\LONGCLASS", "PCI\\C0", "  classguid " + guid + "\n"));
    EXPECT_EQ(devicesOf(0), std::vector<std::string>{"CAM\\LONGCLASS"});
    const auto asks = devinst::RecordedCalls("SetupDiClassNameFromGuidA");
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0].args[1], "1024");
    EXPECT_EQ(asks[1].args[1], "1506");
}

TEST_F(Enumeration, KitTextsFillingTheirBuffersEndWithinTheRecordsFields) {
    // At 704 characters this id does not fit its field. The details are then asked for with the
    // shortened id, which names no controller, so the read fails and the count is 0.
    const std::string longId = "PCI\\" + std::string(700, 'I');
    machine(SetupClasses() + "controller " + longId + "\n  description " + std::string(1024, 'D') +
            "\n  detail 3 " + std::string(1500, '3') + "\n");
    // The kit is asked for the details with the id it gave, cut to its field.
    ASSERT_EQ(busswitch::EnumerateHostControllers(table_), 0);

    machine(SetupClasses() + "controller PCI\\C0\n  description " + std::string(1024, 'D') + "\n  detail 3 " +
            std::string(1500, '3') + "\n  detail 2 " + std::string(1024, '2') + "\n");
    ASSERT_EQ(busswitch::EnumerateHostControllers(table_), 1);
    // A text of 1024 characters loses its last one to make room for the terminator; the 1500
    // characters of detail 3 are cut to the same 1023.
    EXPECT_EQ(std::strlen(table_[0].description), 1023u);
    EXPECT_EQ(std::strlen(table_[0].detail3), 1023u);
    EXPECT_EQ(std::strlen(table_[0].driverVersion), 1023u);
}

// Changes a copy in its map and its text, assigns it onward, and lets both copies be destroyed at
// the end of the inner scope. The table's own entry must come through with both cameras and its
// texts unchanged, which a shared map would not allow.
TEST_F(Enumeration, ACopyOwnsItsCameraMap) {
    const std::string image = std::string("  classguid ") + kGuidImage + "\n";
    machine(SetupClasses() + Controller("PCI\\C0", "a") + Node("CAM\\1", "PCI\\C0", image) +
            Node("CAM\\2", "PCI\\C0", image));
    ASSERT_EQ(busswitch::EnumerateHostControllers(table_), 1);
    {
        ControllerInfo copy = table_[0];
        copy.cameras.erase(0);
        copy.cameras[1].displayName = "changed";
        std::strcpy(copy.detail3, "changed");
        ControllerInfo second;
        second = copy;
    }
    ASSERT_EQ(table_[0].cameras.size(), 2u);
    // The node has neither a friendly name nor a description, so this is the fallback text the
    // enumeration gave it.
    EXPECT_EQ(table_[0].cameras[1].displayName, "Unknown Device");
    EXPECT_STREQ(table_[0].detail3, "a");
}

struct BrandCase {
    const char* instanceId;
    const char* compatibleId;
    bool counts;
};

class BrandTest : public ::testing::TestWithParam<BrandCase> {};

TEST_P(BrandTest, CompanyIdsCountBlindToCase) {
    CameraInfo c;
    c.instanceId = GetParam().instanceId;
    c.compatibleId = GetParam().compatibleId;
    EXPECT_EQ(busswitch::IsBrandCameraRecord(c), GetParam().counts);
}

// A company id counts in the instance id either as written or with its bytes reversed: 72B4D3 also
// appears as D3B472. For 72B4D3 that is enough. For 52E7A9, reversed A9E752, the compatible id
// must also begin with 1394\52E7A9&30129, so the row with &10000 fails, as do the rows where only
// one of the two ids fits.
INSTANTIATE_TEST_SUITE_P(
    Table, BrandTest,
    ::testing::Values(BrandCase{"1394\\72B4D3&1\\0001", "", true},
                      BrandCase{"1394\\OTHER\\00D3B472000001", "1394\\0000F0&1", true},
                      BrandCase{"1394\\x\\0000d3b472abcdef", "", true},
                      BrandCase{"1394\\52E7A9&30129\\0001020304ABCDEF", "1394\\52E7A9&30129", true},
                      BrandCase{"1394\\52e7a9&30129\\x", "1394\\52e7a9&30129", true},
                      BrandCase{"1394\\x\\00A9E75200", "1394\\52E7A9&30129&0", true},
                      BrandCase{"1394\\52E7A9&10000\\0001020304ABCDEF", "1394\\52E7A9&10000", false},
                      BrandCase{"1394\\52E7A9&30129\\1", "", false},
                      BrandCase{"1394\\0000F0&1\\1", "1394\\52E7A9&30129", false},
                      BrandCase{"PCI\\VEN_104C&DEV_8023", "PCI\\CC_0C0010", false},
                      BrandCase{"", "", false}));

// The second controller's first record does not count and its second does, so the search must go
// past the first record.
TEST_F(Enumeration, AControllerCarriesABrandCameraWhenAnyRecordCounts) {
    const std::string image = std::string("  classguid ") + kGuidImage + "\n";
    machine(SetupClasses() + Controller("PCI\\C0", "a") + Node("CAM\\1", "PCI\\C0", image) +
            Controller("PCI\\C1", "b") + Node("DISK\\1", "PCI\\C1", image) +
            Node("1394\\72B4D3&1\\1", "PCI\\C1", image) + Controller("PCI\\C2", "c"));
    ASSERT_EQ(busswitch::EnumerateHostControllers(table_), 3);
    EXPECT_FALSE(busswitch::HasBrandCamera(table_, 0));
    EXPECT_TRUE(busswitch::HasBrandCamera(table_, 1));
    EXPECT_FALSE(busswitch::HasBrandCamera(table_, 2));
    // Indexes outside the table, below and above, answer false.
    EXPECT_FALSE(busswitch::HasBrandCamera(table_, -1));
    EXPECT_FALSE(busswitch::HasBrandCamera(table_, 3));
    // Looking up a missing key with the map's operator[] would insert an entry; the unchanged size
    // shows that the queries for -1 and 3 added none.
    EXPECT_EQ(table_.size(), 3u);
}

} // namespace
