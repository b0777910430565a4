// VemorVXC410.ds through the source manager, as an application sees it:
// its identity, one application at a time, the states it walks and the
// condition codes it answers. Calls no manager passes on (a foreign or a
// null origin) go to DS_Entry directly.
#include "DataSourceFixture.h"

#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"

#include <gtest/gtest.h>

namespace {

using dstest::App;
using dstest::DirectLoad;
using dstest::Field;
using dstest::Manager;

class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manager.loaded());
        ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    }
    void TearDown() override {
        if (app.source.Id != 0) app.closeSource();
        app.closeManager();
        EXPECT_FALSE(dstest::DataSourceLoaded());
    }

    dstest::ScopedRegistry registry;
    Manager manager;
    App app{manager, "Acquiring application"};
};

void ExpectSourceIdentity(const TW_IDENTITY& id) {
    EXPECT_EQ(id.Version.MajorNum, 7);
    EXPECT_EQ(id.Version.MinorNum, 7);
    EXPECT_EQ(id.Version.Language, TWLG_ENGLISH);
    EXPECT_EQ(id.Version.Country, 41);
    EXPECT_EQ(Field(id.Version.Info, sizeof id.Version.Info), "7.7");
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 9);
    // A TWAIN 2 source, which the managers keep on 64-bit Linux (a copy: the
    // field is packed).
    EXPECT_EQ(TW_UINT32{id.SupportedGroups}, DG_CONTROL | DG_IMAGE | DF_DS2);
    EXPECT_EQ(Field(id.Manufacturer, sizeof id.Manufacturer), "Bexora Doradodezurodezu AG");
    EXPECT_EQ(Field(id.ProductFamily, sizeof id.ProductFamily), "Vemor VXC Cameras");
    EXPECT_EQ(Field(id.ProductName, sizeof id.ProductName), "Vemor VXC410");
}

TEST_F(DataSourceTest, ListsOpensTellsItsIdentityClosesAndReopens) {
    TW_IDENTITY listed{};
    ASSERT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &listed), TWRC_SUCCESS);
    ExpectSourceIdentity(listed);
    // The rest are the test sources in the folders below the build's
    // program folder, which the manager searches too: the source is
    // listed once, and the listing ends.
    TW_UINT16 rc = TWRC_SUCCESS;
    for (int more = 0; more < 16 && rc == TWRC_SUCCESS; ++more) {
        rc = app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &listed);
        if (rc == TWRC_SUCCESS) EXPECT_NE(Field(listed.ProductName, sizeof listed.ProductName), "Vemor VXC410");
    }
    EXPECT_EQ(rc, TWRC_ENDOFLIST);
    EXPECT_FALSE(dstest::DataSourceLoaded());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
        EXPECT_TRUE(dstest::DataSourceLoaded());
        EXPECT_EQ(app.condition(), TWCC_SUCCESS);
        // The Id is the manager's: the source leaves it as it came.
        TW_IDENTITY asked{};
        asked.Id = 0x1234;
        ASSERT_EQ(app.toSource(DG_CONTROL, DAT_IDENTITY, MSG_GET, &asked), TWRC_SUCCESS);
        ExpectSourceIdentity(asked);
        EXPECT_EQ(TW_UINT32{asked.Id}, 0x1234u);
        // The manager unloads the library, so the next open meets a fresh one.
        ASSERT_EQ(app.closeSource(), TWRC_SUCCESS);
        EXPECT_FALSE(dstest::DataSourceLoaded());
    }
    app.source.Id = 0;
}

TEST_F(DataSourceTest, WalksTheStatesAndAnswersEveryConditionCode) {
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);   // state 4

    TW_UINT32 group = 0;
    EXPECT_EQ(app.toSource(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(group, DG_IMAGE);
    EXPECT_EQ(app.condition(), TWCC_SUCCESS);

    // Without a camera its capabilities are missing: every capability
    // triplet fails as for an unknown one, and the query of support
    // answers 0.
    TW_CAPABILITY cap{ICAP_EXPOSURETIME, 0, nullptr};
    EXPECT_EQ(app.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_CAPUNSUPPORTED);
    EXPECT_EQ(app.condition(), TWCC_SUCCESS);   // read once
    ASSERT_EQ(app.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &cap), TWRC_SUCCESS);
    TW_ONEVALUE one{};
    std::memcpy(&one, twainmem::Lock(cap.hContainer), sizeof one);
    twainmem::Unlock(cap.hContainer);
    twainmem::Free(cap.hContainer);
    EXPECT_EQ(TW_UINT32{one.Item}, 0u);

    // Without a camera the image has no size, so no layout.
    TW_IMAGELAYOUT layout{};
    EXPECT_EQ(app.toSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_OPERATIONERROR);

    // No user interface to show.
    EXPECT_EQ(app.enable(TW_TRUE), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_OPERATIONERROR);

    // Without one, the source finds no image and asks to be closed.
    const int wakeUps = app.wakeUps;
    EXPECT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);   // state 5
    EXPECT_EQ(app.condition(), TWCC_SUCCESS);
    EXPECT_EQ(app.wakeUps, wakeUps + 1);
    TW_UINT16 message = MSG_NULL;
    EXPECT_EQ(app.processEvent(&message), TWRC_DSEVENT);
    EXPECT_EQ(message, MSG_CLOSEDSREQ);
    EXPECT_EQ(app.processEvent(&message), TWRC_NOTDSEVENT);
    EXPECT_EQ(message, MSG_NULL);

    // Enabled already: refused, and dropped to open (state 4), so the
    // disable is out of sequence too.
    EXPECT_EQ(app.enable(TW_FALSE), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    EXPECT_EQ(app.disable(), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    EXPECT_EQ(app.processEvent(&message), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);

    TW_PENDINGXFERS pending{};
    EXPECT_EQ(app.toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);

    ASSERT_EQ(app.closeSource(), TWRC_SUCCESS);   // state 3, unloaded
    app.source.Id = 0;
}

TEST_F(DataSourceTest, ClosingAnEnabledSourceDisablesItFirst) {
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    ASSERT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);
    EXPECT_EQ(app.closeSource(), TWRC_SUCCESS);
    EXPECT_FALSE(dstest::DataSourceLoaded());
    app.source.Id = 0;
}

