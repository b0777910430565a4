/*
 * Looks up each kind of resource through pfres and compares it with the literal values
 * MakeTestHostResources builds, so the two must change together. The first tests only read the
 * program's own description, reached through Owner(). The satellite tests load the translated
 * libraries from the program's folder. The last one also changes shared state, the module bound to
 * the owner, and ends with the owner bound to itself again, so that later lookups see English
 * texts.
 */
#include "host/HostResources.h"

#include "base/Bitmap.h"
#include "base/Module.h"
#include "base/Path.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using pfres::ResourceKind;

// The test program is the owner: its handle, as a module asks for its own.
pfbase::ModuleHandle Owner() {
    // Only the address counts: a static object lies inside the image of the module that defines
    // it, which an address on the stack or heap would not.
    static const int anchor = 0;
    return pfbase::ModuleHandleOf(&anchor);
}

std::string ProgramFolder() {
    std::string path;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(pfbase::ModuleFilePath(nullptr, &path));
    return pfbase::DirName(path);
}

// Owner and satellite handles compare by module, whichever handle was asked.
TEST(Resources, OwnModuleIsTheProgram) {
    EXPECT_EQ(pfbase::ModuleIdentity(Owner()), pfbase::ModuleIdentity(nullptr));
    EXPECT_NE(pfres::ModuleResourcesOf(Owner()), nullptr);
    // The pointers are compared, so both handles must lead to the very same registered
    // description, not to two equal ones.
    EXPECT_EQ(pfres::ModuleResourcesOf(nullptr), pfres::ModuleResourcesOf(Owner()));
}

TEST(Resources, StringsByIdAndMissingOnes) {
    std::string text = "unchanged";
    ASSERT_TRUE(pfres::LoadString(Owner(), 2075, &text));
    EXPECT_EQ(text, "Camera reconnected\n\nbut failed!");
    // Set again because the successful lookup overwrote it; only then does the check below show
    // that a failed lookup leaves the output alone.
    text = "unchanged";
    EXPECT_FALSE(pfres::LoadString(Owner(), 9999, &text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(pfres::HasResource(Owner(), ResourceKind::String, 2411));
    // The host's strings are keyed by number only, so a text name finds none.
    EXPECT_FALSE(pfres::HasResource(Owner(), ResourceKind::String, "NAMED"));
}

TEST(Resources, DialogTemplateItemsInDialogUnitsByIdOrHashName) {
    const pfres::DialogTemplate* byId = pfres::FindDialog(Owner(), kHostPasswordDialog);
    // A hash sign followed by decimal digits stands for the number, so "#267" is
    // kHostPasswordDialog and must give the same object, not a second copy.
    const pfres::DialogTemplate* byName = pfres::FindDialog(Owner(), "#267");
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byName, byId);
    EXPECT_EQ(pfres::FindDialog(Owner(), "#268"), nullptr);
    EXPECT_EQ(pfres::FindDialog(Owner(), "#26x"), nullptr);   // a name, not an id

    EXPECT_EQ(byId->caption, "Password needed");
    EXPECT_EQ(byId->cx, 160);
    EXPECT_EQ(byId->cy, 71);
    EXPECT_EQ(byId->fontSize, 8);
    EXPECT_EQ(byId->fontFace, "MS Shell Dlg");
    // Fatal because the indexes 1 and 4 used below need all five items.
    ASSERT_EQ(byId->items.size(), 5u);
    const pfres::DialogItem& edit = byId->items[1];
    EXPECT_EQ(edit.id, 1173);
    EXPECT_EQ(edit.className, "EDIT");
    EXPECT_EQ(edit.x, 7);
    EXPECT_EQ(edit.y, 19);
    EXPECT_EQ(edit.cx, 146);
    EXPECT_EQ(edit.cy, 14);
    // The label's id has to stay signed: kept as an unsigned 16-bit number it would read 65535.
    EXPECT_EQ(byId->items[0].id, -1);
    EXPECT_EQ(byId->items[4].text, "Cancel");
}

TEST(Resources, MenuAcceleratorsAndPictures) {
    const pfres::MenuResource* menu = pfres::FindMenu(Owner(), kHostLiveMenu);
    ASSERT_NE(menu, nullptr);
    // The outer level is a single popup that only wraps the menu; the commands are its children.
    ASSERT_EQ(menu->items.size(), 1u);
    const auto& popup = menu->items[0].items;   // submenu 0
    ASSERT_EQ(popup.size(), 4u);
    EXPECT_EQ(popup[0].id, 32871u);
    EXPECT_EQ(popup[0].text, "&White Balance");
    EXPECT_TRUE(popup[2].flags & pfres::kMenuSeparator);
    EXPECT_TRUE(popup[3].flags & pfres::kMenuGrayed);

    const pfres::AcceleratorTable* acc = pfres::FindAccelerators(Owner(), kHostAccelerators);
    ASSERT_NE(acc, nullptr);
    // at() throws on an empty table, which fails the test, where plain indexing would read past
    // the end.
    EXPECT_EQ(acc->entries.at(0).command, 32882);

    EXPECT_NE(pfres::FindImage(Owner(), ResourceKind::Icon, kHostIcon), nullptr);
    EXPECT_EQ(pfres::FindImage(Owner(), ResourceKind::Bitmap, kHostIcon), nullptr);   // kinds are apart
    const pfres::ImageResource* bmp = pfres::FindImage(Owner(), ResourceKind::Bitmap, kHostBitmap);
    ASSERT_NE(bmp, nullptr);

    // 5 x 3 at 24 bits: rows of 16 bytes, bottom-up.
    std::vector<uint8_t> dib = pfres::PackedDib(*bmp, false);
    // A row holds 5 * 3 = 15 bytes and is padded to a multiple of four, 16. With the 40-byte
    // header that makes 40 + 48 = 88.
    ASSERT_EQ(dib.size(), 40u + 3 * 16);
    pfbase::BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    EXPECT_EQ(h.biWidth, 5);
    // A positive height is what marks the rows as stored bottom-up.
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biBitCount, 24);
    uint32_t topLeft = bmp->pixels[0];
    // The picture's top row is therefore the third one stored, at byte 40 + 32 = 72. Its pixels
    // lie blue, green, red, so byte 0 is the low byte of the source pixel and byte 2 is bits 16 to
    // 23.
    const uint8_t* lastRow = dib.data() + 40 + 2 * 16;
    EXPECT_EQ(lastRow[0], uint8_t(topLeft));
    EXPECT_EQ(lastRow[2], uint8_t(topLeft >> 16));
    // Generated artwork is the same every time and differs by seed.
    EXPECT_EQ(pfres::GeneratedImage(1, 8, 8, 7).pixels, pfres::GeneratedImage(1, 8, 8, 7).pixels);
    EXPECT_NE(pfres::GeneratedImage(1, 8, 8, 7).pixels, pfres::GeneratedImage(1, 8, 8, 8).pixels);
    // A picture whose pixels do not fill it gives no bitmap.
    EXPECT_TRUE(pfres::PackedDib({1, 4, 4, {0, 0}}, true).empty());
}

