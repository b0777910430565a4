#include "engine/pipeline/DefectStrips.h"

#include "engine/pipeline/Stages.h"

#include <pixcore/Matrizen.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <algorithm>
#include <new>

namespace devcore {

namespace {

constexpr int kFacadeMaxGrey = 0x3FFF;
// The parts of the facade's correction, in the order it runs them.
constexpr int kCore = 0, kLeft = 1, kRight = 2, kTop = 3, kBottom = 4;
// Both pairs of strips apart: left and right, top and bottom.
constexpr int kBothPairsApart = 3;
// Int of the facade's processing block with the default correction id.
constexpr int kDefaultCorrectionInt = 7;

// Reads block `id` into the vectors (sized to the block); false when the
// facade reports no such block.
bool ReadBlock(PavetInterpolationsInterface* facade, int id, std::vector<int>& ints, std::vector<double>& doubles) {
    int nInts = 0, nDoubles = 0;
    facade->GetParameterLen(id, nInts, nDoubles);
    if (nInts <= 0) return false;
    // One spare element each: the facade may look at an empty array's first.
    ints.assign(std::size_t(nInts) + 1, 0);
    doubles.assign(std::size_t(std::max(nDoubles, 0)) + 1, 0.0);
    facade->GetParameter(id, ints.data(), doubles.data());
    return true;
}

} // namespace

DefectStrips::DefectStrips(CWorkerSet& workers) : m_workers(workers) {}

DefectStrips::~DefectStrips() = default;

void DefectStrips::SetThreadCount(int count) { m_parallel = ClampThreadCount(count).count > 1; }

PavetInterpolationsInterface* DefectStrips::Helper(PavetInterpolationsInterface* facade) {
    try {
        if (!m_helper) {
            // A facade that could not be had is not asked for on every frame
            // (making one takes tens of milliseconds): the frames go serial.
            if (m_helperFailed) return nullptr;
            m_helper.reset(CreatePavetInterpolationsInterface(kFacadeMaxGrey));
            m_helperFailed = !m_helper;
            if (!m_helper) return nullptr;
            m_blockInts.clear();
            m_maxGrey = kFacadeMaxGrey;
        }
        // Writing the maximum rebuilds the facade's grey-value tables: it is
        // written only when it changed, and so is the correction block.
        const int maxGrey = FacadeBlockInt(facade, PVI_ID_MAXGRAUWERT, 0);
        if (maxGrey > 0 && maxGrey != m_maxGrey) {
            const double one = 1.0;
            if (SetFacadeBlockInt(m_helper.get(), PVI_ID_MAXGRAUWERT, 0, maxGrey, &one) != 0) return nullptr;
            m_maxGrey = maxGrey;
        }
        if (!ReadBlock(facade, ID_BLEMISH_KORREKTUR_PRM, m_readInts, m_readDoubles)) return nullptr;
        if (m_readInts != m_blockInts || m_readDoubles != m_blockDoubles) {
            m_helper->SetParameter(ID_BLEMISH_KORREKTUR_PRM, m_readInts.data(), m_readDoubles.data());
            m_blockInts = m_readInts;
            m_blockDoubles = m_readDoubles;
        }
    } catch (const std::bad_alloc&) {
        m_helperFailed = !m_helper;
        return nullptr;
    } catch (int) {
        m_helperFailed = !m_helper;
        return nullptr;
    }
    return m_helper.get();
}

int DefectStrips::Run(PavetInterpolationsInterface* facade, int id, CI2Matrix* image, CBlemishPixel2* map) {
    if (facade == nullptr) return PVI_FEHLER_GROESSE;
    const bool apart = image != nullptr && image->data != nullptr &&
                       facade->BlemishStreifenGetrennt(image->rows, image->columns) == kBothPairsApart;
    if (!m_parallel || !apart || Helper(facade) == nullptr || m_workers.EnsureWorkers(2) != 0)
        return facade->BlemishKorrektur(id, image, map);
    // Both facades run the engine facade's default for an id below 0.
    if (id < 0) id = FacadeBlockInt(facade, ID_PROCESSING_PRM, kDefaultCorrectionInt);
    const int core = facade->BlemishKorrekturTeil(kCore, id, image, map);
    m_facade = facade;
    m_id = id;
    m_image = image;
    m_map = map;
    // The workers are there (above): the round cannot fail.
    if (m_workers.RunRound(2, &DefectStrips::Parts, this) != 0) return PVI_FEHLER_SPEICHER;
    for (int r : {core, m_leftResult, m_rightResult, m_topResult, m_bottomResult})
        if (r != PVI_OK) return r;
    return PVI_OK;
}

void DefectStrips::Parts(void* self, int index) {
    auto* s = static_cast<DefectStrips*>(self);
    if (index == 0) {
        // The worker: the right and the bottom strip on the helper facade.
        PavetInterpolationsInterface* helper = s->m_helper.get();
        s->m_rightResult = helper->BlemishKorrekturTeil(kRight, s->m_id, s->m_image, s->m_map);
        s->m_rightDone.Post();
        // The bottom strip reads the corners the left strip writes.
        s->m_leftDone.Wait();
        s->m_bottomResult = helper->BlemishKorrekturTeil(kBottom, s->m_id, s->m_image, s->m_map);
        return;
    }
    // The calling thread: the left and the top strip on the engine's facade;
    // the top strip reads the corners the right strip writes.
    s->m_leftResult = s->m_facade->BlemishKorrekturTeil(kLeft, s->m_id, s->m_image, s->m_map);
    s->m_leftDone.Post();
    s->m_rightDone.Wait();
    s->m_topResult = s->m_facade->BlemishKorrekturTeil(kTop, s->m_id, s->m_image, s->m_map);
}

} // namespace devcore
