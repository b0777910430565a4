#include "TwainTestSupport.h"

#include "../TestFolder.h"

#include "base/DebugOutput.h"
#include "base/Sync.h"
#include "base/Thread.h"
#include "base/WindowMessage.h"
#include "twain/AddressMemory.h"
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
        TW_CAPABILITY c{cap, TWON_ONEVALUE, twainmem::Allocate(sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(c.hContainer));
        one->ItemType = TWTY_UINT16;
        one->Item = value;
        TW_UINT16 rc = app.call(source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
        twainmem::Free(c.hContainer);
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

// Sources installed as the TWAIN Working Group's manager expects them, each
// in a folder of its own below the twain folder (at any depth), are found;
// a link to a folder is not followed, so a link back up lists nothing twice.
TEST_F(SourceManagerTest, SourcesInFoldersBelowTheSourceFolderAreFound) {
    pftest::TestFolder folder("twain_nested");
    std::filesystem::create_directories(folder / "a/b/c");
    std::filesystem::create_directories(folder / "vemor");
    std::filesystem::copy_file(twaintest::SourcesFolder() + "/TestSourceA.ds", folder / "a/b/c/TestSourceA.ds");
    std::filesystem::copy_file(twaintest::SourcesFolder() + "/TestSourceB.ds", folder / "vemor/TestSourceB.ds");
    std::filesystem::create_directory_symlink(folder.path(), folder / "loop");
    manager.setFolder(folder.path().c_str());
    App app(manager, "Nested");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.listedSources(), (std::vector<std::string>{twaintest::kSourceA, twaintest::kSourceB}));
    TW_IDENTITY source;
    ASSERT_EQ(app.openSource(twaintest::kSourceB, &source), TWRC_SUCCESS);
    EXPECT_EQ(app.closeSource(&source), TWRC_SUCCESS);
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
    const TW_UINT32 mechanism = static_cast<TW_ONEVALUE*>(twainmem::Lock(container))->Item;
    EXPECT_EQ(mechanism, TWSX_NATIVE);
    twainmem::Free(container);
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
    // The source takes one application per load: a TWAIN 2 source refuses
    // the second one's entry points already, which the manager answers
    // with TWCC_OPERATIONERROR, as the TWAIN Working Group's does.
    EXPECT_EQ(second.openSource(twaintest::kSourceA, &a2), TWRC_FAILURE);
    EXPECT_EQ(second.condition(), TWCC_OPERATIONERROR);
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
    twainmem::Free(dib);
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


// A source whose identity names no DG_CONTROL is dropped from every listing
// and open, as the TWAIN Working Group's manager drops it on 64-bit Linux,
// and the debugger output says why.
TEST_F(SourceManagerTest, ASourceWithoutTheControlGroupIsDroppedAndTheReasonLogged) {
    pfbase::DebugOutputCapture log;
    App app(manager, "Checker");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.listedSources(), (std::vector<std::string>{twaintest::kSourceA, twaintest::kSourceB}));
    EXPECT_TRUE(log.contains("TestSourceC.ds dropped: DG_CONTROL,DAT_IDENTITY,MSG_GET failed (rejected as old 64-bit "
                             "TW_INT32/TW_UINT32)"))
        << log.text();
    TW_IDENTITY source;
    EXPECT_EQ(app.openSource("Test Source Without Control", &source), TWRC_FAILURE);
    EXPECT_EQ(app.condition(), TWCC_NODS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

// A TWAIN 2 manager says so at the open, and gives a TWAIN 2 application its
// entry points: memory whose handle is the block's address.
TEST_F(SourceManagerTest, ATwain2ApplicationGetsTheEntryPointsWhoseHandlesAreAddresses) {
    App plain(manager, "Plain");
    App modern(manager, "Modern");
    modern.identity.SupportedGroups |= DF_APP2;
    ASSERT_EQ(plain.openManager(), TWRC_SUCCESS);
    ASSERT_EQ(modern.openManager(), TWRC_SUCCESS);
    EXPECT_TRUE(modern.identity.SupportedGroups & DF_DSM2);
    TW_ENTRYPOINT entry{};
    entry.Size = sizeof entry;
    EXPECT_EQ(plain.call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry), TWRC_FAILURE);
    EXPECT_EQ(plain.condition(), TWCC_BADPROTOCOL);
    entry.Size = sizeof entry - 8;
    EXPECT_EQ(modern.call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry), TWRC_FAILURE);
    EXPECT_EQ(modern.condition(), TWCC_BADVALUE);
    entry.Size = sizeof entry;
    ASSERT_EQ(modern.call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry), TWRC_SUCCESS);
    // The record is packed: its pointers are read by value.
    const DSMENTRYPROC dsmEntry = entry.DSM_Entry;
    const DSM_MEMALLOCATE allocate = entry.DSM_MemAllocate;
    const DSM_MEMFREE free = entry.DSM_MemFree;
    const DSM_MEMLOCK lock = entry.DSM_MemLock;
    const DSM_MEMUNLOCK unlock = entry.DSM_MemUnlock;
    EXPECT_EQ(dsmEntry, manager.entry);
    ASSERT_TRUE(allocate && free && lock && unlock);
    TW_HANDLE block = allocate(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(lock(block), block);
    EXPECT_EQ(static_cast<const uint8_t*>(block)[63], 0);
    unlock(block);
    free(block);
    EXPECT_EQ(plain.closeManager(), TWRC_SUCCESS);
    EXPECT_EQ(modern.closeManager(), TWRC_SUCCESS);
}

// The application's callback hears the source's notifications at once
// (origin the source, destination the application, RefCon as data); none
// waits for event processing, and a call to the source from inside the
// callback is a sequence error.
struct Heard {
    std::vector<TW_UINT16> messages;
    TW_UINT32 origin = 0;
    TW_UINT32 dest = 0;
    uintptr_t refCon = 0;
    TW_UINT16 nested = 0xFFFF;
    TW_IDENTITY* source = nullptr;
    App* app = nullptr;
};
Heard g_heard;

TW_UINT16 Callback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                   TW_MEMREF data) {
    if (dg != DG_CONTROL || dat != DAT_NULL) return TWRC_FAILURE;
    g_heard.messages.push_back(msg);
    g_heard.origin = origin ? origin->Id : 0;
    g_heard.dest = dest ? dest->Id : 0;
    g_heard.refCon = reinterpret_cast<uintptr_t>(data);
    TW_PENDINGXFERS pending{};
    g_heard.nested = g_heard.app->call(g_heard.source, DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
    return TWRC_SUCCESS;
}

TEST_F(SourceManagerTest, TheApplicationsCallbackHearsTheNotificationsAtOnce) {
    for (TW_UINT16 dat : {DAT_CALLBACK, DAT_CALLBACK2}) {
        SCOPED_TRACE(dat);
        App app(manager, "Caller");
        app.identity.SupportedGroups |= DF_APP2;
        ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
        TW_IDENTITY source;
        ASSERT_EQ(app.openSource(twaintest::kSourceA, &source), TWRC_SUCCESS);
        g_heard = Heard{};
        g_heard.source = &source;
        g_heard.app = &app;
        // DAT_CALLBACK's RefCon is 32 bits wide, DAT_CALLBACK2's pointer-wide.
        const uintptr_t refCon = dat == DAT_CALLBACK ? 0x12345678u : reinterpret_cast<uintptr_t>(&g_heard);
        TW_CALLBACK callback{reinterpret_cast<TW_MEMREF>(&Callback), static_cast<TW_UINT32>(refCon), 0};
        TW_CALLBACK2 callback2{reinterpret_cast<TW_MEMREF>(&Callback), refCon, 0};
        ASSERT_EQ(app.call(&source, DG_CONTROL, dat, MSG_REGISTER_CALLBACK,
                           dat == DAT_CALLBACK ? static_cast<TW_MEMREF>(&callback) : static_cast<TW_MEMREF>(&callback2)),
                  TWRC_SUCCESS);
        TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, nullptr};
        ASSERT_EQ(app.call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        ASSERT_EQ(g_heard.messages, std::vector<TW_UINT16>{MSG_XFERREADY});
        EXPECT_EQ(g_heard.origin, source.Id);
        EXPECT_EQ(g_heard.dest, app.identity.Id);
        EXPECT_EQ(g_heard.refCon, refCon);
        EXPECT_EQ(g_heard.nested, TWRC_FAILURE);
        EXPECT_EQ(app.condition(), TWCC_SEQERROR);
        // Nothing waits for event processing.
        TW_EVENT event{nullptr, MSG_NULL};
        EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
        EXPECT_EQ(app.call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_EQ(app.closeSource(&source), TWRC_SUCCESS);
        EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
    }
}

} // namespace