// Data resources are found by id and language only; the bytes are the
// module's own, not a copy.
TEST(Resources, DataByIdAndLanguage) {
    const pfres::DataResource* data = pfres::FindData(Owner(), kHostData, 1031);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->size, 7u);
    EXPECT_EQ(std::memcmp(data->bytes, "VTBR", 4), 0);
    // The id exists, but only in language 1031; the lookup does not fall back to another language.
    EXPECT_EQ(pfres::FindData(Owner(), kHostData, 1033), nullptr);
    EXPECT_EQ(pfres::FindData(Owner(), kHostData + 1, 1031), nullptr);
    EXPECT_TRUE(pfres::HasResource(Owner(), ResourceKind::Data, kHostData));
    // Ids are counted per kind, so the number of a data resource says nothing about bitmaps.
    EXPECT_FALSE(pfres::HasResource(Owner(), ResourceKind::Bitmap, kHostData));
}

TEST(Resources, VersionStringsByTranslation) {
    const pfres::VersionBlock* version = pfres::FindVersion(Owner());
    ASSERT_NE(version, nullptr);
    std::vector<uint8_t> bytes;
    // A lone backslash asks for the root of the block, the fixed binary part.
    ASSERT_TRUE(pfres::QueryVersionValue(*version, "\\", &bytes));
    ASSERT_EQ(bytes.size(), sizeof(pfres::VS_FIXEDFILEINFO));
    pfres::VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, bytes.data(), sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    // The upper 16 bits hold the major and the lower 16 the minor number: version 4.1 gives
    // 0x00040001.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00040001u);

    ASSERT_TRUE(pfres::QueryVersionValue(*version, "\\VarFileInfo\\Translation", &bytes));
    ASSERT_GE(bytes.size(), 4u);
    pfres::VersionTranslation t;
    std::memcpy(&t, bytes.data(), sizeof t);
    EXPECT_EQ(t.language, 1033);
    EXPECT_EQ(t.codePage, 1200);
    std::string block = pfres::VersionBlockName(t);
    // Four lower-case hex digits each for language and code page: 1033 is 0409 and 1200 is 04b0.
    EXPECT_EQ(block, "040904b0");

    ASSERT_TRUE(pfres::QueryVersionValue(*version, "\\StringFileInfo\\" + block + "\\ProductName", &bytes));
    // The raw value keeps its terminating zero: 12 characters and the zero make 13. The length is
    // passed because a plain literal would stop before the zero.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("Vemor VXC410", 13));
    std::string text;
    // Keys match in any letter case, and this call returns the text without the terminating zero.
    EXPECT_TRUE(pfres::QueryVersionString(*version, block, "fileversion", &text));
    EXPECT_EQ(text, "4.1.7.0");
    // 0407 is German; the program's block has the 040904b0 table alone.
    EXPECT_FALSE(pfres::QueryVersionString(*version, "040704b0", "FileVersion", &text));
    EXPECT_FALSE(pfres::QueryVersionValue(*version, "\\StringFileInfo\\" + block + "\\Comments", &bytes));
    EXPECT_FALSE(pfres::QueryVersionValue(*version, "\\Nonsense", &bytes));
    // The program's version block read by name ("" is the program).
    EXPECT_EQ(pfres::LoadedModuleVersion(""), version);
    EXPECT_EQ(pfres::LoadedModuleVersion("NotLoaded.dll"), nullptr);
}

