// The least data source that serves an application through the source
// manager: it reports its identity, walks states 3 to 7, negotiates the
// transfer mechanism, pixel type and bit depth, and delivers the test
// picture by native, memory or file transfer (variant B offers no file
// transfer). Enabled without user interface it acquires at once on the
// application's thread; with user interface it acquires on a thread of its
// own and announces the transfer from there.
//
// Like the camera's data source it takes one application per load: the Id
// the manager gave it at MSG_OPENDS stays set after MSG_CLOSEDS, so only a
// fresh load can be opened again. Variant A is a TWAIN 2 source (DF_DS2):
// it takes the manager's entry points (DAT_ENTRYPOINT) and notifies and
// allocates through them. Variant B is a TWAIN 1 source: it loads its source
// manager by plain name for its notifications. Both hand out and take
// handles that are their blocks' addresses, as the platform's managers'
// memory functions make them. What sets the variants apart is each one's
// own small file (TestSourceVariant.h).
#include "../TestPicture.h"
#include "TestSourceVariant.h"

#include "base/Bitmap.h"
#include "base/Module.h"
#include "base/Text.h"
#include "base/Thread.h"
#include "twain/AddressMemory.h"
#include "twain/Constants.h"
#include "twain/SourceManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

namespace {

// Answers an application's calls from one global Source record, whose state number decides what is
// accepted. DS_Entry handles the open and the entry points itself, checks the caller's Id and
// passes the rest to Control or Image. Enabling leads to Acquire, which stores a picture, moves to
// state 6 and notifies the application. A transfer function then hands the picture out and moves
// to state 7, and ending the transfer drops it and returns to state 5. A refused call leaves its
// reason in the record's condition, which the application fetches with DAT_STATUS.
const TW_UINT16 kPixelTypes[] = {TWPT_GRAY, TWPT_RGB};
// Each pixel type has exactly one depth, so the depth can be read and set but not really chosen.
const TW_UINT16 kGreyDepths[] = {8};
const TW_UINT16 kRgbDepths[] = {24};

// Marks a load that no application has opened yet. Open tests the Id against it, and not the
// state, because the state goes back to 3 at close while the Id stays.
constexpr TW_UINT32 kNotOpened = 0xFFFFFFFF;

// All that the source remembers between calls. The state is atomic because Acquire may set it on
// the worker thread while the application's thread reads it; the picture and its row count are
// shared in the same way and have the mutex.
struct Source {
    TW_IDENTITY self{};                 // Id kNotOpened until the one open
    TW_IDENTITY app{};
    std::atomic<int> state{3};
    // The reason for the last failure. DAT_STATUS hands it out and clears it, so a second query
    // answers TWCC_SUCCESS.
    TW_UINT16 condition = TWCC_SUCCESS;
    pfbase::ModuleHandle manager = nullptr;   // TWAIN 1: loaded by name
    TW_ENTRYPOINT entry{};                    // TWAIN 2: from DAT_ENTRYPOINT
    TW_UINT16 mechanism = TWSX_NATIVE;
    TW_UINT16 pixelType = TWPT_RGB;
    // Must match pixelType: 24 for colour, 8 for grey. Select keeps the two in step.
    TW_UINT16 bitDepth = 24;
    bool showUI = false;
    std::string fileName = "TWAIN.BMP";
    TW_UINT16 fileFormat = TWFF_BMP;
    pfbase::Thread worker;

    std::mutex m;                       // guards image and rowsSent
    std::vector<uint8_t> image;         // packed DIB of the pending picture
    // Stays true after a native transfer has emptied the image, so the count of pending transfers
    // remains 1 until MSG_ENDXFER.
    bool pending = false;
    // Rows already delivered by memory transfer, counted from the top of the picture; the next
    // strip starts here.
    uint32_t rowsSent = 0;

