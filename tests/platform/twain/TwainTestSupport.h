#pragma once
// What the source-manager and test-application tests share: the manager
// loaded as an application loads it, application identities, and a reader
// that holds a written bitmap against the test picture.
#include "TestPicture.h"

#include "base/GlobalMemory.h"
#include "base/Module.h"
#include "base/Path.h"
#include "base/Text.h"
#include "base/WindowMessage.h"
#include "twain/Constants.h"
#include "twain/SourceManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace twaintest {

// The folder the build puts the test sources in: "Test Source A" (offers
// native, memory and file transfers) and "Test Source B" (no file transfer).
inline std::string SourcesFolder() { return TWAIN_TEST_SOURCES; }

constexpr char kSourceA[] = "Test Source A";
constexpr char kSourceB[] = "Test Source B";
constexpr char kSourceAFile[] = "TestSourceA.ds";

inline bool SourceLoaded(const char* file) { return pfbase::LoadedModulePath(file, nullptr); }

// The source manager, loaded by plain name and looking at the test sources.
class Manager {
public:
    Manager() {
        // From the program's folder, where the build puts it; a data
        // source later finds this copy by plain name.
        std::string program;
        if (pfbase::ModuleFilePath(nullptr, &program))
            handle_ = pfbase::LoadModule(pfbase::JoinPath(pfbase::DirName(program), "TWAIN_32.DLL"));
        entry = reinterpret_cast<DSMENTRYPROC>(pfbase::ModuleSymbol(handle_, "DSM_Entry"));
        setFolder = reinterpret_cast<DSMSETSOURCEFOLDERPROC>(pfbase::ModuleSymbol(handle_, "DSM_SetSourceFolder"));
        if (setFolder) setFolder(SourcesFolder().c_str());
    }
    ~Manager() {
        if (setFolder) setFolder(nullptr);
        pfbase::FreeModule(handle_);
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    bool loaded() const { return entry && setFolder; }
    pfbase::ModuleHandle handle() const { return handle_; }

    DSMENTRYPROC entry = nullptr;
    DSMSETSOURCEFOLDERPROC setFolder = nullptr;

private:
    pfbase::ModuleHandle handle_ = nullptr;
};

// One application talking to the manager.
class App {
public:
    App(Manager& manager, const char* name) : manager_(manager) {
        std::memset(&identity, 0, sizeof identity);
        identity.ProtocolMajor = 2;
        identity.ProtocolMinor = 5;
        identity.SupportedGroups = DG_IMAGE | DG_CONTROL;
        pfbase::CopyUtf8ToField(identity.ProductName, sizeof identity.ProductName, name);
    }

    TW_UINT16 call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return manager_.entry(&identity, dest, dg, dat, msg, data);
    }
    TW_UINT16 openManager(pfbase::WindowHandle parent = nullptr) {
        return call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
    }
    TW_UINT16 closeManager() { return call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr); }
    // Opens a source by product name ("" for the default) into `source`.
    TW_UINT16 openSource(const char* productName, TW_IDENTITY* source) {
        std::memset(source, 0, sizeof *source);
        pfbase::CopyUtf8ToField(source->ProductName, sizeof source->ProductName, productName);
        return call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, source);
    }
    TW_UINT16 closeSource(TW_IDENTITY* source) {
        return call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, source);
    }
    // The product names MSG_GETFIRST and MSG_GETNEXT list, in order.
    std::vector<std::string> listedSources() {
        std::vector<std::string> listed;
        TW_IDENTITY id{};
        for (TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
             rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id))
            listed.push_back(pfbase::Utf8FromField(id.ProductName, sizeof id.ProductName));
        return listed;
    }
    // The condition code the manager (null) or a source keeps for us.
    TW_UINT16 condition(pTW_IDENTITY dest = nullptr) {
        TW_STATUS status{};
        status.ConditionCode = 0xFFFF;
        if (call(dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) return 0xFFFF;
        return status.ConditionCode;
    }

    TW_IDENTITY identity;

private:
    Manager& manager_;
};

inline std::string ProductName(const TW_IDENTITY& id) {
    return pfbase::Utf8FromField(id.ProductName, sizeof id.ProductName);
}

// Reads a ".bmp" file and expects it to hold the test picture, in colour
// (24 bits) or grey (8 bits with a grey colour table).
inline void ExpectPictureFile(const std::string& path, bool grey) {
    std::vector<uint8_t> file;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
        std::fclose(f);
    }
    pfbase::BITMAPFILEHEADER fh{};
    pfbase::BITMAPINFOHEADER h{};
    ASSERT_GE(file.size(), sizeof fh + sizeof h) << path;
    std::memcpy(&fh, file.data(), sizeof fh);
    std::memcpy(&h, file.data() + sizeof fh, sizeof h);
    const uint16_t type = fh.bfType;
    const uint32_t size = fh.bfSize;
    EXPECT_EQ(type, 0x4D42);
    EXPECT_EQ(size, file.size());
    ASSERT_EQ(h.biWidth, kPictureWidth);
    ASSERT_EQ(h.biHeight, kPictureHeight);
    ASSERT_EQ(h.biBitCount, grey ? 8 : 24);
    const uint32_t stride = RowBytes(kPictureWidth, h.biBitCount);
    ASSERT_GE(file.size(), fh.bfOffBits + static_cast<size_t>(stride) * kPictureHeight);
    const uint8_t* table = file.data() + sizeof fh + h.biSize;
    const uint8_t* rows = file.data() + fh.bfOffBits;
    int wrong = 0;
    for (int y = 0; y < kPictureHeight; ++y) {
        const uint8_t* row = rows + static_cast<size_t>(kPictureHeight - 1 - y) * stride;
        for (int x = 0; x < kPictureWidth; ++x) {
            if (grey) {
                const uint8_t* entry = table + row[x] * 4;
                uint8_t want = PictureGrey(x, y);
                if (entry[0] != want || entry[1] != want || entry[2] != want) ++wrong;
            } else {
                Rgb want = PicturePixel(x, y);
                if (row[x * 3] != want.b || row[x * 3 + 1] != want.g || row[x * 3 + 2] != want.r) ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << path;
}

} // namespace twaintest
