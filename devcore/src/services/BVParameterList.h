#pragma once
// The camera manager's store of image-processing (BV) parameters: per id an
// int range and a double range in two growing stores. Ranges are fixed once
// an id is known. Not synchronised: the manager serialises its use.
#include <cstdint>
#include <vector>

namespace devcore {

// The facade parameter block that holds a BV parameter id.
int32_t GetBVParameterClass(int32_t id);

enum BVListResult : int32_t {
    kBVOk = 0,
    kBVFull = 2,        // a start would no longer fit the table's 16-bit field
    kBVUnknownId = -1,
};

class CBVParameterList {
public:
    // Range starts are 16-bit: a store holds at most this many entries.
    static constexpr int32_t kMaxStoreEntries = 32767;

    CBVParameterList() = default;

    // Appends an unknown id with ranges of the given counts; a known id
    // keeps its ranges and takes at most their sizes. Given values are
    // copied in. 0, or 2 when a store would pass kMaxStoreEntries or memory
    // is short (the list is then unchanged).
    int32_t Set(int32_t id, const int32_t* ints, int32_t intCount, const double* doubles, int32_t doubleCount);
    // -1 for an unknown id; else 0 with the range sizes and, for each array
    // given, its values.
    int32_t Get(int32_t id, int32_t* ints, int32_t& intCount, double* doubles, int32_t& doubleCount) const;
    int32_t GetCounts(int32_t id, int32_t& intCount, int32_t& doubleCount) const;
    // Room for more values and one more id: int store to the need plus 64,
    // double store to the need plus 128, id table by 10 entries. 0, or 2.
    int32_t Reserve(int32_t moreInts, int32_t moreDoubles);

    int32_t IdCount() const { return int32_t(m_count); }
    int32_t IdCapacity() const { return int32_t(m_ids.size()); }
    int32_t IntCapacity() const { return int32_t(m_ints.size()); }
    int32_t DoubleCapacity() const { return int32_t(m_doubles.size()); }
    int32_t IntsUsed() const { return m_intsUsed; }
    int32_t DoublesUsed() const { return m_doublesUsed; }

private:
    struct Entry {
        int32_t id;
        int16_t intStart;
        int16_t doubleStart;
    };
    int Find(int32_t id) const;
    void Range(int index, int32_t& intStart, int32_t& intSize, int32_t& doubleStart, int32_t& doubleSize) const;

    std::vector<Entry> m_ids;   // size = capacity
    std::size_t m_count = 0;
    std::vector<int32_t> m_ints;
    int32_t m_intsUsed = 0;
    std::vector<double> m_doubles;
    int32_t m_doublesUsed = 0;
};

} // namespace devcore
