/*
 * Searches images for sensor defects, edits the engine's defect list and converts lists between
 * maps, 16-bit word buffers and text files. A search reads the caller's existing list into one
 * temporary map, lets the facade fill a second, merges the two and writes the result to the output
 * descriptor. Edits work directly on the list held in m_ctx, whose correlation length the searches
 * also use. Search settings live in block 1 of the shared facade, so they must be set before the
 * search and stay in force for later ones. Library failures are turned into status codes.
 */
#include "services/DefectLists.h"

#include "services/BVParameterList.h"
#include "transport/StatusMaps.h"

#include "core/Numerik.h"

#include <pixcore/BlemishPixel.h>
#include <pixcore/Matrizen.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <algorithm>
#include <new>
#include <vector>

namespace devcore {

namespace {

constexpr int kMapCapacity = 10000;
constexpr int kSearchBlock = 1;
constexpr int kMultiExposureKind = 202;

// Runs a call into the image-processing library; a thrown int or a failed
// allocation becomes `failure`.
template <class F>
int32_t Guarded(int32_t failure, F&& f) {
    // Only a thrown int and a failed allocation are handled; other exceptions pass through to the
    // caller.
    try {
        return f();
    } catch (int) {
        return failure;
    } catch (const std::bad_alloc&) {
        return failure;
    }
}

bool SinglePlaneImage(const DvcImage* image) {
    return image && image->format == DVC_FORMAT_SINGLE_PLANE && image->data && image->width >= 1 &&
           image->height >= 1;
}

// The count fields mirror the vectors after every edit through a vector.
void SyncCounts(CBlemishPixel2& m) {
    m.pointCount = m.points->count;
    m.columnDefectCount = m.columnDefects->count;
    m.rowDefectCount = m.rowDefects->count;
    m.clusterCount = m.clusters->count;
    m.doubleColumnCount = m.doubleColumns->count;
}

// An unknown kind counts as empty, which makes DeleteDefect reject every index for it.
int VectorCount(const CBlemishPixel2& m, int kind) {
    switch (kind) {
        case kDefectPoints: return m.points->count;
        case kDefectColumns: return m.columnDefects->count;
        case kDefectRows: return m.rowDefects->count;
        case kDefectClusters: return m.clusters->count;
        case kDefectDoubleColumns: return m.doubleColumns->count;
        default: return 0;
    }
}

int32_t ClusterListWords(const CBlemishPixel2& m) {
    // The sum runs in 64 bits and is capped at the end, so a huge list gives INT32_MAX instead of
    // a wrapped, small need.
    int64_t words = 0;
    for (int i = 0; i < m.clusters->count; ++i) {
        const ClusterDefekt& c = (*m.clusters)[i];
        words += ClusterWords(c.width, c.height);
    }
    return int32_t(std::min<int64_t>(words, INT32_MAX));
}

// Writes the map into the descriptor with capacity / 2 words; the length
// becomes the bytes written or needed. 0, or 17 when it did not fit.
int32_t WriteList(CBlemishPixel2& map, DefectListDescriptor& out, int32_t capacityBytes) {
    // An odd capacity is rounded down: 7 bytes give 3 words. Without a buffer the call only asks
    // for the length.
    const int words = capacityBytes > 0 && out.words ? capacityBytes / 2 : 0;
    const int r = map.WriteToBuffer(words, words > 0 ? out.words : nullptr);
    // A negative answer means that the list did not fit, and its size is the need: -50 gives a
    // length of 100 bytes and the too-small status, so the caller can come back with a larger
    // buffer.
    out.lengthBytes = pixcore::Abs(r) * 2;
    return r < 0 || (r == 0 && words == 0) ? DVC_DEFECT_LIST_TOO_SMALL : DVC_SUCCESS;
}

// Copies the listed runs into `data` as triples in the order given by `get`.
template <class V, class G>
void CopyTriples(const V& v, uint16_t* data, G get) {
    for (int i = 0; i < v.count; ++i) {
        int t[3];
        get(v[i], t);
        for (int k = 0; k < 3; ++k) data[3 * i + k] = uint16_t(t[k]);
    }
}

// Facade block 1, sized to at least 4 ints and 12 doubles.
void ReadSearchBlock(PavetInterpolationsInterface& facade, std::vector<int>& ints, std::vector<double>& doubles) {
    // The minimum sizes cover the highest indices the setters write, ints[3] and doubles[10], even
    // when the facade reports a shorter block. Reading the current values first preserves the
    // entries a setter does not touch.
    int ni = 0, nd = 0;
    facade.GetParameterLen(kSearchBlock, ni, nd);
    ints.assign(std::size_t(std::max(ni, 4)), 0);
    doubles.assign(std::size_t(std::max(nd, 12)), 0.0);
    facade.GetParameter(kSearchBlock, ints.data(), doubles.data());
}

} // namespace

// Reads the block, changes it and writes it back whole. The first int is the room for the result
// in words, not bytes.
int32_t CEngineDefectList::SetDefectSearchParameters(const DvcBlemishParams& p, int32_t capacityWords) {
    if (!m_ctx.facade) return DVC_BAD_ARGUMENT;
    std::vector<int> ints;
    std::vector<double> doubles;
    ReadSearchBlock(*m_ctx.facade, ints, doubles);
    ints[0] = capacityWords;
    ints[1] = p.blockInt1;
    ints[2] = p.blockInt2;
    ints[3] = p.blockInt3;
    doubles[0] = p.blockDouble0;
    doubles[1] = p.blockDouble1;
    doubles[2] = p.blockDouble2;
    doubles[3] = p.blockDouble3;
    doubles[4] = p.blockDouble4;
    doubles[5] = p.blockDouble5;
    // Index 6 is left out on purpose of the sequence: it keeps its current value here and is
    // written by SetDefectSearchDouble.
    doubles[7] = p.blockDouble7;
    doubles[8] = p.blockDouble8;
    doubles[9] = p.blockDouble9;
    doubles[10] = p.blockDouble10;
    m_ctx.facade->SetParameter(kSearchBlock, ints.data(), doubles.data());
    return DVC_SUCCESS;
}

// The counterpart for series searches: it changes the capacity and double 6 and leaves the other
// search settings as they were last set.
int32_t CEngineDefectList::SetDefectSearchDouble(int32_t capacityWords, double value) {
    if (!m_ctx.facade) return DVC_BAD_ARGUMENT;
    std::vector<int> ints;
    std::vector<double> doubles;
    ReadSearchBlock(*m_ctx.facade, ints, doubles);
    ints[0] = capacityWords;
    doubles[6] = value;
    m_ctx.facade->SetParameter(kSearchBlock, ints.data(), doubles.data());
    return DVC_SUCCESS;
}

int32_t CEngineDefectList::BlemishSuche(const DvcImage* image, DvcBlemishParams params,
                                        const DefectListDescriptor* existing, DefectListDescriptor* out,
                                        int32_t capacityBytes) {
    // The settings must reach the facade first, as the search call itself carries only a kind and
    // the maps. A capacity of 2000 bytes is passed on as 1000 words.
    if (SetDefectSearchParameters(params, capacityBytes / 2) != DVC_SUCCESS) return DVC_BAD_ARGUMENT;
    return SearchDefects(params.searchSelector != 0 ? 11 : 5, image, existing, out, capacityBytes);
}

int32_t CEngineDefectList::BlemishSucheNLP(const DvcImage* const* images, int32_t count, double value,
                                           const DefectListDescriptor* existing, DefectListDescriptor* out,
                                           int32_t capacityBytes) {
    if (SetDefectSearchDouble(capacityBytes / 2, value) != DVC_SUCCESS) return DVC_BAD_ARGUMENT;
    return SearchDefectsMultiExposure(kMultiExposureKind, images, count, existing, out, capacityBytes);
}

// Kinds 1 to 201 search the first image alone, however many are given; 202 to 250 need the whole
// series. No settings are written here, so the search runs with what the facade's block already
// holds.
int32_t CEngineDefectList::BlemishSucheEx(int32_t kind, const DvcImage* const* images, int32_t count,
                                          const DefectListDescriptor* existing, DefectListDescriptor* out,
                                          int32_t capacityBytes) {
    if (kind < 1 || kind > 250 || !images || count < 1) return DVC_BAD_ARGUMENT;
    if (kind > 201) return SearchDefectsMultiExposure(kind, images, count, existing, out, capacityBytes);
    return SearchDefects(kind, images[0], existing, out, capacityBytes);
}

// No descriptor or a length of 0 is a valid "nothing to merge" and leaves the map as it is. A
// positive length without words, or words that cannot be read, gives the empty-list status. A
// readable list for another sensor size is a bad argument.
int32_t CEngineDefectList::ReadExisting(const DefectListDescriptor* existing, int32_t rows, int32_t columns,
                                        CBlemishPixel2& map) {
    if (!existing || existing->lengthBytes <= 0) return DVC_SUCCESS;
    if (!existing->words) return DVC_DEFECT_LIST_EMPTY;
    const int32_t r = Guarded(-1, [&] { return map.ReadFromBuffer(existing->lengthBytes / 2, existing->words); });
    if (r != 0) return DVC_DEFECT_LIST_EMPTY;
    if (map.rows != rows || map.columns != columns) return DVC_BAD_ARGUMENT;
    return DVC_SUCCESS;
}

int32_t CEngineDefectList::MergeAndWrite(CBlemishPixel2& result, CBlemishPixel2* existing,
                                         DefectListDescriptor* out, int32_t capacityBytes) {
    // A null pointer means that there is no old list, and the search result is written alone. The
    // merge goes into the result, so the old map only supplies defects.
    if (existing) {
        const int32_t merged = Guarded(-1, [&] { return result.AddCBlemishPixel2(existing); });
        if (merged < 0) return DVC_BAD_ARGUMENT;
    }
    return Guarded(DVC_BAD_ARGUMENT, [&] { return WriteList(result, *out, capacityBytes); });
}

int32_t CEngineDefectList::SearchDefects(int32_t kind, const DvcImage* image, const DefectListDescriptor* existing,
                                         DefectListDescriptor* out, int32_t capacityBytes) {
    if (!SinglePlaneImage(image) || !out || !m_ctx.facade || !m_ctx.list) return DVC_BAD_ARGUMENT;
    return Guarded(DVC_BAD_ARGUMENT, [&]() -> int32_t {
        CBlemishPixel2 old(kMapCapacity);
        const bool haveOld = existing && existing->lengthBytes > 0;
        // The old list is read before the search starts, so an unreadable or mismatched one ends
        // the call without the cost of a search.
        const int32_t read = ReadExisting(existing, image->height, image->width, old);
        if (read != DVC_SUCCESS) return read;
        CBlemishPixel2 result(kMapCapacity);
        // The fresh map takes over the engine list's correlation length, so results are built with
        // the same value as the engine's own list.
        result.correlationLength = m_ctx.list->correlationLength;
        CI2Matrix view;
        // Rows come before columns in the matrix, so the height is passed first.
        view.Init(image->height, image->width, static_cast<uint16_t*>(image->data));
        const int32_t status = DefectSearchStatus(m_ctx.facade->BlemishSuchen(kind, &view, &result));
        if (status != DVC_SUCCESS) return status;
        return MergeAndWrite(result, haveOld ? &old : nullptr, out, capacityBytes);
    });
}

int32_t CEngineDefectList::SearchDefectsMultiExposure(int32_t kind, const DvcImage* const* images, int32_t count,
                                                      const DefectListDescriptor* existing,
                                                      DefectListDescriptor* out, int32_t capacityBytes) {
    // A series needs at least three images, all of one size and bit depth.
    if (!images || count <= 2 || !out || !m_ctx.facade || !m_ctx.list) return DVC_BAD_ARGUMENT;
    for (int32_t i = 0; i < count; ++i) {
        const DvcImage* im = images[i];
        if (!SinglePlaneImage(im) || im->width != images[0]->width || im->height != images[0]->height ||
            im->bitDepth != images[0]->bitDepth)
            return DVC_BAD_ARGUMENT;
        // Exposure times must differ pairwise. Each image is compared with the earlier ones, which
        // have already passed the null check, so 10, 20, 10 is refused at the third image.
        for (int32_t j = 0; j < i; ++j)
            if (images[j]->exposureTicks == im->exposureTicks) return DVC_BAD_ARGUMENT;
    }
    return Guarded(DVC_BAD_ARGUMENT, [&]() -> int32_t {
        CBlemishPixel2 old(kMapCapacity);
        const bool haveOld = existing && existing->lengthBytes > 0;
        const int32_t read = ReadExisting(existing, images[0]->height, images[0]->width, old);
        if (read != DVC_SUCCESS) return read;
        // The views get their final number at once: the pointers taken in the loop would dangle if
        // the vector grew later. Views and exposures match by index.
        std::vector<CI2Matrix> views(static_cast<std::size_t>(count));
        std::vector<CI2Matrix*> pointers(static_cast<std::size_t>(count));
        std::vector<int> exposures(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            views[std::size_t(i)].Init(images[i]->height, images[i]->width, static_cast<uint16_t*>(images[i]->data));
            pointers[std::size_t(i)] = &views[std::size_t(i)];
            exposures[std::size_t(i)] = images[i]->exposureTicks;
        }
        CBlemishPixel2 result(kMapCapacity);
        result.correlationLength = m_ctx.list->correlationLength;
        int r = m_ctx.facade->BlemishNLPSuchen(kind, count, pointers.data(), exposures.data(), &result);
        // The facade answers 0 for a search that ran; 1 is taken as success too.
        if (r == 1) r = 0;
        const int32_t status = DefectSearchStatus(r);
        if (status != DVC_SUCCESS) return status;
        return MergeAndWrite(result, haveOld ? &old : nullptr, out, capacityBytes);
    });
}

// Builds a map holding just this defect and merges it into the list, so the new defect goes
// through the same merge as search results. An unknown kind or missing data changes nothing and
// still counts as success.
int32_t CEngineDefectList::AddDefect(int32_t kind, CBlemishPixel2& list, const uint16_t* d) {
    if (kind < 0 || kind >= kDefectKindCount || !d) return DVC_SUCCESS;
    return Guarded(DVC_BAD_ARGUMENT, [&]() -> int32_t {
        CBlemishPixel2 one(kMapCapacity);
        one.rows = list.rows;
        one.columns = list.columns;
        switch (kind) {
            // The words hold the column first, as operation 5 of EditBlemishList writes them, but
            // the library takes the row first: {7, 3} is column 7, row 3 and is passed as (3, 7).
            case kDefectPoints: one.points->AddPunktDefekt(d[1], d[0]); break;
            case kDefectColumns: one.columnDefects->AddSpaltenDefekt(d[0], d[1], d[2]); break;
            // The words are first column, last column, row: {10, 20, 5} is passed as row 5,
            // columns 10 to 20.
            case kDefectRows: one.rowDefects->AddZeilenDefekt(d[2], d[0], d[1]); break;
            case kDefectDoubleColumns: one.doubleColumns->AddSpaltenDefekt(d[0], d[1], d[2]); break;
            case kDefectClusters: {
                // The mask is read with the cluster's own width as row length,
                // the layout in which clusters are copied out.
                const int width = d[2], height = d[3];
                one.clusters->AddClusterDefekt(d[1], d[0], height, width, reinterpret_cast<const uint8_t*>(d + 4),
                                               width);
                break;
            }
            default: break;
        }
        // Adding through a vector does not update the map's own count fields, so they are brought
        // into line before the map is merged.
        SyncCounts(one);
        const int32_t merged = list.AddCBlemishPixel2(&one);
        return merged < 0 ? DVC_BAD_ARGUMENT : DVC_SUCCESS;
    });
}

void CEngineDefectList::DeleteDefect(int32_t kind, CBlemishPixel2& list, int32_t index) {
    // The limit is the count of the chosen kind, so an index past the end or an unknown kind
    // leaves the list unchanged.
    if (index < 0 || index >= VectorCount(list, kind)) return;
    switch (kind) {
        case kDefectPoints: list.points->DelPunktDefekt(index); break;
        case kDefectColumns: list.columnDefects->DelSpaltenDefekt(index); break;
        case kDefectRows: list.rowDefects->DelZeilenDefekt(index); break;
        case kDefectClusters: list.clusters->DelClusterDefekt(index); break;
        case kDefectDoubleColumns: list.doubleColumns->DelSpaltenDefekt(index); break;
        default: return;
    }
    SyncCounts(list);
}

void CEngineDefectList::DeleteDefectKinds(CBlemishPixel2& list, int32_t mask) {
    for (int kind = 0; kind < kDefectKindCount; ++kind) {
        if (!(mask & (1 << kind))) continue;
        // Runs from the last index down, so each index is still valid as the count shrinks.
        // Counting up against the starting count would run past the end halfway through.
        for (int i = VectorCount(list, kind) - 1; i >= 0; --i) DeleteDefect(kind, list, i);
    }
}

void CEngineDefectList::DeleteDefectIndices(int32_t kind, CBlemishPixel2& list, const int32_t* indices,
                                            int32_t count) {
    if (count <= 0 || !indices) return;
    std::vector<int32_t> sorted(indices, indices + count);
    // Highest first, so moving the last defect into a gap never moves one
    // still to be deleted; an index given twice is deleted once.
    std::sort(sorted.begin(), sorted.end(), [](int32_t x, int32_t y) { return x > y; });
    // Sorting has put equal indices side by side, which std::unique needs: {2, 5, 2} becomes {5, 5
    // without its repeat}, that is 5 and then 2. Indices out of range are left to DeleteDefect,
    // which ignores them.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int32_t index : sorted) DeleteDefect(kind, list, index);
}

void CEngineDefectList::UpdateDefectListSize(CBlemishPixel2& list, int32_t columns, int32_t rows) {
    const bool holdsDefects = list.points->count + list.columnDefects->count + list.rowDefects->count +
                                  list.clusters->count + list.doubleColumns->count >
                              0;
    // A list with defects may only grow, so that no stored position ends up outside it: 1000
    // columns stay 1000 when 800 are asked for. An empty list takes the new size as given.
    if (holdsDefects) {
        list.columns = std::max(list.columns, columns);
        list.rows = std::max(list.rows, rows);
    } else {
        list.columns = columns;
        list.rows = rows;
    }
}

// One entry point for all list operations. The record's a and b are both inputs and outputs, with
// a meaning that depends on the operation, and data points to words, a descriptor or an int. Only
// operations 14 and 19 can change the returned status. Without an engine list the record stays as
// it was and the call succeeds.
int32_t CEngineDefectList::EditBlemishList(DefectListEditRecord& rec) {
    if (!m_ctx.list) return DVC_SUCCESS;
    CBlemishPixel2& list = *m_ctx.list;
    int32_t a = rec.a, b = rec.b;
    void* data = rec.data;
    int32_t result = DVC_SUCCESS;
    auto words = static_cast<uint16_t*>(data);
    switch (rec.operation) {
        case 0: Guarded(0, [&] { return list.Reset(); }); break;
        case 1: {
            auto* d = static_cast<DefectListDescriptor*>(data);
            // Loads the given words into the list; a missing or empty descriptor clears the list
            // instead.
            if (d && d->lengthBytes > 0 && d->words)
                Guarded(0, [&] { return list.ReadFromBuffer(d->lengthBytes / 2, d->words); });
            else
                Guarded(0, [&] { return list.Reset(); });
            break;
        }
        case 2: {
            auto* d = static_cast<DefectListDescriptor*>(data);
            // Here a is the buffer size in words. Below 1 it asks only for the length, and then
            // the descriptor needs no words.
            if (d && (a < 1 || d->words)) {
                const int n = a < 1 ? 0 : a;
                const int r = Guarded(0, [&] { return list.WriteToBuffer(n, n > 0 ? d->words : nullptr); });
                d->lengthBytes = pixcore::Abs(r) * 2;
            }
            break;
        }
        case 3: {
            // Gives the length of the whole list in words, where operation 2 gives bytes, and in b
            // the number of defects of all kinds.
            const int r = Guarded(0, [&] { return list.WriteToBuffer(0, nullptr); });
            a = pixcore::Abs(r);
            b = list.points->count + list.columnDefects->count + list.rowDefects->count + list.clusters->count +
                list.doubleColumns->count;
            break;
        }
        case 4:
            a = 2 * list.points->count;
            b = list.points->count;
            break;
        case 5: {
            const int n = list.points->count;
            // On entry a is the room in words, and the points are copied completely or not at all.
            // On return a is the need. Three points with a = 5 copy nothing, leave b as it was and
            // return a = 6.
            if (a >= 2 * n && words) {
                for (int i = 0; i < n; ++i) {
                    words[2 * i] = uint16_t((*list.points)[i].column);
                    words[2 * i + 1] = uint16_t((*list.points)[i].row);
                }
                b = n;
            }
            a = 2 * n;
            break;
        }
        case 6: case 8: case 10: {
            const int kind = rec.operation == 6 ? kDefectColumns : rec.operation == 8 ? kDefectRows
                                                                                       : kDefectDoubleColumns;
            b = VectorCount(list, kind);
            // Each of these defects takes three words, so this tells the caller how much room the
            // following operation needs.
            a = 3 * b;
            break;
        }
        case 7: case 9: case 11: {
            const int kind = rec.operation == 7 ? kDefectColumns : rec.operation == 9 ? kDefectRows
                                                                                       : kDefectDoubleColumns;
            const int n = VectorCount(list, kind);
            // Same all-or-nothing rule as for points: b is set only when the triples were copied.
            if (a >= 3 * n && words) {
                if (kind == kDefectColumns)
                    CopyTriples(*list.columnDefects, words, [](const SpaltenDefekt& s, int t[3]) {
                        // The word order matches what AddDefect expects for the same kind, so a
                        // triple read here can be handed back unchanged.
                        t[0] = s.column, t[1] = s.firstRow, t[2] = s.lastRow;
                    });
                else if (kind == kDefectRows)
                    CopyTriples(*list.rowDefects, words, [](const ZeilenDefekt& s, int t[3]) {
                        t[0] = s.firstColumn, t[1] = s.lastColumn, t[2] = s.row;
                    });
                else
                    CopyTriples(*list.doubleColumns, words, [](const DoppelSpaltenDefekt& s, int t[3]) {
                        t[0] = s.column, t[1] = s.firstRow, t[2] = s.lastRow;
                    });
                b = n;
            }
            a = 3 * n;
            break;
        }
        case 12: case 13: {
            const int32_t need = ClusterListWords(list);
            // Operation 12 only reports the need; 13 also copies, if the room suffices for every
            // cluster.
            if (rec.operation == 13 && a >= need && words) {
                uint16_t* w = words;
                for (int i = 0; i < list.clusters->count; ++i) {
                    const ClusterDefekt& c = (*list.clusters)[i];
                    const int area = c.Area();
                    w[0] = uint16_t(c.column);
                    w[1] = uint16_t(c.row);
                    w[2] = uint16_t(c.width);
                    w[3] = uint16_t(c.height);
                    auto* bytes = reinterpret_cast<uint8_t*>(w + 4);
                    // The mask takes one byte per pixel, row after row with the cluster's width. A
                    // cluster without a mask is written as a fully set rectangle.
                    for (int k = 0; k < area; ++k) bytes[k] = c.mask ? c.mask[k] : 1;
                    // An odd mask leaves half a word over, which is cleared so no old buffer
                    // content remains: 3 by 3 pixels fill 9 bytes, and the tenth becomes 0.
                    if (area & 1) bytes[area] = 0;
                    w += ClusterWords(c.width, c.height);
                }
            }
            // Unlike the other copying operations, b is set here even when nothing was copied;
            // comparing the passed room with the returned a tells the two cases apart.
            b = list.clusters->count;
            a = need;
            break;
        }
        // In operations 14 and 15 a is the defect kind; for deletion b is the index within that
        // kind.
        case 14: result = AddDefect(a, list, words); break;
        case 15: DeleteDefect(a, list, b); break;
        case 16: DeleteDefectKinds(list, a); break;
        case 17: {
            auto* lists = static_cast<const DefectIndexLists*>(data);
            // Each kind has its own index list, and deleting in one vector does not shift the
            // indices of another.
            if (lists)
                for (int kind = 0; kind < kDefectKindCount; ++kind)
                    DeleteDefectIndices(kind, list, lists->indices[kind], lists->counts[kind]);
            break;
        }
        case 18: UpdateDefectListSize(list, a, b); break;
        case 19: {
            auto* length = static_cast<const int32_t*>(data);
            if (length && *length > 0 && *length != list.correlationLength) {
                const int previous = list.correlationLength;
                // The new length has to be in place before the merge that applies it. If the merge
                // fails or throws, the old length is put back and the caller gets an error.
                list.correlationLength = *length;
                // Merging the list with itself rebuilds it with the new length.
                if (Guarded(-1, [&] { return list.AddCBlemishPixel2(&list); }) < 0) {
                    list.correlationLength = previous;
                    result = DVC_BAD_ARGUMENT;
                }
            }
            break;
        }
        case 20:
            if (data) *static_cast<int32_t*>(data) = list.correlationLength;
            break;
        case 21:
            a = list.columns;
            b = list.rows;
            break;
        default: break;
    }
    // Written back for every operation; one that did not assign a or b returns the values it was
    // given.
    rec.a = a;
    rec.b = b;
    return result;
}

// Passes a list between a word buffer and a text file by way of a temporary map; the engine's own
// list is not involved.
int32_t CEngineDefectList::BlemishTextfile(bool write, const std::string& folder, const std::string& fileName,
                                           DefectListDescriptor* list, int32_t capacityBytes) {
    if (!list) return DVC_BAD_ARGUMENT;
    return Guarded(DVC_DEFECT_FILE_FAILED, [&]() -> int32_t {
        CBlemishPixel2 map(kMapCapacity);
        if (write) {
            if (!list->words || list->lengthBytes <= 0) return DVC_DEFECT_LIST_EMPTY;
            if (map.ReadFromBuffer(list->lengthBytes / 2, list->words) != 0) return DVC_BAD_ARGUMENT;
            // The map takes the file name first, then the folder.
            return map.Save(fileName, folder) != 0 ? DVC_DEFECT_FILE_FAILED : DVC_SUCCESS;
        }
        if (map.Load(fileName, folder) != 0) {
            // A failed load must not leave a length that suggests the buffer holds a list.
            list->lengthBytes = 0;
            return DVC_DEFECT_FILE_FAILED;
        }
        // A buffer that is too small gives the needed length here too, so the load can be repeated
        // with more room.
        return WriteList(map, *list, capacityBytes);
    });
}

// Works on the whole block that contains the id, so id 30 reads all of block 1. With both arrays
// given it fills them and leaves the counts alone; with either one missing it returns only the
// counts. Callers therefore ask for the sizes first and then for the values.
int32_t CEngineDefectList::GetBVParameter(int32_t id, int32_t* ints, int32_t& intCount, double* doubles,
                                          int32_t& doubleCount) {
    if (!m_ctx.facade) return DVC_BAD_ARGUMENT;
    const int32_t block = GetBVParameterClass(id);
    if (ints && doubles) {
        m_ctx.facade->GetParameter(block, ints, doubles);
    } else {
        int ni = 0, nd = 0;
        m_ctx.facade->GetParameterLen(block, ni, nd);
        intCount = ni;
        doubleCount = nd;
    }
    return DVC_SUCCESS;
}

int32_t CEngineDefectList::SetBVParameterArray(int32_t id, int32_t* ints, double* doubles) {
    if (!m_ctx.facade) return DVC_BAD_ARGUMENT;
    // The block is written as a whole and no lengths are passed, so the arrays must be laid out
    // for the full block: id 1500 writes block 501.
    m_ctx.facade->SetParameter(GetBVParameterClass(id), ints, doubles);
    return DVC_SUCCESS;
}

} // namespace devcore
