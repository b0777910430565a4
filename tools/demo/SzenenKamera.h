#pragma once
// The camera's frames of the known scene: the header of the VXC410, then the
// scene through the RGGB filter (red at even rows and columns) over the black
// level, for the window the host configured, read out as the camera reads
// every scene (SimVxc410::Exposed): at kBelichtungsTakte the scene's full scale is
// the sensor's, and the signal above the black level grows with the exposure
// up to the 14-bit clip, so an automatic exposure finds the exposure where
// the picture meets its target. Made for a sensor size, or, with none, sized
// by the largest window the host asks for (the full frame).
// Frames are filled on the simulated bus's stream thread only.
#include "TestSzene.h"

#include "fw1394/FrameGenerator.h"
#include "fw1394/SimVxc410.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

class SzenenKamera : public fw1394::FrameGenerator {
public:
    // The exposure at which the frames show the scene at its full scale, in
    // clocks of the fast sensor clock (SimVxc410::exposureFastClocks): 10 ms,
    // the exposure the camera API opens the camera with, so a host that keeps
    // its default exposure sees the scene as it is (to the rounding of its
    // exposure words).
    static constexpr uint32_t kBelichtungsTakte = 10 * fw1394::SimVxc410::kClocksPerMs;
    // `vollTakte`: another such exposure, for a host whose own default is
    // another (the data source starts at 30 ms).
    SzenenKamera(fw1394::SimVxc410& kamera, int zeilen = 0, int spalten = 0,
                 uint32_t vollTakte = kBelichtungsTakte)
        : kamera_(kamera), vollTakte_(vollTakte) {
        if (zeilen > 0 && spalten > 0) {
            szene_ = std::make_unique<TestSzene>(zeilen, spalten);
            festeGroesse_ = true;
        }
    }
    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        const uint8_t* bild = Bild(frameNumber, bytes);
        std::copy(bild, bild + bytes, data);
    }
    const uint8_t* readyFrame(uint8_t, uint32_t frameNumber, uint32_t bytes) override {
        return Bild(frameNumber, bytes);
    }

private:
    // The frame, made when window, exposure or scene size change.
    const uint8_t* Bild(uint32_t frameNumber, uint32_t bytes) {
        const int links = kamera_.value(0, 64), rechts = kamera_.value(0, 65);
        const int oben = kamera_.value(0, 66), unten = kamera_.value(0, 67);
        if (!szene_ || (!festeGroesse_ && (unten > szene_->rows || rechts > szene_->columns)))
            szene_ = std::make_unique<TestSzene>(std::max(unten, szene_ ? szene_->rows : 1),
                                                 std::max(rechts, szene_ ? szene_->columns : 1));
        const uint32_t belichtung = kamera_.value(0, 48) | uint32_t(kamera_.value(0, 49)) << 16;
        const uint32_t takte = uint32_t(kamera_.exposureFastClocks(0));
        const TestSzene& szene = *szene_;
        // The scene does not move: a frame is made once per window, exposure
        // and scene size, and then only renumbered.
        fw1394::CameraFrameCache::Key key;
        key.left = links;
        key.top = oben;
        key.width = rechts - links;
        key.height = unten - oben;
        key.exposure = belichtung;
        key.bytes = bytes;
        // The light (which the fine part and the read-out's clock change
        // too) beside the scene's size, each well inside 16 bits.
        key.scene = uint64_t(uint16_t(szene.rows)) << 48 | uint64_t(uint16_t(szene.columns)) << 32 | takte;
        return bild_.Ready(key, frameNumber, [&](uint8_t* frame) {
            fw1394::SimVxc410::WriteCameraFrame(frameNumber, links, oben, 0, 0, belichtung, frame, bytes);
            size_t at = fw1394::SimVxc410::kHeaderBytes;
            const int kMax = fw1394::SimVxc410::kFullScale, schwarz = fw1394::SimVxc410::kBlackLevel;
            for (int y = oben; y < unten; ++y)
                for (int x = links; x < rechts; ++x, at += 2) {
                    if (at + 1 >= bytes) return;
                    uint16_t v = schwarz;
                    if (y < szene.rows && x < szene.columns) {
                        const size_t i = static_cast<size_t>(y) * szene.columns + x;
                        const bool rotZeile = (y & 1) == 0, rotSpalte = (x & 1) == 0;
                        const int s = rotZeile && rotSpalte
                                          ? szene.red[i]
                                          : (!rotZeile && !rotSpalte ? szene.blue[i] : szene.green[i]);
                        v = fw1394::SimVxc410::Exposed(s * (kMax - schwarz) / kMax, takte, vollTakte_);
                    }
                    frame[at] = static_cast<uint8_t>(v);
                    frame[at + 1] = static_cast<uint8_t>(v >> 8);
                }
        });
    }

    fw1394::SimVxc410& kamera_;
    const uint32_t vollTakte_;
    std::unique_ptr<TestSzene> szene_;
    bool festeGroesse_ = false;
    fw1394::CameraFrameCache bild_;
};
