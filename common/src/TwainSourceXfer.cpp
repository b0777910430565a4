// The engine's image queue and its transfer triplets: the pending-transfer
// counts, the memory set-up, the image information, and the native and
// memory transfers of the head image. The queue lock is never held across a
// call into the source manager, the device source or the application.
#include "common/TwainSourceDD.h"

#include "common/Dib.h"
#include "common/KbException.h"

#include "twain/Constants.h"
#include "twain/SourceManager.h"

#include "base/GlobalMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr const char* kXferFile = __FILE__;

void Log(int32_t bit, const std::string& text, int line) {
    if (KbModuleLog().enabled(bit)) KbModuleLog().write(bit, text, kXferFile, line);
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

TW_INT16 ToInt16(uint64_t v) {
    return static_cast<TW_INT16>(std::min<uint64_t>(v, uint64_t(std::numeric_limits<TW_INT16>::max())));
}

// TW_PENDINGXFERS.EOJ of a source without job control (TWEJ_NONE): the
// application reads it after every pending-transfers operation.
constexpr TW_UINT32 kNoJobControl = 0;

} // namespace

struct CTWAINSource::HeadImage {
    CDIB* image = nullptr;
    uint32_t rowBytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samplesPerPixel = 0;
    uint32_t bytesPerSample = 0;
    uint32_t packedSize = 0;
    uint32_t resolution = 0;
    uint32_t count = 0;
};

bool CTWAINSource::TakeHead(HeadImage* head) {
    pfbase::CriticalSection::Guard guard(m_QueueLock);
    head->count = static_cast<uint32_t>(m_Queue.size());
    if (m_Queue.empty()) return false;
    CDIB* image = m_Queue.front();
    const pfui::SIZE size = image->GetDimensions();
    head->image = image;
    head->rowBytes = image->GetRowBytes();
    head->width = static_cast<uint32_t>(size.cx);
    head->height = static_cast<uint32_t>(size.cy);
    head->samplesPerPixel = image->GetSamplesPerPixel();
    head->bytesPerSample = image->GetBytesPerSample();
    head->packedSize = image->GetImageSize(false);
    head->resolution = image->GetResolution();
    return true;
}

void CTWAINSource::DropImages(bool all, TW_UINT16* remaining) {
    std::deque<CDIB*> dropped;
    {
        pfbase::CriticalSection::Guard guard(m_QueueLock);
        if (all) {
            dropped.swap(m_Queue);
        } else if (!m_Queue.empty()) {
            dropped.push_back(m_Queue.front());
            m_Queue.pop_front();
        }
        *remaining = static_cast<TW_UINT16>(std::min<std::size_t>(m_Queue.size(), 0xFFFF));
    }
    // A block a native transfer handed over is the application's and is
    // gone from its image already; one still held (a memory transfer, an
    // image never fetched) goes with the image.
    for (CDIB* image : dropped) delete image;
    if (!dropped.empty()) m_RowsSent = 0;
}

uint32_t CTWAINSource::GetPendingCount() {
    pfbase::CriticalSection::Guard guard(m_QueueLock);
    return static_cast<uint32_t>(m_Queue.size());
}

bool CTWAINSource::SendXferReady(CDIB* image) {
    if (!m_Memory.HasManager()) {
        // Nobody could ever fetch it: the acquisition ends without an image.
        delete image;
        CloseDSReq();
        return false;
    }
    if (!image) {
        CloseDSReq();
        return false;
    }
    // The state moves with the queue, under its lock: whoever finds the
    // image there (a count, the transfer triplets) finds the source in state
    // 6 too, and a transfer triplet that settles the state afterwards sees
    // this image. In state 7 the image only waits: MSG_ENDXFER tells the
    // application of it.
    bool announce = false;
    try {
        pfbase::CriticalSection::Guard guard(m_QueueLock);
        m_Queue.push_back(image);
        int32_t state = m_State;
        while (state < 7 && !m_State.compare_exchange_weak(state, 6)) {
        }
        announce = state < 7;
    } catch (const std::bad_alloc&) {
        delete image;
        CloseDSReq();
        return false;
    }
    OnImageQueued();
    if (announce && SendToSourceManager(MSG_XFERREADY))
        Log(kTracexNotifications, "       DG_CONTROL/DAT_NULL/MSG_XFERREADY\n", __LINE__);
    return true;
}

