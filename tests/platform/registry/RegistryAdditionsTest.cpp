/*
 * Checks the status-returning side of the registry: creating, opening, listing and deleting keys,
 * and reading a value raw, as a number or as text. Each case starts on an empty root folder from
 * RegistryFixture, so a key exists only if the case made it. Many cases preload an output with a
 * marker such as 7, 9 or 99 and look at it after the call, because a failed read must leave the
 * caller's data alone. The later cases cover deletion of whole subtrees, a machine root that
 * refuses changes, and key names that are refused outright.
 */
#include "RegistryFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pfreg::Root;

using RegistryAdditions = RegistryFixture;

const char* kBase = "Software\\Bexora\\TwainSources\\VemorVXC410";

TEST_F(RegistryAdditions, CreateKeyWritesNoValue) {
    EXPECT_EQ(pfreg::OpenKey(Root::CurrentUser, kBase, false), pfreg::kRegNotFound);
    // Creating the deepest key also creates the missing keys above it; the next check opens kBase
    // itself, in lower case.
    ASSERT_EQ(pfreg::CreateKey(Root::CurrentUser, std::string(kBase) + "\\Language", true), pfreg::kRegOk);
    EXPECT_EQ(pfreg::OpenKey(Root::CurrentUser, "software\\bexora\\twainsources\\vemorvxc410", true),
              pfreg::kRegOk);
    EXPECT_EQ(pfreg::CreateKey(Root::CurrentUser, kBase, true), pfreg::kRegOk);   // existing: opened
    // A marker: the size must stay 99 when the value is not found, rather than become 0.
    uint32_t size = 99;
    EXPECT_EQ(pfreg::QueryValue(Root::CurrentUser, std::string(kBase) + "\\Language", "LanguageId", nullptr,
                                nullptr, &size),
              pfreg::kRegNotFound);
    EXPECT_EQ(size, 99u);
}

TEST_F(RegistryAdditions, DwordReadAsDecimalText) {
    ASSERT_TRUE(pfreg::SetDword(Root::LocalMachine, "Software\\Bexora\\VemorVXC410", "DirectSaveFolder", 42));
    std::string text;
    ASSERT_EQ(pfreg::QueryValueAsText(Root::LocalMachine, "Software\\Bexora\\VemorVXC410", "DirectSaveFolder",
                                      &text), pfreg::kRegOk);
    EXPECT_EQ(text, "42");
    // The largest value tells unsigned from signed formatting, which would give -1.
    ASSERT_TRUE(pfreg::SetDword(Root::LocalMachine, "K", "Big", 0xFFFFFFFFu));
    ASSERT_EQ(pfreg::QueryValueAsText(Root::LocalMachine, "K", "Big", &text), pfreg::kRegOk);
    EXPECT_EQ(text, "4294967295");   // unsigned
    ASSERT_TRUE(pfreg::SetString(Root::LocalMachine, "K", "Folder", "/data/images"));
    ASSERT_EQ(pfreg::QueryValueAsText(Root::LocalMachine, "K", "Folder", &text), pfreg::kRegOk);
    EXPECT_EQ(text, "/data/images");
    // Binary data has no text form, so the read reports the type and does not touch the output
    // string.
    ASSERT_TRUE(pfreg::SetBinary(Root::LocalMachine, "K", "Blob", {1, 2}));
    text = "unchanged";
    EXPECT_EQ(pfreg::QueryValueAsText(Root::LocalMachine, "K", "Blob", &text), pfreg::kRegUnsupportedType);
    EXPECT_EQ(text, "unchanged");
}

