#include "TwainTestSupport.h"

#include "../TestFolder.h"

#include "base/Sync.h"
#include "base/Thread.h"
#include "base/WindowMessage.h"
#include "twain/Constants.h"
#include "twain/SourceManager.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using twaintest::App;
using twaintest::Manager;
using twaintest::ProductName;

class SourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.loaded()) << pfbase::LastModuleError(); }

    // Sets the current value of a TWTY_UINT16 capability of an open source.
    TW_UINT16 setUint16(App& app, TW_IDENTITY* source, TW_UINT16 cap, TW_UINT16 value) {
        TW_CAPABILITY c{cap, TWON_ONEVALUE, pfbase::GlobalAlloc(pfbase::kGhnd, sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(pfbase::GlobalLock(c.hContainer));
        one->ItemType = TWTY_UINT16;
        one->Item = value;
        pfbase::GlobalUnlock(c.hContainer);
        TW_UINT16 rc = app.call(source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
        pfbase::GlobalFree(c.hContainer);
        return rc;
    }

    Manager manager;
};

TEST_F(SourceManagerTest, ListsEverySourceWithGetFirstAndGetNext) {
    App app(manager, "Lister");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    TW_IDENTITY id{};
    ASSERT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
    EXPECT_EQ(ProductName(id), twaintest::kSourceA);
    EXPECT_EQ(pfbase::Utf8FromField(id.Manufacturer, sizeof id.Manufacturer), "Test Works");
    EXPECT_EQ(id.Id, 0u);   // given only when the source is opened
    ASSERT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_SUCCESS);
    EXPECT_EQ(ProductName(id), twaintest::kSourceB);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_ENDOFLIST);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id), TWRC_SUCCESS);
    EXPECT_EQ(ProductName(id), twaintest::kSourceA);
    // Listing asks each source who it is and lets it go again.
    EXPECT_FALSE(twaintest::SourceLoaded(twaintest::kSourceAFile));
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