TW_UINT16 CTWAINSource::SettleState() {
    pfbase::CriticalSection::Guard guard(m_QueueLock);
    m_State = m_Queue.empty() ? 5 : 6;
    return static_cast<TW_UINT16>(std::min<std::size_t>(m_Queue.size(), 0xFFFF));
}

TW_UINT16 CTWAINSource::OnGetPendingXfers(TW_PENDINGXFERS*) { return TWRC_SUCCESS; }
TW_UINT16 CTWAINSource::OnEndXfer(TW_PENDINGXFERS*) { return TWRC_SUCCESS; }
TW_UINT16 CTWAINSource::OnResetXfers(TW_PENDINGXFERS*) { return TWRC_SUCCESS; }
void CTWAINSource::OnProgress(uint32_t, uint32_t, uint32_t) {}
void CTWAINSource::OnImageQueued() {}

TW_UINT16 CTWAINSource::PendingXfersGet(TW_PENDINGXFERS* pending) {
    pending->EOJ = kNoJobControl;
    pending->Count = static_cast<TW_UINT16>(std::min<uint32_t>(GetPendingCount(), 0xFFFF));
    const TW_UINT16 rc = OnGetPendingXfers(pending);
    if (rc == TWRC_SUCCESS && m_XferKind == 2) pending->Count = SettleState();
    return rc;
}

TW_UINT16 CTWAINSource::PendingXfersEnd(TW_PENDINGXFERS* pending) {
    pending->EOJ = kNoJobControl;
    DropImages(false, &pending->Count);
    const TW_UINT16 rc = OnEndXfer(pending);
    if (rc != TWRC_SUCCESS) return rc;
    // An image queued since the head left counts: lowered to 5 under it,
    // the state would refuse the transfers of an image already announced.
    if (m_XferKind == 2) pending->Count = SettleState();
    // Acquired without user interface: the application closes the source
    // once every image is taken.
    if (m_State == 5 && !m_ShowUI) CloseDSReq();
    return rc;
}

TW_UINT16 CTWAINSource::PendingXfersReset(TW_PENDINGXFERS* pending) {
    pending->EOJ = kNoJobControl;
    DropImages(true, &pending->Count);
    pending->Count = 0;
    const TW_UINT16 rc = OnResetXfers(pending);
    // An image queued after the reset emptied the queue was announced in
    // state 6 and keeps it.
    if (rc == TWRC_SUCCESS) SettleState();
    return rc;
}

TW_UINT16 CTWAINSource::GetSetupMemXfer(TW_SETUPMEMXFER* setup) {
    setup->MinBufSize = 50000;
    setup->MaxBufSize = setup->Preferred = 0xFFFFFFFF;
    HeadImage head;
    if (TakeHead(&head)) {
        setup->MinBufSize = head.rowBytes + 10;
        setup->MaxBufSize = setup->Preferred = head.packedSize + head.rowBytes;
    }
    m_XferKind = 2;
    if (KbModuleLog().enabled(kTracexNotifications))
        Log(kTracexNotifications,
            Format("SetupMemTransfer.MinBufSize = %d\nSetupMemTransfer.MaxBufSize = %d\nSetupMemTransfer.Preferred  = %d\n",
                   static_cast<int>(setup->MinBufSize), static_cast<int>(setup->MaxBufSize),
                   static_cast<int>(setup->Preferred)),
            __LINE__);
    return TWRC_SUCCESS;
}