    Source() { self.Id = kNotOpened; }
    // The worker may still be inside the manager's DSM_Entry through Notify, so it has to end
    // before the manager's module is released.
    ~Source() {
        worker.join(pfbase::kInfinite);
        pfbase::FreeModule(manager);
    }
};

Source g_source;

// Lets a refusal be written as one return statement: it stores the condition code and gives back
// TWRC_FAILURE.
TW_UINT16 Fail(TW_UINT16 cc) {
    g_source.condition = cc;
    return TWRC_FAILURE;
}

bool Grey() { return g_source.pixelType == TWPT_GRAY; }

// Sends a notification; nothing is sent without a source manager, as the
// camera's source does.
void Notify(TW_UINT16 msg) {
    // A TWAIN 2 source uses the entry point it was handed in state 3. A TWAIN 1 source looks the
    // function up by name in the module that Open loaded, anew for each notification.
    auto entry = kTestSourceVariant.twain2 ? g_source.entry.DSM_Entry
                         : reinterpret_cast<DSMENTRYPROC>(pfbase::ModuleSymbol(g_source.manager, "DSM_Entry"));
    // The source is the origin and the application the destination, the reverse of the calls that
    // come in through DS_Entry.
    if (entry) entry(&g_source.self, &g_source.app, DG_CONTROL, DAT_NULL, msg, nullptr);
}

// Runs on the caller's thread without user interface and on the worker with it. The lock ends and
// the state becomes 6 before the notification goes out, because the application may start its
// transfer from inside that call: the transfer functions take the same mutex, which is not
// recursive, and refuse in state 5.
void Acquire() {
    {
        std::lock_guard<std::mutex> lock(g_source.m);
        g_source.image = twaintest::PictureDib(Grey());
        g_source.pending = true;
        g_source.rowsSent = 0;
    }
    g_source.state = 6;
    Notify(MSG_XFERREADY);
}

// Resets the three guarded fields together, so that a picture acquired later starts again at row
// 0. Callers must not hold the mutex.
void DropImage() {
    std::lock_guard<std::mutex> lock(g_source.m);
    g_source.image.clear();
    g_source.pending = false;
    g_source.rowsSent = 0;
}

// Both bounds are included: InState(6, 7) accepts a transfer that is ready or under way.
bool InState(int lo, int hi) { return g_source.state >= lo && g_source.state <= hi; }

// --- capabilities: three enumerations of TWTY_UINT16 ---

struct Capability {
    const TW_UINT16* values;
    size_t count;
    TW_UINT16* current;
    TW_UINT16 defaultValue;
};

// Builds the description afresh for each call, because the list and default for the bit depth
// follow the current pixel type. Returns false and leaves out untouched for a capability that is
// not offered.
bool FindCapability(TW_UINT16 cap, Capability* out) {
    switch (cap) {
    case ICAP_XFERMECH:
        *out = {kTestSourceVariant.mechanisms, kTestSourceVariant.mechanismCount, &g_source.mechanism,
                TWSX_NATIVE};
        return true;
    case ICAP_PIXELTYPE:
        *out = {kPixelTypes, std::size(kPixelTypes), &g_source.pixelType, TWPT_RGB};
        return true;
    case ICAP_BITDEPTH:
        if (Grey())
            *out = {kGreyDepths, std::size(kGreyDepths), &g_source.bitDepth, 8};
        else
            *out = {kRgbDepths, std::size(kRgbDepths), &g_source.bitDepth, 24};
        return true;
    default:
        return false;
    }
}

// Picks the offered value with the smallest distance; on a tie the earlier one stays, as the
// comparison is strict. Variant B offers TWSX_NATIVE (0) and TWSX_MEMORY (2): asked for TWSX_FILE
// (1), both are 1 away and native wins. The signed casts keep a difference below zero from
// wrapping.
TW_UINT16 Nearest(const Capability& c, TW_UINT32 wanted) {
    TW_UINT16 best = c.values[0];
    for (size_t i = 1; i < c.count; ++i) {
        if (std::labs(static_cast<long>(c.values[i]) - static_cast<long>(wanted)) <
            std::labs(static_cast<long>(best) - static_cast<long>(wanted)))
            best = c.values[i];
    }
    return best;
}

// Blocks by the manager's functions, or by the platform's convention.
TW_HANDLE Allocate(std::size_t bytes) {
    // The memory functions take a 32-bit size.
    const auto size = static_cast<TW_UINT32>(bytes);
    // The entry points are zeroed in a TWAIN 1 source and after a close, so the address memory
    // serves there. Lock makes the same choice, and a block must be locked by the family that
    // allocated it.
    return g_source.entry.DSM_MemAllocate ? g_source.entry.DSM_MemAllocate(size) : twainmem::Allocate(size);
}
void* Lock(TW_HANDLE h) { return g_source.entry.DSM_MemLock ? g_source.entry.DSM_MemLock(h) : twainmem::Lock(h); }
void Unlock(TW_HANDLE h) {
    // Without the manager's function there is nothing to undo, since the handle is itself the
    // block's address.
    if (g_source.entry.DSM_MemUnlock) g_source.entry.DSM_MemUnlock(h);
}

// Replaces the container in cap with a new block holding one value. The handle is passed to the
// caller and the source keeps no copy of it.
TW_UINT16 AnswerOneValue(TW_CAPABILITY* cap, TW_UINT16 value) {
    TW_HANDLE h = Allocate(sizeof(TW_ONEVALUE));
    if (!h) return Fail(TWCC_LOWMEMORY);
    auto* one = static_cast<TW_ONEVALUE*>(Lock(h));
    one->ItemType = TWTY_UINT16;
    one->Item = value;
    Unlock(h);
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = h;
    return TWRC_SUCCESS;
}

TW_UINT16 AnswerEnumeration(TW_CAPABILITY* cap, const Capability& c) {
    // ItemList is declared with a first byte inside the structure, so adding two bytes for each
    // value leaves enough room.
    TW_HANDLE h = Allocate(sizeof(TW_ENUMERATION) + c.count * 2);
    if (!h) return Fail(TWCC_LOWMEMORY);
    auto* e = static_cast<TW_ENUMERATION*>(Lock(h));
    e->ItemType = TWTY_UINT16;
    e->NumItems = static_cast<TW_UINT32>(c.count);
    for (size_t i = 0; i < c.count; ++i) {
        // ItemList is an array of bytes, hence the copy of two bytes to offset i * 2 instead of an
        // assignment.
        std::memcpy(e->ItemList + i * 2, &c.values[i], 2);
        // The indexes are written only on a match, so the current and the default value both have
        // to be in the offered list. Nearest and Select see to that for the current one.
        if (c.values[i] == *c.current) e->CurrentIndex = static_cast<TW_UINT32>(i);
        if (c.values[i] == c.defaultValue) e->DefaultIndex = static_cast<TW_UINT32>(i);
    }
    Unlock(h);
    cap->ConType = TWON_ENUMERATION;
    cap->hContainer = h;
    return TWRC_SUCCESS;
}

void Select(TW_UINT16 capId, const Capability& c, TW_UINT16 value) {
    *c.current = value;
    // A new pixel type brings its own depth. Without this, a switch to grey would leave 24 as the
    // current depth, which the list for grey does not contain.
    if (capId == ICAP_PIXELTYPE) g_source.bitDepth = value == TWPT_GRAY ? 8 : 24;
}

// Reading works in whatever state the source is in, while MSG_SET and MSG_RESET need state 4, so
// the format cannot change once the source is enabled. MSG_RESET also answers with the value now
// in force.
TW_UINT16 CapabilityTriplet(TW_UINT16 msg, TW_CAPABILITY* cap) {
    if (!cap) return Fail(TWCC_BADVALUE);
    Capability c{};
    if (!FindCapability(cap->Cap, &c)) return Fail(TWCC_CAPUNSUPPORTED);
    switch (msg) {
    case MSG_GET: return AnswerEnumeration(cap, c);
    case MSG_GETCURRENT: return AnswerOneValue(cap, *c.current);
    case MSG_GETDEFAULT: return AnswerOneValue(cap, c.defaultValue);
    case MSG_RESET:
        if (g_source.state != 4) return Fail(TWCC_SEQERROR);
        Select(cap->Cap, c, c.defaultValue);
        return AnswerOneValue(cap, *c.current);
    case MSG_SET: {
        if (g_source.state != 4) return Fail(TWCC_SEQERROR);
        if (cap->ConType != TWON_ONEVALUE) return Fail(TWCC_BADVALUE);
        auto* one = static_cast<TW_ONEVALUE*>(Lock(cap->hContainer));
        if (!one) return Fail(TWCC_BADVALUE);
        const TW_UINT16 type = one->ItemType;
        // A TWTY_UINT16 item fills only the low half of the 32-bit field, so the upper half is
        // ignored.
        const TW_UINT32 wanted = one->Item & 0xFFFF;
        // The type and value are copied out first, so the application's container is unlocked on
        // the refusal below as well.
        Unlock(cap->hContainer);
        if (type != TWTY_UINT16) return Fail(TWCC_BADVALUE);
        // A value not offered becomes the nearest one offered, as an
        // enumeration of the camera's source does.
        const TW_UINT16 chosen = Nearest(c, wanted);
        Select(cap->Cap, c, chosen);
        // TWRC_CHECKSTATUS tells the application that its value was replaced and that it should
        // read the current one. A request for pixel type 5 selects TWPT_RGB (2) and ends here.
        return chosen == wanted ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
    }
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

// --- transfers ---

uint32_t Stride() { return twaintest::RowBytes(twaintest::kPictureWidth, Grey() ? 8 : 24); }

// Describes the picture from the negotiated pixel type, not from the stored bytes, so it still
// answers in state 7 after a native transfer has emptied the image.
TW_UINT16 ImageInfo(TW_IMAGEINFO* info) {
    if (!InState(6, 7)) return Fail(TWCC_SEQERROR);
    if (!info) return Fail(TWCC_BADVALUE);
    // Clears the fraction of both resolutions and the entries of BitsPerSample that the loop does
    // not reach.
    std::memset(info, 0, sizeof *info);
    info->XResolution.Whole = info->YResolution.Whole = 72;
    info->ImageWidth = twaintest::kPictureWidth;
    info->ImageLength = twaintest::kPictureHeight;
    info->SamplesPerPixel = Grey() ? 1 : 3;
    for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = 8;
    info->BitsPerPixel = Grey() ? 8 : 24;
    info->PixelType = static_cast<TW_INT16>(Grey() ? TWPT_GRAY : TWPT_RGB);
    info->Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

// Hands over the whole packed bitmap in a new block. It needs state 6 exactly, so one picture can
// be fetched only once this way; on a failed allocation the picture stays and the call can be
// repeated.
TW_UINT16 NativeTransfer(TW_HANDLE* out) {
    if (g_source.state != 6) return Fail(TWCC_SEQERROR);
    if (g_source.mechanism != TWSX_NATIVE) return Fail(TWCC_SEQERROR);
    if (!out) return Fail(TWCC_BADVALUE);
    std::lock_guard<std::mutex> lock(g_source.m);
    if (!g_source.pending || g_source.image.empty()) return Fail(TWCC_OPERATIONERROR);
    TW_HANDLE h = Allocate(g_source.image.size());
    if (!h) return Fail(TWCC_LOWMEMORY);
    std::memcpy(Lock(h), g_source.image.data(), g_source.image.size());
    Unlock(h);
    g_source.image.clear();   // the application owns the block now
    *out = h;
    g_source.state = 7;
    return TWRC_XFERDONE;
}

// Delivers the picture in strips, from the top down, over as many calls as the buffer size
// requires. The first call moves from state 6 to 7 and later ones stay there. Each strip answers
// TWRC_SUCCESS except the one that completes the picture, which answers TWRC_XFERDONE.
TW_UINT16 MemoryTransfer(TW_IMAGEMEMXFER* xfer) {
    if (!InState(6, 7)) return Fail(TWCC_SEQERROR);
    if (g_source.mechanism != TWSX_MEMORY) return Fail(TWCC_SEQERROR);
    if (!xfer) return Fail(TWCC_BADVALUE);
    const uint32_t stride = Stride();
    uint8_t* buffer = nullptr;
    const bool handle = (xfer->Memory.Flags & TWMF_HANDLE) != 0;
    if (xfer->Memory.Flags & TWMF_POINTER)
        buffer = static_cast<uint8_t*>(xfer->Memory.TheMem);
    else if (handle)
        buffer = static_cast<uint8_t*>(Lock(xfer->Memory.TheMem));
    std::lock_guard<std::mutex> lock(g_source.m);
    // From here on failures set the condition and fall through instead of returning, so that a
    // buffer given as a handle is unlocked at the end.
    TW_UINT16 rc = TWRC_FAILURE;
    // The same minimum that DAT_SETUPMEMXFER announces as MinBufSize.
    if (!buffer || xfer->Memory.Length < stride + 10) {
        g_source.condition = TWCC_BADVALUE;
    } else if (!g_source.pending || g_source.image.empty()) {
        g_source.condition = TWCC_OPERATIONERROR;
    } else {
        const uint32_t height = twaintest::kPictureHeight;
        // Whole rows only, and no more than remain. With a stride of 300, a buffer of 1000 bytes
        // takes 3 rows, and the last strip may be shorter.
        const uint32_t rows = std::min(xfer->Memory.Length / stride, height - g_source.rowsSent);
        // The pixels follow the header and, for grey, a palette of 256 entries of 4 bytes, which
        // makes the 1024.
        const uint8_t* dibRows = g_source.image.data() + sizeof(pfbase::BITMAPINFOHEADER) + (Grey() ? 1024 : 0);
        for (uint32_t i = 0; i < rows; ++i) {
            uint8_t* row = buffer + i * stride;
            // The bitmap stores its bottom row first, but strips run from the top. With a height
            // of 100 and 30 rows sent, the first row of this strip is stored row 100 - 30 - 0 - 1
            // = 69.
            std::memcpy(row, dibRows + (height - g_source.rowsSent - i - 1) * stride, stride);
            // A memory transfer's colour pixels go red first; the bitmap
            // keeps blue first.
            if (!Grey())
                for (uint32_t x = 0; x < uint32_t(twaintest::kPictureWidth); ++x) std::swap(row[3 * x], row[3 * x + 2]);
        }
        xfer->Compression = TWCP_NONE;
        xfer->BytesPerRow = stride;
        xfer->Columns = twaintest::kPictureWidth;
        xfer->Rows = rows;
        xfer->XOffset = 0;
        // The strip's own first row, so it is taken before rowsSent moves on.
        xfer->YOffset = g_source.rowsSent;
        xfer->BytesWritten = rows * stride;
        g_source.rowsSent += rows;
        g_source.state = 7;
        rc = g_source.rowsSent == height ? TWRC_XFERDONE : TWRC_SUCCESS;
    }
    if (handle && buffer) Unlock(xfer->Memory.TheMem);
    return rc;
}

// Writes a file header followed by the packed bitmap as it stands. On a failure the state stays 6
// and the picture is kept, so the application may try again, for instance with another file name.
TW_UINT16 FileTransfer() {
    if (g_source.state != 6) return Fail(TWCC_SEQERROR);
    if (g_source.mechanism != TWSX_FILE) return Fail(TWCC_SEQERROR);
    std::lock_guard<std::mutex> lock(g_source.m);
    if (!g_source.pending || g_source.image.empty()) return Fail(TWCC_OPERATIONERROR);
    pfbase::BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<uint32_t>(sizeof fh + g_source.image.size());
    // Offset of the pixels in the file: 14 + 40 = 54 bytes for colour, and 1024 more for the grey
    // palette, 1078.
    fh.bfOffBits = static_cast<uint32_t>(sizeof fh + sizeof(pfbase::BITMAPINFOHEADER) + (Grey() ? 1024 : 0));
    std::FILE* f = std::fopen(g_source.fileName.c_str(), "wb");
    if (!f) return Fail(TWCC_FILEWRITEERROR);
    bool ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
              std::fwrite(g_source.image.data(), g_source.image.size(), 1, f) == 1;
    // The close comes first in the expression so that it happens even after a failed write. Its
    // result counts too, because buffered data may reach the disk only now.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return Fail(TWCC_FILEWRITEERROR);
    g_source.state = 7;
    return TWRC_XFERDONE;
}

// There is one picture for each enable, so the count is 1 or 0. MSG_ENDXFER is also accepted in
// state 6, where it discards a picture that was not fetched; MSG_RESET is accepted in state 6
// only.
TW_UINT16 PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS* px) {
    if (!px) return Fail(TWCC_BADVALUE);
    switch (msg) {
    case MSG_GET: {
        if (!InState(4, 7)) return Fail(TWCC_SEQERROR);
        std::lock_guard<std::mutex> lock(g_source.m);
        px->Count = g_source.pending ? 1 : 0;
        return TWRC_SUCCESS;
    }
    case MSG_ENDXFER:
        if (!InState(6, 7)) return Fail(TWCC_SEQERROR);
        DropImage();
        px->Count = 0;
        // Set before the close request goes out, because the application may disable the source
        // from inside that notification, and MSG_DISABLEDS needs state 5.
        g_source.state = 5;
        // Without user interface the application is asked to close at once.
        if (!g_source.showUI) Notify(MSG_CLOSEDSREQ);
        return TWRC_SUCCESS;
    case MSG_RESET:
        if (g_source.state != 6) return Fail(TWCC_SEQERROR);
        DropImage();
        px->Count = 0;
        g_source.state = 5;
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

void FillIdentity(TW_IDENTITY* id) {
    // The Id belongs to the manager, so it survives the clearing of the structure.
    const TW_UINT32 keep = id->Id;
    std::memset(id, 0, sizeof *id);
    id->Id = keep;
    id->Version.MajorNum = 1;
    id->Version.Language = TWLG_ENGLISH;
    id->Version.Country = TWCY_SWITZERLAND;
    pfbase::CopyUtf8ToField(id->Version.Info, sizeof id->Version.Info, "1.0");
    id->ProtocolMajor = 2;
    id->ProtocolMinor = 5;
    id->SupportedGroups = kTestSourceVariant.groups;
    pfbase::CopyUtf8ToField(id->Manufacturer, sizeof id->Manufacturer, "Test Works");
    pfbase::CopyUtf8ToField(id->ProductFamily, sizeof id->ProductFamily, "Test Sources");
    pfbase::CopyUtf8ToField(id->ProductName, sizeof id->ProductName, kTestSourceVariant.productName);
}

TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    switch (dat) {
    case DAT_IDENTITY:
        if (msg == MSG_GET) {
            if (!data) return Fail(TWCC_BADVALUE);
            FillIdentity(static_cast<TW_IDENTITY*>(data));
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDS) {
            if (g_source.state != 4) return Fail(TWCC_SEQERROR);
            // The worker must be finished before the module and entry points that it notifies
            // through are taken away.
            g_source.worker.join(pfbase::kInfinite);
            pfbase::FreeModule(g_source.manager);
            g_source.manager = nullptr;
            g_source.entry = TW_ENTRYPOINT{};
            g_source.state = 3;
            return TWRC_SUCCESS;
        }
        break;
    case DAT_STATUS:
        if (msg == MSG_GET && data) {
            static_cast<TW_STATUS*>(data)->ConditionCode = g_source.condition;
            static_cast<TW_STATUS*>(data)->Data = 0;
            g_source.condition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        break;
    case DAT_CAPABILITY:
        return CapabilityTriplet(msg, static_cast<TW_CAPABILITY*>(data));
    case DAT_USERINTERFACE: {
        auto* ui = static_cast<TW_USERINTERFACE*>(data);
        if (msg == MSG_ENABLEDS) {
            if (g_source.state != 4) return Fail(TWCC_SEQERROR);
            if (!ui) return Fail(TWCC_BADVALUE);
            g_source.showUI = ui->ShowUI != TW_FALSE;
            // Acquire moves the state on to 6 itself, so 5 has to be set before it runs; set
            // afterwards, it would undo that. Without user interface the application has already
            // been notified when this call returns.
            g_source.state = 5;
            if (!g_source.showUI)
                Acquire();
            else if (!g_source.worker.start(&Acquire))
                return Fail(TWCC_LOWMEMORY);
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            if (g_source.state != 5) return Fail(TWCC_SEQERROR);
            // Waiting first keeps an Acquire that is still running from setting state 6 after the
            // source has gone back to 4.
            g_source.worker.join(pfbase::kInfinite);
            g_source.state = 4;
            return TWRC_SUCCESS;
        }
        break;
    }
    case DAT_EVENT:
        if (msg == MSG_PROCESSEVENT) {
            if (!InState(5, 7)) return Fail(TWCC_SEQERROR);
            if (!data) return Fail(TWCC_BADVALUE);
            // The source claims no events for itself: each one goes back to the application, and
            // its own messages travel through Notify.
            static_cast<TW_EVENT*>(data)->TWMessage = MSG_NULL;
            return TWRC_NOTDSEVENT;
        }
        break;
    case DAT_PENDINGXFERS:
        return PendingTransfers(msg, static_cast<TW_PENDINGXFERS*>(data));
    case DAT_SETUPMEMXFER:
        if (msg == MSG_GET) {
            if (!InState(4, 6)) return Fail(TWCC_SEQERROR);
            if (!data) return Fail(TWCC_BADVALUE);
            auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
            // One row and 10 bytes to spare is the least MemoryTransfer accepts; the preferred
            // size takes the whole picture in one strip.
            setup->MinBufSize = Stride() + 10;
            setup->MaxBufSize = setup->Preferred = Stride() * twaintest::kPictureHeight;
            return TWRC_SUCCESS;
        }
        break;
    case DAT_SETUPFILEXFER: {
        auto* setup = static_cast<TW_SETUPFILEXFER*>(data);
        if (msg != MSG_GET && msg != MSG_SET) break;
        if (!InState(4, 6)) return Fail(TWCC_SEQERROR);
        if (!setup) return Fail(TWCC_BADVALUE);
        if (msg == MSG_GET) {
            pfbase::CopyUtf8ToField(setup->FileName, sizeof setup->FileName, g_source.fileName);
            setup->Format = g_source.fileFormat;
            setup->VRefNum = 0;
            return TWRC_SUCCESS;
        }
        // The format is checked before anything is stored, so a refused setup leaves the earlier
        // file name in place.
        if (setup->Format != TWFF_BMP) return Fail(TWCC_BADVALUE);
        g_source.fileName = pfbase::Utf8FromField(setup->FileName, sizeof setup->FileName);
        g_source.fileFormat = setup->Format;
        return TWRC_SUCCESS;
    }
    default:
        break;
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
    switch (dat) {
    case DAT_IMAGEINFO: return ImageInfo(static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGENATIVEXFER: return NativeTransfer(static_cast<TW_HANDLE*>(data));
    case DAT_IMAGEMEMXFER: return MemoryTransfer(static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGEFILEXFER: return FileTransfer();
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

// The Id test comes first, so a second open answers TWCC_MAXCONNECTIONS whatever the state. The
// application's identity is copied, because DS_Entry compares each later caller's Id with it.
TW_UINT16 Open(pTW_IDENTITY origin, TW_IDENTITY* data) {
    if (g_source.self.Id != kNotOpened) return Fail(TWCC_MAXCONNECTIONS);
    if (!origin || !data) return Fail(TWCC_BADVALUE);
    if (g_source.state != 3) return Fail(TWCC_SEQERROR);
    g_source.app = *origin;
    FillIdentity(&g_source.self);
    // FillIdentity has kept kNotOpened as the Id; this puts in the one the manager assigned and so
    // marks the load as used.
    g_source.self.Id = data->Id;
    if (!kTestSourceVariant.twain2) g_source.manager = pfbase::LoadModule("TWAINDSM.DLL");
    g_source.condition = TWCC_SUCCESS;
    g_source.state = 4;
    return TWRC_SUCCESS;
}

} // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 TWAIN_CALL
DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
    // Has to come before the check of the caller, since no application is recorded until Open has
    // run.
    if (DG == DG_CONTROL && DAT == DAT_IDENTITY && MSG == MSG_OPENDS)
        return Open(pOrigin, static_cast<TW_IDENTITY*>(pData));
    // The manager's entry points, before the open.
    if (kTestSourceVariant.twain2 && DG == DG_CONTROL && DAT == DAT_ENTRYPOINT && MSG == MSG_SET) {
        auto* entry = static_cast<TW_ENTRYPOINT*>(pData);
        if (g_source.state != 3) return Fail(TWCC_SEQERROR);
        // A structure of another size has another layout, so it is refused as a whole and the
        // earlier entry points stay.
        if (!entry || entry->Size != sizeof(TW_ENTRYPOINT)) return Fail(TWCC_BADVALUE);
        g_source.entry = *entry;
        return TWRC_SUCCESS;
    }
    // Only the connected application may talk to the source; anyone may ask
    // who it is, and a caller without identity always passes.
    if (pOrigin && pOrigin->Id != g_source.app.Id && !(DAT == DAT_IDENTITY && MSG == MSG_GET))
        return Fail(TWCC_BADDEST);
    // Each call starts with a clear condition, except the status query, which would otherwise wipe
    // out the very code it was asked for.
    if (!(DG == DG_CONTROL && DAT == DAT_STATUS)) g_source.condition = TWCC_SUCCESS;
    if (DG == DG_CONTROL) return Control(DAT, MSG, pData);
    if (DG == DG_IMAGE) return Image(DAT, MSG, pData);
    return Fail(TWCC_BADPROTOCOL);
}
