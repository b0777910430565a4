#pragma once
// The gamma processing of a 1394 camera: the curve a client activates, its
// three tables over the camera's sample depth, their send to the camera
// as its DIB tables for an acquisition that asks the camera for DIB
// output, and the mapping of other preview images in place. A running live
// acquisition takes new tables at once: the part asks its owner for the
// live run's transfer code.
//
// Threads: the client's; the tables are also read on the control core's
// thread for preview frames, and are only rewritten in place once
// allocated.
#include "CamDIBLut.h"
#include "CoreLink.h"
#include "FeatureInterfaces.h"

#include "devcore/DvcRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ucx {

// The three gamma tables for `bits` of 8 to 16: 2^bits 16-bit samples, 256
// bytes, 2^bits DIB bytes.
void FillGammaTables(double gamma, int32_t bits, uint16_t* samples, uint8_t* table8, uint8_t* dib);

class CamGamma : public GammaIF {
public:
    struct Port {
        const CoreLink& link;
        const UcxCameraInfo& camera;   // its sample depth sizes the tables
        DibTables& tables;
        // True while a live acquisition runs, with its transfer code.
        std::function<bool(int32_t& transferCode)> liveTransfer;
    };

    explicit CamGamma(Port port) : port_(std::move(port)) {}
    int32_t ActivateGammaProcessing(const UcxGamma* record) override;
    int32_t IsGammaActive() override { return active_; }
    int32_t SetGammaActive(int32_t flag) override;
    double Value() const { return gamma_; }
    const std::vector<uint16_t>& SampleTable() const { return samples_; }
    const std::vector<uint8_t>& Table8() const { return table8_; }
    const std::vector<uint8_t>& DibTable() const { return dib_; }
    // Sends or removes the camera's DIB tables for an acquisition's
    // transfer code (also at every acquisition start).
    void UpdateCameraTables(int32_t transferCode);
    // Maps a preview image in place (non-DIB images, while active).
    void ApplyToPreview(DvcImage& image, int32_t transferCode) const;

private:
    int32_t Bits() const;
    void UpdateLive();

    Port port_;
    std::atomic<int32_t> active_{0};   // also read for preview frames
    double gamma_ = 0.5;
    std::vector<uint16_t> samples_;
    std::vector<uint8_t> table8_;
    std::vector<uint8_t> dib_;
};

} // namespace ucx