using GetLanguageFn = uint32_t (*)();

TEST(Resources, SatellitesFoundByPatternInAnotherCaseWithTheirLanguage) {
    // A pattern with the ".DLL" suffix callers use, in another letter case
    // than the files.
    std::string pattern = pfbase::ModuleFileName("TESTHOST.*.RESOURCE.DLL");
    std::vector<std::string> files = pfbase::FindFiles(ProgramFolder(), pattern);
    // The order matters too, since the languages collected below follow it.
    ASSERT_EQ(files, (std::vector<std::string>{"TestHost.Fra.Resource.so", "TestHost.Ger.Resource.so"}));

    std::vector<uint16_t> languages;
    for (const auto& f : files) {
        pfbase::ModuleHandle m = pfbase::LoadModule(pfbase::JoinPath(ProgramFolder(), f));
        ASSERT_NE(m, nullptr) << pfbase::LastModuleError();
        auto get = reinterpret_cast<GetLanguageFn>(pfbase::ModuleSymbol(m, "GetLanguage"));
        ASSERT_NE(get, nullptr);
        // The cast drops the high bits: the French satellite returns 0xABCD0000 | 1036, which
        // leaves 1036.
        languages.push_back(static_cast<uint16_t>(get()));
        // The function pointer is dead from here on, as its code may be unmapped.
        pfbase::FreeModule(m);
    }
    EXPECT_EQ(languages, (std::vector<uint16_t>{1036, 1031}));
}

// Takes one satellite through binding, unbinding with null and unloading while bound. The null
// step comes first because after the unload there is no handle left to bind.
TEST(Resources, CurrentResourceModuleSwitchesToASatelliteAndBack) {
    pfbase::ModuleHandle german =
        pfbase::LoadModule(pfbase::JoinPath(ProgramFolder(), "TestHost.Ger.Resource.dll"));
    ASSERT_NE(german, nullptr) << pfbase::LastModuleError();
    EXPECT_EQ(pfres::ResourceModule(Owner()), Owner());

    pfres::SetResourceModule(Owner(), german);
    EXPECT_EQ(pfres::ResourceModule(Owner()), german);
    std::string text;
    // The owner functions take the owner's handle and search the module bound to it, while
    // LoadString searches exactly the module it is given.
    ASSERT_TRUE(pfres::LoadOwnerString(Owner(), 2075, &text));
    EXPECT_EQ(text, "Kamera wieder verbunden,\n\naber fehlgeschlagen!");
    // Untranslated texts stay English: the satellite still has every id.
    ASSERT_TRUE(pfres::LoadString(german, 2411, &text));
    EXPECT_EQ(text, "Unknown error code (%1!d!)");
    const pfres::DialogTemplate* dialog = pfres::FindOwnerDialog(Owner(), "#267");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, "Kennwort erforderlich");
    EXPECT_EQ(dialog->items[4].text, "Abbrechen");
    // Translation replaces texts only; the button keeps the host's width.
    EXPECT_EQ(dialog->items[4].cx, 50);
    EXPECT_EQ(pfres::FindOwnerMenu(Owner(), kHostLiveMenu)->items[0].items[0].text, "&Weissabgleich");

    // Its version block, read by the name it was loaded under, moved to German.
    const pfres::VersionBlock* version = pfres::LoadedModuleVersion("TestHost.Ger.Resource.dll");
    ASSERT_NE(version, nullptr);
    // The one translation was changed from 1033 to 1031, not joined by a second, and the string
    // table's name followed it to 040704b0.
    ASSERT_EQ(version->translations.size(), 1u);
    EXPECT_EQ(version->translations[0].language, 1031);
    EXPECT_TRUE(pfres::QueryVersionString(*version, "040704b0", "ProductName", &text));
    EXPECT_EQ(text, "Vemor VXC410");

    pfres::SetResourceModule(Owner(), nullptr);
    EXPECT_EQ(pfres::ResourceModule(Owner()), Owner());
    ASSERT_TRUE(pfres::LoadOwnerString(Owner(), 2075, &text));
    EXPECT_EQ(text, "Camera reconnected\n\nbut failed!");

    // A satellite unloaded while bound unbinds itself.
    pfres::SetResourceModule(Owner(), german);
    // The handle must not be used after this; the checks below ask by owner and by name.
    pfbase::FreeModule(german);
    EXPECT_EQ(pfres::ResourceModule(Owner()), Owner());
    EXPECT_EQ(pfres::LoadedModuleVersion("TestHost.Ger.Resource.dll"), nullptr);
}

} // namespace
