#pragma once
// What a camera's completion procedure received, kept for a test: every
// call with its status, the image record and a copy of its plane (DIB rows
// or the single plane), with waits for a number of images.
#include "ucxcam/UcxRecords.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

struct Delivery {
    int32_t status;
    const void* memory;   // the image's plane
    UcxImage image;
    std::vector<uint8_t> bytes;
};

class Completions {
public:
    static int32_t UCX_CALL Done(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<Completions*>(user);
        Delivery d{status, image ? image->pBw : nullptr, image ? *image : UcxImage{}, {}};
        if (image && image->pBw && image->channelBytes)
            d.bytes.assign(static_cast<const uint8_t*>(image->pBw),
                           static_cast<const uint8_t*>(image->pBw) + image->channelBytes);
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->items_.push_back(std::move(d));
        }
        self->cv_.notify_all();
        return 0;
    }
    bool waitImages(size_t n, int ms = 30000) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return imagesLocked() >= n; });
    }
    size_t images() {
        std::lock_guard<std::mutex> g(m_);
        return imagesLocked();
    }
    // Calls with `status` that carried no image (end and error reports).
    size_t reports(int32_t status) {
        std::lock_guard<std::mutex> g(m_);
        return reportsLocked(status);
    }
    bool waitReports(int32_t status, size_t n, int ms = 30000) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return reportsLocked(status) >= n; });
    }
    std::vector<Delivery> items() {
        std::lock_guard<std::mutex> g(m_);
        return items_;
    }
    uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }

private:
    size_t reportsLocked(int32_t status) const {
        size_t n = 0;
        for (const Delivery& d : items_) n += d.status == status && d.memory == nullptr;
        return n;
    }
    size_t imagesLocked() const {
        size_t n = 0;
        for (const Delivery& d : items_) n += d.status == 0 && d.memory != nullptr;
        return n;
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Delivery> items_;
};