// The bytes are taken as a little-endian number whatever the value's type. 78 56 34 12 gives
// 0x12345678, and the two bytes 01 02 give 0x0201 with the upper half zero. Six bytes do not fit
// and answer kRegMoreData.
TEST_F(RegistryAdditions, IntegerReadTakesAtMostFourBytes) {
    struct Case { const char* name; std::vector<uint8_t> bytes; pfreg::RegStatus status; uint32_t value; };
    const Case cases[] = {
        {"four", {0x78, 0x56, 0x34, 0x12}, pfreg::kRegOk, 0x12345678u},
        {"two", {0x01, 0x02}, pfreg::kRegOk, 0x0201u},
        {"six", {1, 2, 3, 4, 5, 6}, pfreg::kRegMoreData, 7u},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(pfreg::SetBinary(Root::CurrentUser, kBase, c.name, c.bytes));
        // Set afresh for each case; "six" expects this 7 back, since a value that is too long is
        // not cut down to its first four bytes.
        uint32_t v = 7;
        EXPECT_EQ(pfreg::QueryValueAsInt(Root::CurrentUser, kBase, c.name, &v), c.status) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    // A text is stored as UTF-16 with its zero: "ab" is 6 bytes, too long.
    ASSERT_TRUE(pfreg::SetString(Root::CurrentUser, kBase, "text", "ab"));
    uint32_t v = 7;
    EXPECT_EQ(pfreg::QueryValueAsInt(Root::CurrentUser, kBase, "text", &v), pfreg::kRegMoreData);
    EXPECT_EQ(v, 7u);

    // A raw read into a small buffer says how much is needed and leaves it.
    uint8_t buf[4] = {9, 9, 9, 9};
    // The size works both ways: it goes in as the buffer's capacity, 4, and comes back as the
    // bytes needed, 6.
    uint32_t size = sizeof buf;
    pfreg::ValueType type{};
    EXPECT_EQ(pfreg::QueryValue(Root::CurrentUser, kBase, "text", &type, buf, &size), pfreg::kRegMoreData);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buf[0], 9);
    uint8_t big[6];
    // size still holds the 6 reported by the refused read, which is exactly the capacity of big.
    ASSERT_EQ(pfreg::QueryValue(Root::CurrentUser, kBase, "text", &type, big, &size), pfreg::kRegOk);
    EXPECT_EQ(type, pfreg::ValueType::String);
    EXPECT_EQ(std::vector<uint8_t>(big, big + 6), (std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0}));
}

// The shortest value of each kind, read raw, as a number and as text: an
// empty binary value has no bytes at all and must still read cleanly.
TEST_F(RegistryAdditions, ShortestValueOfEachKind) {
    // One row per kind of value. The number read is not in the table because it is 0 for all
    // three.
    struct Case {
        const char* name;
        pfreg::ValueType type;
        std::vector<uint8_t> raw;     // what a raw read gives
        pfreg::RegStatus asText;
    };
    ASSERT_TRUE(pfreg::SetBinary(Root::CurrentUser, kBase, "binary", {}));
    ASSERT_TRUE(pfreg::SetString(Root::CurrentUser, kBase, "string", ""));
    ASSERT_TRUE(pfreg::SetDword(Root::CurrentUser, kBase, "dword", 0));
    const Case cases[] = {
        {"binary", pfreg::ValueType::Binary, {}, pfreg::kRegUnsupportedType},
        {"string", pfreg::ValueType::String, {0, 0}, pfreg::kRegOk},
        {"dword", pfreg::ValueType::Dword, {0, 0, 0, 0}, pfreg::kRegOk},
    };
    for (const auto& c : cases) {
        // Eight bytes are more than the longest value here, 4, so buf[size] below is still inside
        // the buffer and shows any write past the end.
        uint8_t buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        uint32_t size = sizeof buf;
        pfreg::ValueType type{};
        ASSERT_EQ(pfreg::QueryValue(Root::CurrentUser, kBase, c.name, &type, buf, &size), pfreg::kRegOk) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        ASSERT_EQ(size, c.raw.size()) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + size), c.raw) << c.name;
        EXPECT_EQ(buf[size], 9) << c.name;   // nothing written past the value

        // With no buffer the call only asks for the size. That answers kRegOk, not kRegMoreData,
        // and an empty binary value must replace the 99 with 0.
        uint32_t needed = 99;
        EXPECT_EQ(pfreg::QueryValue(Root::CurrentUser, kBase, c.name, nullptr, nullptr, &needed), pfreg::kRegOk);
        EXPECT_EQ(needed, c.raw.size()) << c.name;

        // Starting from 7 shows that the number is really stored: even the binary value without
        // bytes must set it to 0.
        uint32_t v = 7;
        EXPECT_EQ(pfreg::QueryValueAsInt(Root::CurrentUser, kBase, c.name, &v), pfreg::kRegOk) << c.name;
        EXPECT_EQ(v, 0u) << c.name;

        std::string text = "unchanged";
        EXPECT_EQ(pfreg::QueryValueAsText(Root::CurrentUser, kBase, c.name, &text), c.asText) << c.name;
    }
}

