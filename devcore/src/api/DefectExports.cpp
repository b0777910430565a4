// The DVC_ exports of defect-pixel search and the image-processing (BV)
// parameters. They work on the global engine's facade and defect list;
// BV parameters of other ids belong to a camera's engine.
#include "api/ApiVersion.h"
#include "api/Guarded.h"
#include "devcore/DvcRecords.h"
#include "manager/CameraManager.h"
#include "services/BVParameterList.h"
#include "services/DefectLists.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

using devcore::CEngineDefectList;
using devcore::CCameraManager;
using devcore::DefectListDescriptor;

using devcore::Guarded;

// Ids whose values live in the global engine: the defect search and
// defect correction blocks.
bool IsGlobalParameter(int32_t id) {
    // Both ranges include their ends, except that 1999 is taken out again, as are 1002 and 1003.
    // So 250 and 501 are global, while 251, 500, 1002 and 1999 are not and need a camera unless
    // the caller passes id 0/0.
    return (id >= 1 && id <= 250) || (id >= 501 && id <= 1999 && id != 1002 && id != 1003 && id != 1999);
}

// Reads a parameter through `defects` into the caller's buffers without
// writing past the capacities they give; the counts come back as the block
// has them.
int32_t ReadParameter(CEngineDefectList defects, int32_t id, int32_t* ints, int32_t* intCount, double* doubles,
                      int32_t* doubleCount) {
    // The first call passes null buffers and serves only to learn the counts; an id it does not
    // accept ends here, before the caller's counts are touched.
    int32_t ni = 0, nd = 0;
    if (defects.GetBVParameter(id, nullptr, ni, nullptr, nd) != DVC_SUCCESS) return DVC_BAD_ARGUMENT;
    // Values are copied only when both buffers are given. With either one null the call is a pure
    // size query, even for a block that holds values of one type only.
    if (ints && doubles) {
        // The extra element keeps data() pointing at real storage when a count is 0, since an
        // empty vector may return null and null is what the size query passes.
        std::vector<int32_t> i(size_t(std::max(ni, 0)) + 1, 0);
        std::vector<double> d(size_t(std::max(nd, 0)) + 1, 0.0);
        if (defects.GetBVParameter(id, i.data(), ni, d.data(), nd) != DVC_SUCCESS) return DVC_BAD_ARGUMENT;
        // The caller's count is read here as the capacity and overwritten below with the block's
        // count. With a capacity of 4 and 10 values in the block, 4 are copied and 10 is reported,
        // so the caller can see that the result was cut. A negative capacity copies nothing.
        std::copy_n(i.begin(), std::min(std::max(*intCount, 0), ni), ints);
        std::copy_n(d.begin(), std::min(std::max(*doubleCount, 0), nd), doubles);
    }
    *intCount = ni;
    *doubleCount = nd;
    return DVC_SUCCESS;
}

// Wraps the camera engine's defect services in the same type the manager returns for the global
// engine, so ReadParameter serves both.
CEngineDefectList CameraDefects(devcore::CCamera& camera) { return CEngineDefectList(camera.engine().DefectServices()); }

} // namespace