TW_UINT16 CTWAINSource::GetImageInfo(TW_IMAGEINFO* info) {
    HeadImage head;
    const bool found = TakeHead(&head);
    std::memset(info, 0, sizeof *info);
    if (!found) return TWRC_SUCCESS;
    info->XResolution.Whole = info->YResolution.Whole = ToInt16(head.resolution);
    info->ImageWidth = static_cast<TW_INT32>(head.width);
    info->ImageLength = static_cast<TW_INT32>(head.height);
    info->SamplesPerPixel = ToInt16(head.samplesPerPixel);
    for (uint32_t i = 0; i < 8; ++i)
        info->BitsPerSample[i] = i < head.samplesPerPixel ? ToInt16(uint64_t(head.bytesPerSample) * 8) : 0;
    info->BitsPerPixel = ToInt16(uint64_t(head.bytesPerSample) * head.samplesPerPixel * 8);
    info->Planar = 0;
    info->Compression = TWCP_NONE;
    info->PixelType = head.samplesPerPixel == 1 ? TWPT_GRAY : TWPT_RGB;
    if (head.bytesPerSample == 1 && GetCapValue(ICAP_PIXELTYPE, -1, CAPITEM_CURRENT) == TWPT_PALETTE)
        info->PixelType = TWPT_PALETTE;
    if (KbModuleLog().enabled(kTracexNotifications)) {
        Log(kTracexNotifications, "       DG_IMAGE/DAT_IMAGEINFO/MSG_GET\n", __LINE__);
        Log(kTracexNotifications,
            Format("       ImageInfo.XResolution.Whole = %d\n       ImageInfo.YResolution.Whole = %d\n"
                   "       ImageInfo.ImageWidth        = %d\n       ImageInfo.ImageLength       = %d\n"
                   "       ImageInfo.SamplesPerPixel   = %d\n       ImageInfo.BitsPerSample[0]  = %d\n"
                   "       ImageInfo.BitsPerSample[1]  = %d\n       ImageInfo.BitsPerSample[2]  = %d\n"
                   "       ImageInfo.BitsPerSample[3]  = %d\n       ImageInfo.BitsPerSample[4]  = %d\n"
                   "       ImageInfo.BitsPerSample[5]  = %d\n       ImageInfo.BitsPerSample[6]  = %d\n"
                   "       ImageInfo.BitsPerSample[7]  = %d\n       ImageInfo.BitsPerPixel      = %d\n"
                   "       ImageInfo.Planar            = %d\n       ImageInfo.PixelType         = %d\n"
                   "       ImageInfo.Compression       = %d\n       BytesPerRow                 = %d\n"
                   "       Images in transfer list     = %d\n",
                   int(info->XResolution.Whole), int(info->YResolution.Whole), int(info->ImageWidth),
                   int(info->ImageLength), int(info->SamplesPerPixel), int(info->BitsPerSample[0]),
                   int(info->BitsPerSample[1]), int(info->BitsPerSample[2]), int(info->BitsPerSample[3]),
                   int(info->BitsPerSample[4]), int(info->BitsPerSample[5]), int(info->BitsPerSample[6]),
                   int(info->BitsPerSample[7]), int(info->BitsPerPixel), int(info->Planar), int(info->PixelType),
                   int(info->Compression), static_cast<int>(head.rowBytes), static_cast<int>(head.count)),
            __LINE__);
    }
    return TWRC_SUCCESS;
}