// Walks one source's keys through listing and both ways of deleting: DeleteKey refuses a key that
// has subkeys, while DeleteKeyTree removes it with everything below.
TEST_F(RegistryAdditions, SubtreeDeletedAndFirstSubkey) {
    const std::string sources = "Software\\Bexora\\Folvara\\SourceManager\\Sources";
    // Setting a value creates the keys on its path, so no CreateKey is needed first.
    ASSERT_TRUE(pfreg::SetString(Root::CurrentUser, sources + "\\Vemor VXC410\\Files", "File01", "/a Cfg"));
    ASSERT_TRUE(pfreg::SetString(Root::CurrentUser, sources + "\\Vemor VXC410\\Settings", "TwainSourcesName",
                                 "VemorVXC410"));
    // Gives Files a subkey, which is what makes the plain DeleteKey below refuse it.
    ASSERT_EQ(pfreg::CreateKey(Root::CurrentUser, sources + "\\Vemor VXC410\\Files\\deeper", true), pfreg::kRegOk);

    std::string name;
    // Indexes start at 0 and cover direct subkeys only: Files, Settings, then the end at index 2.
    // The key "deeper" is not listed.
    ASSERT_EQ(pfreg::EnumSubkey(Root::CurrentUser, sources + "\\Vemor VXC410", 0, &name), pfreg::kRegOk);
    EXPECT_EQ(name, "Files");
    ASSERT_EQ(pfreg::EnumSubkey(Root::CurrentUser, sources + "\\Vemor VXC410", 1, &name), pfreg::kRegOk);
    EXPECT_EQ(name, "Settings");
    EXPECT_EQ(pfreg::EnumSubkey(Root::CurrentUser, sources + "\\Vemor VXC410", 2, &name), pfreg::kRegNoMoreItems);

    EXPECT_EQ(pfreg::DeleteKey(Root::CurrentUser, sources + "\\Vemor VXC410\\Files"), pfreg::kRegKeyHasSubkeys);
    EXPECT_TRUE(pfreg::KeyExists(Root::CurrentUser, sources + "\\Vemor VXC410\\Files"));
    // The key is found although the case differs, and its sibling Settings must survive.
    EXPECT_EQ(pfreg::DeleteKeyTree(Root::CurrentUser, sources + "\\VEMOR VXC410\\files"), pfreg::kRegOk);
    EXPECT_FALSE(pfreg::KeyExists(Root::CurrentUser, sources + "\\Vemor VXC410\\Files"));
    EXPECT_TRUE(pfreg::KeyExists(Root::CurrentUser, sources + "\\Vemor VXC410\\Settings"));
    // Settings still holds a value; only subkeys stand in the way of DeleteKey, not values.
    EXPECT_EQ(pfreg::DeleteKey(Root::CurrentUser, sources + "\\Vemor VXC410\\Settings"), pfreg::kRegOk);
    // The parent key itself remains, now without subkeys, so listing ends at once instead of
    // answering kRegNotFound.
    EXPECT_EQ(pfreg::EnumSubkey(Root::CurrentUser, sources + "\\Vemor VXC410", 0, &name), pfreg::kRegNoMoreItems);
    EXPECT_EQ(pfreg::DeleteKeyTree(Root::CurrentUser, sources + "\\Vemor VXC410\\Files"), pfreg::kRegNotFound);
}