TEST_F(SourceManagerTest, UnknownProductNameGivesNoSource) {
    App app(manager, "Unknown");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    TW_IDENTITY source;
    EXPECT_EQ(app.openSource("No Such Source", &source), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_NODS);
    EXPECT_EQ(app.condition(), TWCC_SUCCESS);   // reading the code clears it
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

TEST_F(SourceManagerTest, FolderWithoutSourcesListsNothing) {
    pftest::TestFolder empty("twain_empty");
    manager.setFolder(empty.path().c_str());
    App app(manager, "Empty");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    TW_IDENTITY id{};
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_ENDOFLIST);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_NODS);
    EXPECT_EQ(app.openSource("", &id), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_NODS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

// A file that is no library, and one without DS_Entry, are no sources.
TEST_F(SourceManagerTest, FilesThatAreNoSourcesAreLeftOut) {
    pftest::TestFolder folder("twain_mixed");
    std::ofstream(folder / "Broken.ds") << "not a library";
    std::filesystem::copy_file(twaintest::SourcesFolder() + "/TestSourceB.ds", folder / "TestSourceB.ds");
    manager.setFolder(folder.path().c_str());
    App app(manager, "Mixed");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    TW_IDENTITY id{};
    ASSERT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
    EXPECT_EQ(ProductName(id), twaintest::kSourceB);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_ENDOFLIST);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

// Each row: what the application does, and the code the manager answers.
TEST_F(SourceManagerTest, TripletsOutsideTheManagersStatesAreSequenceErrors) {
    App app(manager, "Sequence");
    TW_IDENTITY id{};
    TW_STATUS status{};
    // Before MSG_OPENDSM nothing but the open itself and the status works.
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    EXPECT_EQ(app.openSource("", &id), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    EXPECT_EQ(app.closeManager(), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);

    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    EXPECT_NE(app.identity.Id, 0u);
    EXPECT_EQ(app.openManager(), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    // No source open: neither a routed triplet nor a close has a target.
    id.Id = 12345;
    EXPECT_EQ(app.call(&id, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    EXPECT_EQ(app.closeSource(&id), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);

    TW_IDENTITY source;
    ASSERT_EQ(app.openSource(twaintest::kSourceA, &source), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    EXPECT_EQ(app.openSource(twaintest::kSourceA, &id), TWRC_FAILURE);   // already open here
    EXPECT_EQ(app.condition(), TWCC_SEQERROR);
    id.Id = source.Id + 1000;
    EXPECT_EQ(app.call(&id, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_BADDEST);
    EXPECT_EQ(app.closeSource(&id), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_NODS);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_PASSTHRU, &id), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_BADPROTOCOL);

    EXPECT_EQ(app.closeSource(&source), TWRC_SUCCESS);
    EXPECT_EQ(app.condition(), TWCC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

TEST_F(SourceManagerTest, MissingRecordsAreRefusedWithoutHarm) {
    EXPECT_EQ(manager.entry(nullptr, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
    App app(manager, "Careless");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, nullptr), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_BADVALUE);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_BADVALUE);
    EXPECT_EQ(app.call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, nullptr), TWRC_FAILURE);
    TW_IDENTITY source;
    ASSERT_EQ(app.openSource(twaintest::kSourceA, &source), TWRC_SUCCESS);
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, nullptr), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_BADVALUE);
    EXPECT_EQ(app.closeSource(&source), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

// The source learns its Id from the record of MSG_OPENDS and hears every
// routed triplet with the application's identity as origin: the test
// source refuses any other origin with TWCC_BADDEST.
TEST_F(SourceManagerTest, OpenGivesTheSourceAnIdAndRoutesAsTheApplication) {
    App app(manager, "Router");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    TW_IDENTITY source;
    ASSERT_EQ(app.openSource("", &source), TWRC_SUCCESS);   // the default
    EXPECT_EQ(ProductName(source), twaintest::kSourceA);
    EXPECT_NE(source.Id, 0u);
    EXPECT_NE(source.Id, app.identity.Id);
    EXPECT_TRUE(twaintest::SourceLoaded(twaintest::kSourceAFile));
    TW_CAPABILITY cap{ICAP_XFERMECH, 0, nullptr};
    ASSERT_EQ(app.call(&source, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
    // The handle sits unaligned in the packed record: read it by value.
    const TW_HANDLE container = cap.hContainer;
    ASSERT_NE(container, nullptr);
    const TW_UINT32 mechanism = static_cast<TW_ONEVALUE*>(pfbase::GlobalLock(container))->Item;
    EXPECT_EQ(mechanism, TWSX_NATIVE);
    EXPECT_TRUE(pfbase::GlobalFree(container));
    // The source's own refusals stay with the source.
    EXPECT_EQ(app.call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(app.condition(&source), TWCC_SEQERROR);
    EXPECT_EQ(app.condition(), TWCC_SUCCESS);
    EXPECT_EQ(app.closeSource(&source), TWRC_SUCCESS);
    EXPECT_FALSE(twaintest::SourceLoaded(twaintest::kSourceAFile));
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

TEST_F(SourceManagerTest, SecondApplicationCannotOpenTheSameSource) {
    App first(manager, "First");
    App second(manager, "Second");
    ASSERT_EQ(first.openManager(), TWRC_SUCCESS);
    ASSERT_EQ(second.openManager(), TWRC_SUCCESS);
    EXPECT_NE(first.identity.Id, second.identity.Id);
    TW_IDENTITY a1, a2, b2;
    ASSERT_EQ(first.openSource(twaintest::kSourceA, &a1), TWRC_SUCCESS);
    // The source takes one application per load and says so; the manager
    // passes its reason on.
    EXPECT_EQ(second.openSource(twaintest::kSourceA, &a2), TWRC_FAILURE);
    EXPECT_EQ(second.condition(), TWCC_MAXCONNECTIONS);
    // The second application may still open another source, and the first
    // keeps its connection.
    ASSERT_EQ(second.openSource(twaintest::kSourceB, &b2), TWRC_SUCCESS);
    EXPECT_EQ(setUint16(first, &a1, ICAP_XFERMECH, TWSX_MEMORY), TWRC_SUCCESS);
    EXPECT_EQ(second.call(&a1, DG_CONTROL, DAT_STATUS, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(second.condition(), TWCC_BADDEST);
    EXPECT_EQ(first.closeSource(&a1), TWRC_SUCCESS);
    EXPECT_FALSE(twaintest::SourceLoaded(twaintest::kSourceAFile));
    EXPECT_EQ(second.closeSource(&b2), TWRC_SUCCESS);
    EXPECT_EQ(first.closeManager(), TWRC_SUCCESS);
    EXPECT_EQ(second.closeManager(), TWRC_SUCCESS);
}

// The test source, like the camera's, takes one open per load; opening it
// again works only because closing unloaded it.
TEST_F(SourceManagerTest, ClosingAndReopeningLoadsTheSourceAfresh) {
    App app(manager, "Reopener");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    for (int round = 0; round < 3; ++round) {
        TW_IDENTITY source;
        ASSERT_EQ(app.openSource(twaintest::kSourceA, &source), TWRC_SUCCESS) << "round " << round;
        EXPECT_EQ(setUint16(app, &source, ICAP_XFERMECH, TWSX_FILE), TWRC_SUCCESS);
        EXPECT_EQ(app.closeSource(&source), TWRC_SUCCESS);
        EXPECT_FALSE(twaintest::SourceLoaded(twaintest::kSourceAFile));
    }
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

// With its user interface the test source acquires on a thread of its own
// and announces the transfer from there. The parent window hears of it on
// that thread; the notification itself reaches the application on its own
// thread, as the answer to event processing, once.
TEST_F(SourceManagerTest, NotificationFromAnotherThreadReachesTheApplicationOnItsThread) {
    auto woken = std::make_shared<pfbase::Event>(true, false);
    auto wakeThread = std::make_shared<std::atomic<uint64_t>>(0);
    int parentWindow = 0;
    pfbase::ScopedWindowMessageReceiver receiver(
        &parentWindow, [woken, wakeThread](pfbase::WindowHandle, uint32_t message, uintptr_t, intptr_t) {
            if (message == kDsmNotifyMessage) {
                *wakeThread = pfbase::CurrentThreadId();
                woken->set();
            }
            return intptr_t{0};
        });
    App app(manager, "Waiter");
    ASSERT_EQ(app.openManager(&parentWindow), TWRC_SUCCESS);
    TW_IDENTITY source;
    ASSERT_EQ(app.openSource(twaintest::kSourceA, &source), TWRC_SUCCESS);
    TW_USERINTERFACE ui{TW_TRUE, TW_FALSE, &parentWindow};
    ASSERT_EQ(app.call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);

    ASSERT_EQ(woken->wait(10000), pfbase::WaitResult::Signaled);
    EXPECT_NE(wakeThread->load(), pfbase::CurrentThreadId());
    TW_EVENT event{nullptr, 0xFFFF};
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
    event.TWMessage = 0xFFFF;
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);

    TW_HANDLE dib = nullptr;
    EXPECT_EQ(app.call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    EXPECT_TRUE(pfbase::GlobalFree(dib));
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(app.closeSource(&source), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

// Notifications queue up in order and each is handed out once.
TEST_F(SourceManagerTest, NotificationsAreDeliveredOldestFirst) {
    App app(manager, "Queue");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    TW_IDENTITY source;
    ASSERT_EQ(app.openSource(twaintest::kSourceA, &source), TWRC_SUCCESS);
    TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, nullptr};
    // Without user interface the source announces its picture at once.
    ASSERT_EQ(app.call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    // Sent in the source's name, as a source's own thread would.
    ASSERT_EQ(manager.entry(&source, &app.identity, DG_CONTROL, DAT_NULL, MSG_DEVICEEVENT, nullptr),
              TWRC_SUCCESS);
    TW_EVENT event{nullptr, MSG_NULL};
    ASSERT_EQ(app.call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
    ASSERT_EQ(app.call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_DEVICEEVENT);
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);

    // Only an open source may notify its own application, and only with the
    // four notifications.
    TW_IDENTITY stranger = source;
    stranger.Id = source.Id + 1000;
    EXPECT_EQ(manager.entry(&stranger, &app.identity, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr), TWRC_FAILURE);
    EXPECT_EQ(manager.entry(&source, nullptr, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr), TWRC_FAILURE);
    EXPECT_EQ(manager.entry(&source, &app.identity, DG_CONTROL, DAT_NULL, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);

    TW_PENDINGXFERS pending{};
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(app.closeSource(&source), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

// Notifications of a closed source are gone with it.
TEST_F(SourceManagerTest, ClosingASourceDropsItsNotifications) {
    App app(manager, "Dropper");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    TW_IDENTITY source;
    ASSERT_EQ(app.openSource(twaintest::kSourceA, &source), TWRC_SUCCESS);
    ASSERT_EQ(manager.entry(&source, &app.identity, DG_CONTROL, DAT_NULL, MSG_CLOSEDSREQ, nullptr), TWRC_SUCCESS);
    ASSERT_EQ(app.closeSource(&source), TWRC_SUCCESS);
    EXPECT_EQ(manager.entry(&source, &app.identity, DG_CONTROL, DAT_NULL, MSG_CLOSEDSREQ, nullptr), TWRC_FAILURE);
    TW_IDENTITY again;
    ASSERT_EQ(app.openSource(twaintest::kSourceA, &again), TWRC_SUCCESS);
    // The fresh source is not enabled and refuses event processing; a
    // notification left over would still come through as TWRC_DSEVENT.
    TW_EVENT event{nullptr, MSG_NULL};
    EXPECT_EQ(app.call(&again, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_FAILURE);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
    EXPECT_EQ(app.closeSource(&again), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

const char* SharedObjectName(pfbase::ModuleHandle module) {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
    const char* strings = nullptr;
    ElfW(Xword) soname = 0;
    bool hasName = false;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
        if (d->d_tag == DT_SONAME) {
            soname = d->d_un.d_val;
            hasName = true;
        }
    }
    return strings && hasName ? strings + soname : nullptr;
}

// A data source loads its source manager by one of two plain names; both
// must find the copy the application loaded, whatever folder it came from.
TEST_F(SourceManagerTest, BothPlainNamesFindTheLoadedManager) {
    ASSERT_NE(SharedObjectName(manager.handle()), nullptr);
    EXPECT_STREQ(SharedObjectName(manager.handle()), "TWAINDSM.so");
    for (const char* name : {"TWAIN_32.DLL", "TWAINDSM.DLL", "twain_32.dll"}) {
        pfbase::ModuleHandle h = pfbase::LoadModule(name);
        EXPECT_EQ(h, manager.handle()) << name;
        EXPECT_EQ(pfbase::ModuleSymbol(h, "DSM_Entry"), reinterpret_cast<void*>(manager.entry)) << name;
        pfbase::FreeModule(h);
    }
    // Only the entry points are exported.
    EXPECT_EQ(pfbase::ModuleSymbol(manager.handle(), "_ZN8twaindsm13SourceManager8InstanceEv"), nullptr);
    EXPECT_EQ(pfbase::ModuleSymbol(manager.handle(), "_ZN8twaindsm11ListSourcesERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
              nullptr);
}

} // namespace
