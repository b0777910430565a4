#pragma once
// A camera's feature registers as DevCore keeps them: the codes the camera
// reported with their capability, minimum and maximum words, and a cache of
// the values of each of the 40 frame configurations. Values travel to the
// camera as 16-bit words through BusL_QueryFrame and BusL_ConfigureFrameEx;
// only values that changed are sent.
//
// Threads: the table has no lock of its own. The camera object that owns it
// makes every call, one at a time.
//
// Results are transport results (BusLResult) where the operation says so,
// else DVC_ statuses translated from them.
#include "buslink/BusLink.h"
#include "camera/FrameConfig.h"

#include <cstdint>
#include <vector>

namespace devcore {

constexpr int kMaxFeatures = 60;
constexpr int kFrameConfigurations = 40;

// The 77 codes in the order every list the table builds follows.
const uint8_t* FeatureOrder(int* count);

class CFeatureTable {
public:
    CFeatureTable() { Init(); }

    // Forgets everything: no codes, no cached configuration, no pending
    // change; the configure variants back to interim 1 and final 0.
    void Init();
    // Reads the codes and their limits from the camera. The first failing
    // transport result, or 0. A camera reporting more than 60 codes keeps
    // its first 60 (traced). When the code query itself fails the table
    // has no codes.
    BusLResult Load(uint32_t lo, uint32_t hi);
    // The camera forgot its configurations: each is read again when next
    // needed.
    void InvalidateConfigs();

    // The configuration `index` (0..39) as a record, read from the camera
    // when not cached. 2 for another index; a translated transport status.
    int32_t DecodeConfig(int32_t index, FrameConfigRecord& record);
    // The configuration `index` as the camera held it when first read after
    // the open (or after it forgot its configurations). Results as above.
    int32_t DecodeOpenedConfig(int32_t index, FrameConfigRecord& record);
    // Prepares the values of `record` that differ from what the camera holds
    // for `index`, each clamped to the camera's limits. 2 for an index
    // outside 0..39; a translated transport status.
    int32_t EncodeConfig(int32_t index, const FrameConfigRecord& record);
    // Sends the prepared values in chunks of 11: all but the last chunk with
    // the interim variant, the last with the final one. Only when every
    // chunk went through does the cache take the values; a failure leaves
    // it as it was, so the next encode sends them again. Translated status.
    int32_t Commit();

    // Clamps `value` of `code` to the camera's limits in place; 1 when it
    // changed, 0 otherwise or for a code the camera did not report.
    int32_t CheckValue(int32_t code, uint32_t& value) const;

    // Entry i = {code, minimum, maximum, capability}; count = min(capacity, n).
    int32_t GetFeatureList(DvcFeatureEntry* entries, int32_t capacity, int32_t& count) const;

    // Support tests before an acquisition: each supported factor clears its
    // bit of the result.
    int32_t CheckBinning(int32_t first, int32_t second, int32_t which) const;
    int32_t CheckSplitBinning(int32_t first, int32_t part, int32_t second) const;
    int32_t CheckSplitBinning(int32_t first, int32_t part1, int32_t part2, int32_t second) const;

    int32_t featureCount() const { return n_; }
    const FrameConfigRecord& capability() const { return capability_; }
    bool twoField() const { return twoField_; }
    int32_t interimVariant() const { return interim_; }
    int32_t finalVariant() const { return final_; }
    // The prepared (code, value) pairs, in order.
    const std::vector<FrameFeatureEntry>& pending() const { return pending_; }

private:
    struct Feature {
        int32_t code;
        uint32_t capability;
        uint32_t minimum;
        uint32_t maximum;
    };

    int IndexOf(int32_t code) const;
    // The reported codes in the order table's order, at most 60, as
    // positions in features_.
    std::vector<int> OrderedPositions() const;
    // Queries `count` codes with `selector`, `chunk` entries per query, and
    // writes the answered values into `values`.
    BusLResult Query(uint32_t selector, const int32_t* codes, uint32_t* values, int count, int chunk) const;
    BusLResult EnsureRead(int32_t index);
    int32_t Decode(int32_t index, bool opened, FrameConfigRecord& record);
    void Decode(const uint32_t* values, FrameConfigRecord& record) const;
    void DecodeCapability();

    uint32_t lo_ = 0, hi_ = 0;
    int32_t n_ = 0;
    Feature features_[kMaxFeatures];
    uint32_t values_[kFrameConfigurations][kMaxFeatures];
    bool valid_[kFrameConfigurations];
    uint32_t opened_[kFrameConfigurations][kMaxFeatures];
    bool openedValid_[kFrameConfigurations];
    uint32_t lastSent_[kMaxFeatures];
    int32_t pendingIndex_ = 0;
    std::vector<FrameFeatureEntry> pending_;
    int32_t interim_ = 1;
    int32_t final_ = 0;
    FrameConfigRecord capability_;
    bool twoField_ = false;
};

// Sensor line timing: the start of the exposure on the line grid of timing
// index 8, and an exposure rounded onto the line grid of its index. -1 for
// an index outside 0..8; RoundToLineGrid gives -2 when `start` is not what
// AlignLineStart makes of it. `out` is 0 on every failure.
int32_t AlignLineStart(uint32_t& out, uint32_t start, uint32_t offset, int32_t index);
int32_t RoundToLineGrid(uint32_t& out, uint32_t exposure, uint32_t start, uint32_t offset, int32_t index);

} // namespace devcore
