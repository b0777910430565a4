#pragma once
// The processing engine's defect services: defect searches through the
// processing facade, the edit operations on the engine's defect list, the
// defect text files, and the facade's image-processing (BV) parameters.
//
// The engine owns the facade and its defect list and lends them through a
// DefectEngineContext; these services keep neither. They run on the thread
// that owns the engine (the camera's frame worker or the manager's global
// engine under the manager's serialisation) and take no locks.
//
// Nothing thrown by the image-processing library leaves here: a merge that
// throws answers 2 and leaves the engine's list as it was.
#include "devcore/DvcRecords.h"
#include "steps/StepCodes.h"

#include <cstdint>
#include <string>

class CBlemishPixel2;
class PavetInterpolationsInterface;

namespace devcore {

struct DefectEngineContext {
    PavetInterpolationsInterface* facade = nullptr;
    CBlemishPixel2* list = nullptr;   // the engine's list (capacity 10000)
};

// Defect kinds of the edit operations; the mask bit of kind k is 1 << k.
enum DefectKind : int32_t {
    kDefectPoints = 0,
    kDefectColumns = 1,
    kDefectRows = 2,
    kDefectClusters = 3,
    kDefectDoubleColumns = 4,
    kDefectKindCount = 5,
};

// The data of the control API's defect-list edit: operation, two values that
// carry sizes both ways, and the operation's data.
#pragma pack(push, 1)
struct DefectListEditRecord {
    int16_t operation;   // 0..21
    int32_t a;
    int32_t b;
    void* data;
};
#pragma pack(pop)
static_assert(offsetof(DefectListEditRecord, a) == 2 && offsetof(DefectListEditRecord, b) == 6 &&
                  offsetof(DefectListEditRecord, data) == 10 && sizeof(DefectListEditRecord) == 10 + sizeof(void*),
              "DefectListEditRecord: packed, pointer-width data");

// Data of edit operation 17: per kind a count and its indices.
struct DefectIndexLists {
    int32_t counts[kDefectKindCount];     // points, columns, rows, clusters, double columns
    const int32_t* indices[kDefectKindCount];
};

// Words a cluster of w x h takes in a copied-out list.
inline int32_t ClusterWords(int32_t width, int32_t height) { return (width * height + 9) / 2; }

class CEngineDefectList {
public:
    explicit CEngineDefectList(const DefectEngineContext& context) : m_ctx(context) {}

    // ---- searches: 0, 2, 17 (out length = bytes needed), 36..40, 41 ----
    int32_t BlemishSuche(const DvcImage* image, DvcBlemishParams params, const DefectListDescriptor* existing,
                         DefectListDescriptor* out, int32_t capacityBytes);
    int32_t BlemishSucheNLP(const DvcImage* const* images, int32_t count, double value,
                            const DefectListDescriptor* existing, DefectListDescriptor* out, int32_t capacityBytes);
    int32_t BlemishSucheEx(int32_t kind, const DvcImage* const* images, int32_t count,
                           const DefectListDescriptor* existing, DefectListDescriptor* out, int32_t capacityBytes);
    int32_t SearchDefects(int32_t kind, const DvcImage* image, const DefectListDescriptor* existing,
                          DefectListDescriptor* out, int32_t capacityBytes);
    int32_t SearchDefectsMultiExposure(int32_t kind, const DvcImage* const* images, int32_t count,
                                       const DefectListDescriptor* existing, DefectListDescriptor* out,
                                       int32_t capacityBytes);
    // Facade block 1 from the search record; 0, or 2 without a facade.
    int32_t SetDefectSearchParameters(const DvcBlemishParams& params, int32_t capacityWords);
    int32_t SetDefectSearchDouble(int32_t capacityWords, double value);

    // ---- the engine's list ----
    // 0 for every operation, 2 when a merge (operations 14, 19) could not
    // run; sizes come back through the record's a and b.
    int32_t EditBlemishList(DefectListEditRecord& record);
    // Kind outside 0..4 adds nothing. 0, or 2 when the merge failed.
    int32_t AddDefect(int32_t kind, CBlemishPixel2& list, const uint16_t* data);
    void DeleteDefect(int32_t kind, CBlemishPixel2& list, int32_t index);
    void DeleteDefectKinds(CBlemishPixel2& list, int32_t mask);
    void DeleteDefectIndices(int32_t kind, CBlemishPixel2& list, const int32_t* indices, int32_t count);
    void UpdateDefectListSize(CBlemishPixel2& list, int32_t columns, int32_t rows);

    // ---- text files: 0, 2, 17, 18, 41 ----
    int32_t BlemishTextfile(bool write, const std::string& folder, const std::string& fileName,
                            DefectListDescriptor* list, int32_t capacityBytes);

    // ---- BV parameters of the facade: 0, or 2 without a facade ----
    int32_t GetBVParameter(int32_t id, int32_t* ints, int32_t& intCount, double* doubles, int32_t& doubleCount);
    int32_t SetBVParameterArray(int32_t id, int32_t* ints, double* doubles);

private:
    int32_t ReadExisting(const DefectListDescriptor* existing, int32_t rows, int32_t columns,
                         CBlemishPixel2& map);
    int32_t MergeAndWrite(CBlemishPixel2& result, CBlemishPixel2* existing, DefectListDescriptor* out,
                          int32_t capacityBytes);

    DefectEngineContext m_ctx;
};

} // namespace devcore