TEST_F(DataSourceTest, ALibraryThatStaysLoadedAcceptsOneOpenOnly) {
    DirectLoad held;   // the manager's unload does not unload it now
    ASSERT_NE(held.entry, nullptr);
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    ASSERT_EQ(app.closeSource(), TWRC_SUCCESS);
    EXPECT_TRUE(dstest::DataSourceLoaded());
    EXPECT_EQ(app.openSource(), TWRC_FAILURE);
    EXPECT_EQ(app.condition(true), TWCC_MAXCONNECTIONS);
    app.source.Id = 0;
}

TEST_F(DataSourceTest, ASecondApplicationIsRefusedAndTheFirstKeepsItsSource) {
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    App second(manager, "Second application");
    ASSERT_EQ(second.openManager(), TWRC_SUCCESS);
    // The source refuses the second application's entry points already,
    // which the manager answers with TWCC_OPERATIONERROR.
    EXPECT_EQ(second.openSource(), TWRC_FAILURE);
    EXPECT_EQ(second.condition(true), TWCC_OPERATIONERROR);
    EXPECT_EQ(second.closeManager(), TWRC_SUCCESS);

    TW_UINT32 group = 0;
    EXPECT_EQ(app.toSource(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);
}

TEST_F(DataSourceTest, AForeignOriginIsRefusedButMayAskTheIdentity) {
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    DirectLoad direct;
    ASSERT_NE(direct.entry, nullptr);

    TW_IDENTITY foreign = app.identity;
    foreign.Id = app.identity.Id + 100;
    TW_UINT32 group = 0;
    EXPECT_EQ(direct.entry(&foreign, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    TW_STATUS status{};
    // A null origin passes the check, so it reads the code that stays.
    EXPECT_EQ(direct.entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_BADDEST);

    TW_IDENTITY identity{};
    EXPECT_EQ(direct.entry(&foreign, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    ExpectSourceIdentity(identity);
    EXPECT_EQ(direct.entry(nullptr, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(group, DG_IMAGE);

    // The application's own triplets are untouched by all that.
    EXPECT_EQ(app.condition(), TWCC_SUCCESS);
    EXPECT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);
}

TEST(DataSourceEntry, AnOpenWithoutOriginOrRecordIsRefusedAndTheSourceStaysFree) {
    dstest::ScopedRegistry registry;
    Manager manager;   // loaded first, so the source finds it
    {
        DirectLoad direct;
        ASSERT_NE(direct.entry, nullptr);
        TW_IDENTITY app{};
        app.Id = 5;
        TW_IDENTITY source{};
        source.Id = 9;
        TW_STATUS status{};
        EXPECT_EQ(direct.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
        EXPECT_EQ(direct.entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        EXPECT_EQ(status.ConditionCode, TWCC_BADVALUE);
        EXPECT_EQ(direct.entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_FAILURE);
        EXPECT_EQ(direct.entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        EXPECT_EQ(status.ConditionCode, TWCC_BADVALUE);

        // Nobody connected: the next proper open is taken.
        EXPECT_EQ(direct.entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
        EXPECT_EQ(direct.entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
        EXPECT_EQ(direct.entry(&app, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        EXPECT_EQ(status.ConditionCode, TWCC_MAXCONNECTIONS);
        EXPECT_EQ(direct.entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    }
    EXPECT_FALSE(dstest::DataSourceLoaded());
}

TEST(DataSourceEntry, AnIdTheManagerGaveAsAllBitsStillConnects) {
    dstest::ScopedRegistry registry;
    Manager manager;
    DirectLoad direct;
    ASSERT_NE(direct.entry, nullptr);
    TW_IDENTITY app{};
    app.Id = 5;
    TW_IDENTITY source{};
    source.Id = 0xFFFFFFFF;
    EXPECT_EQ(direct.entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    TW_IDENTITY other{};
    other.Id = 6;
    EXPECT_EQ(direct.entry(&other, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
    TW_STATUS status{};
    EXPECT_EQ(direct.entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_MAXCONNECTIONS);
}

} // namespace
