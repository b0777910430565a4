#pragma once
// What a camera's completion procedure received, kept for a test: every
// call with its status, the image record and a copy of its plane (DIB rows
// or the single plane), with waits for a number of images. The waits are
// bounded only by a hang guard in real time: how long the camera takes for
// its frames is no part of a test.
#include "ucxcam/UcxRecords.h"
#include "wait/RealTime.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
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
        self->changed_.notify();
        return 0;
    }
    ::testing::AssertionResult waitImages(size_t n, std::chrono::milliseconds guard = testwait::kHangGuard) {
        return changed_.waitFor([&] { return images() >= n; }, std::to_string(n) + " image(s)", guard);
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
    ::testing::AssertionResult waitReports(int32_t status, size_t n) {
        return changed_.waitFor([&] { return reports(status) >= n; },
                                std::to_string(n) + " report(s) of status " + std::to_string(status));
    }
    // A copy of every call so far, images and all: for a test that looks at
    // each. One call or the count copies no other image.
    std::vector<Delivery> items() {
        std::lock_guard<std::mutex> g(m_);
        return items_;
    }
    Delivery at(size_t i) {
        std::lock_guard<std::mutex> g(m_);
        return items_.at(i);
    }
    Delivery first() { return at(0); }
    Delivery last() {
        std::lock_guard<std::mutex> g(m_);
        return items_.at(items_.size() - 1);
    }
    // The newest call that carried an image; none: a call with status -1.
    Delivery lastImage() {
        std::lock_guard<std::mutex> g(m_);
        for (auto d = items_.rbegin(); d != items_.rend(); ++d)
            if (d->status == 0 && d->memory != nullptr) return *d;
        return Delivery{-1, nullptr, UcxImage{}, {}};
    }
    size_t calls() {
        std::lock_guard<std::mutex> g(m_);
        return items_.size();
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
    std::mutex m_;   // guards items_
    std::vector<Delivery> items_;
    testwait::Changes changed_;
};