TEST_F(RegistryAdditions, ReadOnlyMachineRootRefusesWritesAndCreation) {
    // The value has to be stored before the read-only scope begins, since the same call is refused
    // inside it.
    ASSERT_TRUE(pfreg::SetDword(Root::LocalMachine, kBase, "Startup delay", 3000));
    pfreg::ScopedMachineReadOnly readOnly;
    uint32_t v = 0;
    EXPECT_TRUE(pfreg::QueryDword(Root::LocalMachine, kBase, "Startup delay", &v));   // reads still work
    EXPECT_EQ(v, 3000u);
    EXPECT_FALSE(pfreg::SetDword(Root::LocalMachine, kBase, "Startup delay", 1));
    EXPECT_FALSE(pfreg::SetString(Root::LocalMachine, kBase, "New", "x"));
    EXPECT_FALSE(pfreg::DeleteValue(Root::LocalMachine, kBase, "Startup delay"));
    // Asking for read access only does not help here: the key does not exist, and creating it
    // would change the machine root.
    EXPECT_EQ(pfreg::CreateKey(Root::LocalMachine, std::string(kBase) + "\\Camera params", false),
              pfreg::kRegAccessDenied);
    // On an existing key the last argument decides: true asks for write access and is denied,
    // false merely opens it.
    EXPECT_EQ(pfreg::CreateKey(Root::LocalMachine, kBase, true), pfreg::kRegAccessDenied);
    EXPECT_EQ(pfreg::CreateKey(Root::LocalMachine, kBase, false), pfreg::kRegOk);   // existing, read only
    EXPECT_EQ(pfreg::OpenKey(Root::LocalMachine, kBase, true), pfreg::kRegAccessDenied);
    EXPECT_EQ(pfreg::DeleteKeyTree(Root::LocalMachine, kBase), pfreg::kRegAccessDenied);
    // The refused creation must not leave a key behind, and the value read next must still be 3000
    // after the refused write, value deletion and tree deletion.
    EXPECT_FALSE(pfreg::KeyExists(Root::LocalMachine, std::string(kBase) + "\\Camera params"));
    ASSERT_TRUE(pfreg::QueryDword(Root::LocalMachine, kBase, "Startup delay", &v));
    EXPECT_EQ(v, 3000u);
    // The user's root is not affected.
    EXPECT_TRUE(pfreg::SetDword(Root::CurrentUser, kBase, "Startup delay", 1));
}

// Keys are stored as folders below the root, so a name that acts as a path step or matches the
// file holding a key's values is refused. Creating, writing and deleting are each tried, because
// every one of them could touch the disk.
TEST_F(RegistryAdditions, KeyNamesNeverLeaveTheRoot) {
    const char* refused[] = {"..\\..\\outside", "A\\.\\B", "A\\values.reg"};
    for (const char* key : refused) {
        EXPECT_EQ(pfreg::CreateKey(Root::CurrentUser, key, true), pfreg::kRegInvalidParameter) << key;
        EXPECT_FALSE(pfreg::SetDword(Root::CurrentUser, key, "v", 1)) << key;
        EXPECT_EQ(pfreg::DeleteKeyTree(Root::CurrentUser, key), pfreg::kRegInvalidParameter) << key;
    }
    // From the current user's folder inside the root, two steps up lead to the root's parent,
    // which is where the first name would have landed.
    EXPECT_FALSE(fs::exists(root_.parent_path() / "outside"));
    EXPECT_EQ(pfreg::DeleteKeyTree(Root::CurrentUser, ""), pfreg::kRegInvalidParameter);
}

} // namespace
