// The data source module itself: its export list, its version block, the
// setting it keeps across loads, its log, and the folder-browse callbacks.
#include "DataSourceFixture.h"

#include "common/ModuleVersion.h"

#include "modules/ExportedNames.h"

#include "tracex/Tracex.h"

#include "base/DriveType.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using dstest::App;
using dstest::DirectLoad;
using dstest::Manager;

// The whole set is compared, so an extra exported symbol fails the test just as a missing one
// does.
TEST(DataSourceModule, ExportsItsEntryAndTheTwoBrowseCallbacksOnly) {
    std::string error;
    const std::set<std::string> names = testmodules::ExportedNames(dstest::DataSourcePath(), &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(names, (std::set<std::string>{"DS_Entry", "BrowseCallbackProc", "BrowseCallbackProcLocal"}));
}

TEST(DataSourceModule, ItsVersionBlockTellsVersionAndProduct) {
    // Locals are destroyed in reverse order: the direct load goes first, then the manager, and the
    // registry scope last, so the setting the module writes back at unload still falls within that
    // scope.
    dstest::ScopedRegistry registry;
    Manager manager;
    DirectLoad direct;
    ASSERT_NE(direct.handle(), nullptr);
    CModuleVersion version;
    ASSERT_TRUE(version.ReadVersionInfo("VemorVXC410.ds"));
    EXPECT_EQ(version.dwSignature, 0xFEEF04BDu);
    // The high word is the major and the low word the minor version, so 0x00070007 reads as 7.7.
    EXPECT_EQ(version.dwFileVersionMS, 0x00070007u);
    EXPECT_EQ(version.GetLanguage(), 0x0409);
    EXPECT_EQ(version.GetCodePage(), 1252);
    EXPECT_EQ(version.GetStringValue("FileVersion"), "7, 7, 0, 0");
    EXPECT_EQ(version.GetStringValue("ProductName"), "Vemor VXC410");
    // A text the block does not hold comes back empty, so a caller cannot tell a missing entry
    // from an empty one.
    EXPECT_EQ(version.GetStringValue("NoSuchText"), "");
}

TEST(DataSourceModule, AModuleWithoutVersionBlockOrNotLoadedReadsAsNothing) {
    Manager manager;   // TWAINDSM.so carries no version block
    ASSERT_TRUE(manager.loaded());
    for (const char* name : {"TWAINDSM.DLL", "NotLoadedAtAll.dll"}) {
        SCOPED_TRACE(name);
        // A new object for each name, so nothing read for the first can pass as the result for the
        // second.
        CModuleVersion version;
        EXPECT_FALSE(version.ReadVersionInfo(name));
        EXPECT_EQ(version.dwFileVersionMS, 0u);
        EXPECT_EQ(version.GetStringValue("ProductName"), "");
    }
}

TEST(DataSourceModule, TheManagerChoiceIsReadAtLoadAndWrittenBackAtUnload) {
    const std::string key = std::string("Software\\Bexora\\TwainSources\\VemorVXC410\\Testing");
    // In round 0 nothing is written beforehand, which covers the default; in round 1 the value 1
    // stands under LocalMachine only. Either way the result is looked for under CurrentUser.
    for (uint32_t machine : {0u, 1u}) {
        SCOPED_TRACE(machine);
        // Made anew in each round, so the value written back by round 0 does not take part in
        // round 1.
        dstest::ScopedRegistry registry;
        if (machine) {
            ASSERT_TRUE(pfreg::SetDword(pfreg::Root::LocalMachine, key, "Use TwainDSM", machine));
        }
        {
            Manager manager;
            App app(manager, "Application");
            ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
            ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
            // Whichever name the setting chooses, the one manager is reached.
            ASSERT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);
            TW_UINT16 message = MSG_NULL;
            // The close request travels from the source to the application through the manager it
            // picked, so its arrival shows that the choice led to a working one.
            EXPECT_EQ(app.processEvent(&message), TWRC_DSEVENT);
            EXPECT_EQ(message, MSG_CLOSEDSREQ);
            EXPECT_EQ(app.closeSource(), TWRC_SUCCESS);
            EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
        }
        // 99 is neither of the expected values, so a query that reports success without filling
        // the variable is noticed.
        uint32_t written = 99;
        ASSERT_TRUE(pfreg::QueryDword(pfreg::Root::CurrentUser, key, "Use TwainDSM", &written));
        EXPECT_EQ(written, machine);
    }
}

// Keeps the text lines in their order and drops the module start and end entries, so a test can
// index the lines directly.
std::vector<tracex::Entry> Writes(const tracex::Capture& capture) {
    std::vector<tracex::Entry> writes;
    for (const tracex::Entry& e : capture.entries())
        if (e.kind == tracex::Entry::Kind::Write) writes.push_back(e);
    return writes;
}

