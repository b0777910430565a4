#pragma once
// The client's DIB tables of a 1394 camera, sent through the control core.
// The camera holds one set of DIB tables, the client's or the gamma
// tables: DibTables is what it holds, shared by this part, the gamma part
// and the exposure control; a client's tables replace gamma tables, which
// the part tells its owner so the gamma processing ends.
//
// Threads: the client's; the exposure control reads `descending` on the
// control core's thread.
#include "CoreLink.h"
#include "FeatureInterfaces.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace ucx {

struct DibTables {
    bool clientSet = false;                // the client's tables are in force
    std::atomic<bool> descending{false};   // the client's tables run from bright to dark
    bool gammaLoaded = false;              // the gamma tables are in force
    bool gammaChanged = false;             // the gamma tables changed since they were sent
};

class CamDIBLut : public LutIF {
public:
    // Called when the client's tables replace the gamma tables.
    using GammaReplaced = std::function<void()>;

    CamDIBLut(const CoreLink& link, DibTables& tables, GammaReplaced replaced)
        : link_(link), tables_(tables), replaced_(std::move(replaced)) {}
    int32_t SetDIBLuts(const uint8_t* mono, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                       int32_t length) override;

private:
    const CoreLink& link_;
    DibTables& tables_;
    GammaReplaced replaced_;
};

} // namespace ucx
