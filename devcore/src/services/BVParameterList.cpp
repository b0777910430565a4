/*
 * Keeps int and double values per parameter id in two shared stores, with a table that records
 * where each id's ranges start. Set appends an unknown id at the end of both stores after Reserve
 * has made room, and overwrites values in place for a known one. Get and GetCounts find the id by
 * linear search and derive its sizes from neighbouring starts. This works only while entries stay
 * in the order they were added and ranges lie without gaps.
 */
#include "services/BVParameterList.h"

#include <algorithm>
#include <new>

namespace devcore {

int32_t GetBVParameterClass(int32_t id) {
    // These ids are their own block and must be tested first: 1002 would otherwise fall into block
    // 501. Elsewhere a block is named by its first id, so 250 gives 1, 251 gives 251 and 7000
    // gives 6001.
    if (id <= 0 || id == 1999 || id == 1002 || id == 1003) return id;
    if (id <= 250) return 1;
    if (id <= 500) return 251;
    if (id <= 1998) return 501;
    if (id <= 4000) return 2000;
    if (id <= 5000) return 4001;
    if (id <= 6000) return 5001;
    return 6001;
}

int CBVParameterList::Find(int32_t id) const {
    for (std::size_t i = 0; i < m_count; ++i)
        if (m_ids[i].id == id) return int(i);
    return -1;
}

// A range ends where the next one starts, or at the used count for the last entry. Starts 0 and 4
// with 10 ints used give sizes 4 and 6. The index must come from a successful Find.
void CBVParameterList::Range(int index, int32_t& intStart, int32_t& intSize, int32_t& doubleStart,
                             int32_t& doubleSize) const {
    const std::size_t i = std::size_t(index);
    intStart = m_ids[i].intStart;
    doubleStart = m_ids[i].doubleStart;
    const bool last = i + 1 == m_count;
    intSize = (last ? m_intsUsed : m_ids[i + 1].intStart) - intStart;
    doubleSize = (last ? m_doublesUsed : m_ids[i + 1].doubleStart) - doubleStart;
}

int32_t CBVParameterList::Reserve(int32_t moreInts, int32_t moreDoubles) {
    moreInts = std::max(moreInts, 0);
    moreDoubles = std::max(moreDoubles, 0);
    // The sum is formed in 64 bits because two large 32-bit counts could overflow.
    const int64_t needInts = int64_t(m_intsUsed) + moreInts;
    const int64_t needDoubles = int64_t(m_doublesUsed) + moreDoubles;
    if (needInts > kMaxStoreEntries || needDoubles > kMaxStoreEntries) return kBVFull;
    try {
        // Sizes are settled first so a failed allocation leaves all three as they were.
        std::vector<int32_t> ints;
        std::vector<double> doubles;
        std::vector<Entry> ids;
        const bool growInts = needInts > int64_t(m_ints.size());
        const bool growDoubles = needDoubles > int64_t(m_doubles.size());
        const bool growIds = m_count == m_ids.size();
        if (growInts) {
            // Spare slots are zero, so an id added with counts but a null array reads back as
            // zeros.
            ints.assign(std::size_t(needInts + 64), 0);
            std::copy(m_ints.begin(), m_ints.end(), ints.begin());
        }
        if (growDoubles) {
            doubles.assign(std::size_t(needDoubles + 128), 0.0);
            std::copy(m_doubles.begin(), m_doubles.end(), doubles.begin());
        }
        if (growIds) {
            ids.assign(m_ids.size() + 10, Entry{0, 0, 0});
            std::copy(m_ids.begin(), m_ids.end(), ids.begin());
        }
        // Swapping vectors does not allocate, so nothing can fail once the first store has been
        // exchanged.
        if (growInts) m_ints.swap(ints);
        if (growDoubles) m_doubles.swap(doubles);
        if (growIds) m_ids.swap(ids);
    } catch (const std::bad_alloc&) {
        return kBVFull;
    }
    return kBVOk;
}

int32_t CBVParameterList::Set(int32_t id, const int32_t* ints, int32_t intCount, const double* doubles,
                              int32_t doubleCount) {
    intCount = std::max(intCount, 0);
    doubleCount = std::max(doubleCount, 0);
    int index = Find(id);
    int32_t intStart, intSize, doubleStart, doubleSize;
    if (index < 0) {
        const int32_t r = Reserve(intCount, doubleCount);
        if (r != kBVOk) return r;
        // The starts are the used counts before they grow. Reserve has limited both to 32767, so
        // the narrowing loses nothing.
        m_ids[m_count] = Entry{id, int16_t(m_intsUsed), int16_t(m_doublesUsed)};
        index = int(m_count++);
        m_intsUsed += intCount;
        m_doublesUsed += doubleCount;
    }
    Range(index, intStart, intSize, doubleStart, doubleSize);
    // A known id of size 4 given 6 values takes the first 4; given 2, it keeps its last two old
    // values.
    intCount = std::min(intCount, intSize);
    doubleCount = std::min(doubleCount, doubleSize);
    if (ints) std::copy(ints, ints + intCount, m_ints.begin() + intStart);
    if (doubles) std::copy(doubles, doubles + doubleCount, m_doubles.begin() + doubleStart);
    return kBVOk;
}

// The counts are pure outputs: the full range is copied whatever they held on entry, so the arrays
// must have room for it. GetCounts tells the sizes beforehand. An unknown id leaves the counts as
// they were.
int32_t CBVParameterList::Get(int32_t id, int32_t* ints, int32_t& intCount, double* doubles,
                              int32_t& doubleCount) const {
    const int index = Find(id);
    if (index < 0) return kBVUnknownId;
    int32_t intStart, doubleStart;
    Range(index, intStart, intCount, doubleStart, doubleCount);
    if (ints) std::copy(m_ints.begin() + intStart, m_ints.begin() + intStart + intCount, ints);
    if (doubles) std::copy(m_doubles.begin() + doubleStart, m_doubles.begin() + doubleStart + doubleCount, doubles);
    return kBVOk;
}

int32_t CBVParameterList::GetCounts(int32_t id, int32_t& intCount, int32_t& doubleCount) const {
    const int index = Find(id);
    if (index < 0) return kBVUnknownId;
    int32_t intStart, doubleStart;
    Range(index, intStart, intCount, doubleStart, doubleCount);
    return kBVOk;
}

} // namespace devcore