TEST(DataSourceModule, LogsEveryTripletByTheMaskReadAtLoad) {
    dstest::ScopedRegistry registry;
    Manager manager;
    App app(manager, "Application");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    tracex::Capture capture;
    {
        // 12 is 8 + 4, the two levels found below: 8 for the start and end of a triplet, 4 for
        // what happens in between.
        dstest::ScopedLogMask mask("12");
        ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    }
    // The mask was read at load: unsetting it changes nothing now.
    const std::vector<tracex::Entry> atLoad = capture.entries();
    ASSERT_FALSE(atLoad.empty());
    EXPECT_EQ(atLoad.front().kind, tracex::Entry::Kind::ModuleStart);
    EXPECT_EQ(pfbase::BaseName(atLoad.front().text), "VemorVXC410.ds");
    // Drops what the open logged, so that the line indices below count from the enable.
    capture.clear();

    ASSERT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);
    TW_UINT16 message = MSG_NULL;
    app.processEvent(&message);   // never logged
    const std::vector<tracex::Entry> lines = Writes(capture);
    // The exact count matters: the start and end lines enclose the close request and the time,
    // both produced inside the enable, and a fifth line would mean that the event triplet was
    // logged too.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].level, 8);
    EXPECT_EQ(lines[0].text, "Start: DG_CONTROL/DAT_USERINTERFACE/MSG_ENABLEDS ");
    EXPECT_EQ(lines[1].level, 4);
    EXPECT_EQ(lines[1].text, "       DG_CONTROL/DAT_NULL/MSG_CLOSEDSREQ\n");
    // The acquisition's time, with the image information bit.
    EXPECT_EQ(lines[2].level, 4);
    // Only the beginning is compared, because the measured time behind it differs from run to run.
    EXPECT_EQ(lines[2].text.rfind("Time in CVemorVXC3Twain::SendTransferReady() ", 0), 0u) << lines[2].text;
    EXPECT_EQ(lines[3].level, 8);
    EXPECT_EQ(lines[3].text,
              "End  : DG_CONTROL/DAT_USERINTERFACE/MSG_ENABLEDS  ReturnCode=TWRC_SUCCESS, CheckCode=TWCC_SUCCESS\n");

    capture.clear();
    ASSERT_EQ(app.closeSource(), TWRC_SUCCESS);
    const std::vector<tracex::Entry> atClose = capture.entries();
    ASSERT_FALSE(atClose.empty());
    // Closing unloads the library, and the module's end has to be the last entry, after anything
    // the close itself logs.
    EXPECT_EQ(atClose.back().kind, tracex::Entry::Kind::ModuleEnd);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

TEST(DataSourceModule, WritesNothingAtMaskZero) {
    dstest::ScopedRegistry registry;
    Manager manager;
    App app(manager, "Application");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    tracex::Capture capture;
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    ASSERT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);
    // The refused second enable is here on purpose: a failing triplet must stay as silent as a
    // successful one.
    EXPECT_EQ(app.enable(TW_FALSE), TWRC_FAILURE);
    ASSERT_EQ(app.closeSource(), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
    // Looks at the raw entries, not just the text lines, so module start and end entries must be
    // absent as well.
    EXPECT_TRUE(capture.entries().empty());
}

// The folder dialog: what it was told by the callbacks.
class BrowseDialog {
public:
    // The object's own address serves as the window handle: a callback given &dialog sends its
    // messages to this receiver, which records them and answers 0. The lambda holds that address
    // too, so the object must stay where it was built.
    BrowseDialog()
        : receiver_(this, [this](pfbase::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
              sent.push_back({message, wParam, lParam});
              return intptr_t{0};
          }) {}
    // Drive types set for one dialog end with it. Otherwise the removable type given to the empty
    // root in one table row would still hold in the rows after it.
    ~BrowseDialog() { pfbase::ClearDriveTypeOverrides(); }

    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    // Declared before the receiver, so it exists before the first message can arrive and outlives
    // the receiver.
    std::vector<Message> sent;

private:
    pfbase::ScopedWindowMessageReceiver receiver_;
};