TW_UINT16 CTWAINSource::ImageNativeXfer(TW_HANDLE* handle) {
    pfbase::GlobalHandle block = nullptr;
    std::size_t packedSize = 0;
    {
        pfbase::CriticalSection::Guard guard(m_QueueLock);
        // The image stays at the head, empty, until MSG_ENDXFER.
        if (!m_Queue.empty()) {
            packedSize = m_Queue.front()->GetImageSize(false);
            block = m_Queue.front()->Detach();
        }
    }
    // An empty queue, or an image already handed over: nothing to give.
    if (!block) {
        m_ConditionCode = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    // The application frees the bitmap with the source manager's memory
    // functions: it crosses as a copy into a block of theirs, as long as
    // the packed bitmap (a reused global block may be longer).
    TW_HANDLE copy = nullptr;
    if (const void* bytes = pfbase::GlobalLock(block)) {
        const std::size_t size = std::min<std::size_t>(packedSize, pfbase::GlobalSize(block));
        copy = m_Memory.Copy(bytes, size);
        pfbase::GlobalUnlock(block);
    }
    if (!copy) {
        // The image stays at the head without its block, as after a
        // transfer: MSG_ENDXFER or MSG_RESET ends it.
        pfbase::GlobalFree(block);
        m_ConditionCode = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    pfbase::GlobalFree(block);
    *handle = copy;
    m_XferKind = 2;
    return TWRC_XFERDONE;
}

TW_UINT16 CTWAINSource::ImageMemXfer(TW_IMAGEMEMXFER* memXfer) {
    TW_MEMORY& memory = memXfer->Memory;
    const bool isHandle = !(memory.Flags & TWMF_POINTER) && (memory.Flags & TWMF_HANDLE);
    uint8_t* buffer = nullptr;
    if (memory.Flags & TWMF_POINTER)
        buffer = static_cast<uint8_t*>(memory.TheMem);
    else if (isHandle)
        buffer = static_cast<uint8_t*>(m_Memory.Lock(memory.TheMem));
    auto release = [&] {
        if (isHandle && buffer) m_Memory.Unlock(memory.TheMem);
    };

    HeadImage head;
    if (!TakeHead(&head) || !head.image->GetBits() || head.rowBytes == 0) {
        release();
        m_ConditionCode = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    // The manager's blocks carry no size: the length is the application's
    // word for the buffer, as for a pointer.
    const uint64_t length = memory.Length;
    if (!buffer || length < uint64_t(head.rowBytes) + 10) {
        m_RowsSent = 0;
        m_ConditionCode = TWCC_BADVALUE;
        release();
        return TWRC_FAILURE;
    }
    if (m_RowsSent >= head.height) m_RowsSent = 0;
    if (m_RowsSent == 0) OnProgress(0, head.height, 0);

    const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(length / head.rowBytes, head.height - m_RowsSent));
    memXfer->Compression = TWCP_NONE;
    memXfer->BytesPerRow = head.rowBytes;
    memXfer->Rows = rows;
    memXfer->Columns = head.width;
    memXfer->XOffset = 0;
    memXfer->YOffset = m_RowsSent;
    memXfer->BytesWritten = head.rowBytes * rows;
    // Top row first: a DIB keeps its rows bottom-up unless its height is
    // negative.
    const uint8_t* bits = head.image->GetBits();
    const bool topDown = head.image->GetHeader() && head.image->GetHeader()->biHeight < 0;
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t row = topDown ? m_RowsSent + i : head.height - m_RowsSent - i - 1;
        std::memcpy(buffer + std::size_t(i) * head.rowBytes, bits + std::size_t(row) * head.rowBytes, head.rowBytes);
    }
    m_RowsSent += rows;
    OnProgress(m_RowsSent, head.height, 0);
    TW_UINT16 rc = TWRC_SUCCESS;
    if (m_RowsSent >= head.height) {
        m_RowsSent = 0;
        rc = TWRC_XFERDONE;
    }
    release();
    if (KbModuleLog().enabled(kTracexNotifications))
        Log(kTracexNotifications,
            Format("ImageMemTransfer.Compression  = %d\nImageMemTransfer.ByterPerRow  = %d\n"
                   "ImageMemTransfer.Columns      = %d\nImageMemTransfer.Rows         = %d\n"
                   "ImageMemTransfer.XOffset      = %d\nImageMemTransfer.YOffset      = %d\n"
                   "ImageMemTransfer.BytesWritten = %d\nImageMemTransfer.Memory.Length= %d\n",
                   int(memXfer->Compression), int(memXfer->BytesPerRow), int(memXfer->Columns), int(memXfer->Rows),
                   int(memXfer->XOffset), int(memXfer->YOffset), int(memXfer->BytesWritten), int(memory.Length)),
            __LINE__);
    return rc;
}