DVC_EXPORT int32_t DVC_CALL DVC_GetBVParameter(uint32_t lo, uint32_t hi, int32_t id, int32_t* ints,
                                               int32_t* intCount, double* doubles, int32_t* doubleCount) {
    // Both counts are required even for a size query, because ReadParameter writes them on success
    // and reads them as capacities when copying.
    if (!intCount || !doubleCount) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        CCameraManager& m = CCameraManager::Instance();
        // A global id is answered from the global engine whatever camera id comes with it, so no
        // camera has to be open. Parameter 600 with an arbitrary camera id works; parameter 300
        // with a non-zero id needs that camera open.
        if ((lo == 0 && hi == 0) || IsGlobalParameter(id))
            return ReadParameter(m.GlobalDefects(), id, ints, intCount, doubles, doubleCount);
        devcore::CCamera* camera = m.Camera(lo, hi);
        if (!camera) return DVC_CAMERA_NOT_OPEN;
        return ReadParameter(CameraDefects(*camera), id, ints, intCount, doubles, doubleCount);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_SetBVParameter(uint32_t lo, uint32_t hi, int32_t id, int32_t index, int32_t* ints,
                                               double* doubles) {
    return Guarded([&]() -> int32_t {
        CCameraManager& m = CCameraManager::Instance();
        // The same routing test as in DVC_GetBVParameter, negated; keep the two in step, or a
        // value would be set in one engine and read from another.
        if (!(lo == 0 && hi == 0) && !IsGlobalParameter(id)) {
            // The camera object's per-configuration parameter set is not
            // part of this build: camera-bound, and refused.
            if (!m.Camera(lo, hi)) return DVC_CAMERA_NOT_OPEN;
            return index < 0 || index > 39 ? DVC_BAD_ARGUMENT : DVC_FAILURE;
        }
        CEngineDefectList defects = m.GlobalDefects();
        int32_t ni = 0, nd = 0;
        // The counts from this query decide which of the caller's arrays are needed. An unknown id
        // and a block without any values are both refused.
        if (defects.GetBVParameter(id, nullptr, ni, nullptr, nd) != DVC_SUCCESS || (ni <= 0 && nd <= 0))
            return DVC_BAD_ARGUMENT;
        // An array may be null only when the block has no values of that type. The caller passes
        // no lengths, so the arrays must hold at least ni and nd elements.
        if ((ni > 0 && !ints) || (nd > 0 && !doubles)) return DVC_BAD_ARGUMENT;
        // These two ids get here only with camera id 0/0, since IsGlobalParameter excludes them.
        // They go to the defect list directly, the others through the manager's parameter list.
        if (id == 1002 || id == 1003) return defects.SetBVParameterArray(id, ints, doubles);
        return m.parameters().Set(id, ints, ni, doubles, nd) == devcore::kBVOk ? DVC_SUCCESS : DVC_BAD_ARGUMENT;
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_BlemishSuche(DvcImage* image, DvcBlemishParams* params, void* existing, void* out,
                                             int32_t capacity) {
    if (!image || !params) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        // Gated as a copy, so the caller's image record keeps its fields; params is handed on
        // without a gate.
        DvcImage copy = *image;
        devcore::ApplyVersionGate(copy, devcore::GetApiVersion());
        return CCameraManager::Instance().GlobalDefects().BlemishSuche(
            &copy, *params, static_cast<const DefectListDescriptor*>(existing), static_cast<DefectListDescriptor*>(out),
            capacity);
    });
}

// No pointer or count is checked here; all of them go to BlemishSucheNLP as they are.
DVC_EXPORT int32_t DVC_CALL DVC_BlemishSucheNLP(DvcImage** images, int32_t count, double value, void* existing,
                                                void* out, int32_t capacity) {
    return Guarded([&]() -> int32_t {
        return CCameraManager::Instance().GlobalDefects().BlemishSucheNLP(
            images, count, value, static_cast<const DefectListDescriptor*>(existing),
            static_cast<DefectListDescriptor*>(out), capacity);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_BlemishSucheEx(int32_t kind, DvcImage** images, int32_t count, void* existing,
                                               void* out, int32_t capacity) {
    return Guarded([&]() -> int32_t {
        CCameraManager& m = CCameraManager::Instance();
        CEngineDefectList defects = m.GlobalDefects();
        int32_t ni = 0, nd = 0;
        // Hands the stored parameters of this kind to the defect list before the search. If the
        // list has no such block, the search still runs, without this step.
        if (m.parameters().GetCounts(kind, ni, nd) == devcore::kBVOk) {
            // The arrays are padded with zeros to at least 4 integers and 12 doubles, as
            // SetBVParameterArray gets no lengths. A block of 2 and 5 values is thus passed as 4
            // and 12, while larger blocks keep their size.
            std::vector<int32_t> ints(size_t(std::max(ni, 4)), 0);
            std::vector<double> doubles(size_t(std::max(nd, 12)), 0.0);
            // Get is told the padded sizes, not the block's own counts, so the counts have to be
            // reset after the vectors exist.
            ni = int32_t(ints.size());
            nd = int32_t(doubles.size());
            if (m.parameters().Get(kind, ints.data(), ni, doubles.data(), nd) == devcore::kBVOk)
                defects.SetBVParameterArray(kind, ints.data(), doubles.data());
        }
        return defects.BlemishSucheEx(kind, images, count, static_cast<const DefectListDescriptor*>(existing),
                                      static_cast<DefectListDescriptor*>(out), capacity);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_WriteBlemishTextfile(const char* folder, const char* fileName, void* list) {
    if (!folder || !fileName || !list) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        // When writing, the size comes from the descriptor itself, so the caller must have filled
        // lengthBytes.
        auto* descriptor = static_cast<DefectListDescriptor*>(list);
        return CCameraManager::Instance().GlobalDefects().BlemishTextfile(true, folder, fileName, descriptor,
                                                                          descriptor->lengthBytes);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_ReadBlemishTextfile(const char* folder, const char* fileName, void* list,
                                                    int32_t capacity) {
    if (!folder || !fileName || !list) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        // When reading, the list is the output and its header may not be filled yet, so the size
        // is the caller's capacity. The leading false selects reading.
        return CCameraManager::Instance().GlobalDefects().BlemishTextfile(
            false, folder, fileName, static_cast<DefectListDescriptor*>(list), capacity);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_ScanAssembleStep(DvcScanAssembleParams* params, DvcImage* output) {
    if (!params || !output) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        // Unlike the image exports, this gates the caller's own record, so the caller can see
        // fields changed after the call.
        devcore::ApplyVersionGate(*params, devcore::GetApiVersion());
        return CCameraManager::Instance().scanJobs().Step(*params, *output);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_ScanAssembleEnd(DvcImage* output) {
    return Guarded([&] { return CCameraManager::Instance().scanJobs().End(output); });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetImageInfoScanAssemble(DvcScanAssembleParams* params, DvcImageInfo* info) {
    if (!params || !info) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        // Info is a static function and needs no manager object; the call is there only so that
        // the manager exists first.
        CCameraManager::Instance();
        devcore::ApplyVersionGate(*params, devcore::GetApiVersion());
        return devcore::ScanJobs::Info(*params, *info);
    });
}