TEST(DataSourceBrowse, BothCallbacksSelectTheStartFolderWhenTheDialogIsUp) {
    // Must outlive the callback pointers taken from it, since they point into the loaded library.
    DirectLoad direct;
    for (const char* name : {"BrowseCallbackProc", "BrowseCallbackProcLocal"}) {
        SCOPED_TRACE(name);
        auto callback = reinterpret_cast<BFFCALLBACK>(direct.symbol(name));
        ASSERT_NE(callback, nullptr);
        BrowseDialog dialog;
        const char* start = "/data/images";
        // The start folder travels in the last argument, the caller's own data; the third is
        // unused for this message.
        EXPECT_EQ(callback(&dialog, BFFM_INITIALIZED, 0, reinterpret_cast<intptr_t>(start)), 0);
        ASSERT_EQ(dialog.sent.size(), 1u);
        EXPECT_EQ(dialog.sent[0].message, static_cast<uint32_t>(BFFM_SETSELECTIONW));
        // 1 says that lParam is a path string and not an item identifier list.
        EXPECT_EQ(dialog.sent[0].wParam, 1u);
        // Compares addresses, not text: the callback has to hand on the very pointer it was given.
        EXPECT_EQ(dialog.sent[0].lParam, reinterpret_cast<intptr_t>(start));
    }
}

TEST(DataSourceBrowse, ThePlainCallbackLetsEverySelectionBe) {
    DirectLoad direct;
    auto callback = reinterpret_cast<BFFCALLBACK>(direct.symbol("BrowseCallbackProc"));
    ASSERT_NE(callback, nullptr);
    BrowseDialog dialog;
    const char* remote = "\\\\server\\share";
    // For a selection change the path comes in the third argument, and the caller's data is 0.
    EXPECT_EQ(callback(&dialog, BFFM_SELCHANGED, reinterpret_cast<intptr_t>(remote), 0), 0);
    EXPECT_TRUE(dialog.sent.empty());
}

// The root a selected path is judged by: the drive type given for exactly
// that root decides whether OK is disabled.
struct RootCase {
    const char* path;
    // The exact key the drive type is registered under. A callback that derived another root, such
    // as "D:\" for "D:\images", would miss the override.
    const char* root;
    pfbase::DriveType type;
    bool disabled;
};

// Rows that share a path and differ only in type show that the type alone turns the result: "D:"
// is refused as removable or CD-ROM and accepted as fixed or RAM disk. The NetHood rows use a
// fixed drive, which would pass by itself, so only the folder name can refuse them.
const RootCase kRoots[] = {
    {"\\\\server\\share\\dir", "\\\\server\\", pfbase::kDriveFixed, false},
    {"\\\\server\\share\\dir", "\\\\server\\", pfbase::kDriveRemote, true},
    {"\\\\server", "", pfbase::kDriveRemovable, true},   // no "\" after the server: no root
    {"D:\\images", "D:", pfbase::kDriveRemovable, true},
    {"D:\\images", "D:", pfbase::kDriveCdrom, true},
    {"D:\\images", "D:", pfbase::kDriveFixed, false},
    {"D:\\images", "D:", pfbase::kDriveRamdisk, false},
    {"images", "", pfbase::kDriveRemovable, true},        // a bare name: no root
    {"images", "", pfbase::kDriveFixed, false},
    {"/media/usb/photos", "/media/usb/photos", pfbase::kDriveRemovable, true},
    {"/home/me/photos", "/home/me/photos", pfbase::kDriveFixed, false},
    // Below "\NetHood\" whatever the drive.
    {"C:\\Users\\me\\NetHood\\share", "C:", pfbase::kDriveFixed, true},
    {"/home/me/NetHood/share", "/home/me/NetHood/share", pfbase::kDriveFixed, true},
};

TEST(DataSourceBrowse, TheLocalCallbackDisablesOkForRemoteRemovableAndNetHoodFolders) {
    DirectLoad direct;
    auto callback = reinterpret_cast<BFFCALLBACK>(direct.symbol("BrowseCallbackProcLocal"));
    ASSERT_NE(callback, nullptr);
    for (const RootCase& c : kRoots) {
        SCOPED_TRACE(std::string(c.path) + " with root \"" + c.root + "\"");
        BrowseDialog dialog;
        // Set before the call, because the callback asks for the drive type while it handles the
        // message.
        pfbase::SetDriveTypeOverride(c.root, c.type);
        EXPECT_EQ(callback(&dialog, BFFM_SELCHANGED, reinterpret_cast<intptr_t>(c.path), 0), 0);
        if (c.disabled) {
            ASSERT_EQ(dialog.sent.size(), 1u);
            EXPECT_EQ(dialog.sent[0].message, static_cast<uint32_t>(BFFM_ENABLEOK));
            // An lParam of 0 disables the button; any other value would enable it.
            EXPECT_EQ(dialog.sent[0].lParam, 0);
        } else {
            // An accepted folder is met with silence: the callback does not send an explicit
            // enable.
            EXPECT_TRUE(dialog.sent.empty());
        }
    }
    // A selection without a path changes nothing.
    BrowseDialog dialog;
    // The overrides went with the loop's last dialog, so no table row affects this call.
    EXPECT_EQ(callback(&dialog, BFFM_SELCHANGED, 0, 0), 0);
    EXPECT_TRUE(dialog.sent.empty());
}

} // namespace
