/*
 * Translates result codes between layers through constant tables and one shared linear search.
 * Each public function pairs a table with its own fallback, so any input gives a defined code and
 * nothing can fail. No state is kept, so calls do not affect each other.
 */
#include "transport/StatusMaps.h"

#include "buslink/BusLink.h"
#include "devcore/DvcRecords.h"

namespace devcore {

namespace {

struct Pair {
    int32_t from;
    int32_t to;
};

// N is deduced from the array, so a table can grow without a separate length. If a value were
// listed twice, the first pair would win.
template <int N>
int32_t Lookup(const Pair (&map)[N], int32_t value, int32_t fallback) {
    for (const Pair& p : map)
        if (p.from == value) return p.to;
    return fallback;
}

// Transport results 2, 14, 19, 24, 26, 31 and 32 have no name of their own
// on the transport side any more; the DVC_ codes they give are kept.
const Pair kTransportMap[] = {
    {BUSL_OK, DVC_SUCCESS},
    {BUSL_ERR_FAILED, DVC_FAILURE},
    {2, DVC_TRANSPORT_STATUS_2},
    {10, DVC_TRANSPORT_OUT_OF_MEMORY},
    {9, DVC_TRANSPORT_NOT_AVAILABLE},
    {BUSL_ERR_NOT_HELD, DVC_CAMERA_NOT_OPEN},
    {BUSL_ERR_ALREADY_CONNECTED, DVC_ALREADY_CONNECTED},
    {BUSL_ERR_COMMAND_ANSWER + 1, DVC_CAMERA_STATUS_1},
    {14, DVC_TRANSPORT_STATUS_14},
    {BUSL_ERR_ACQUISITION_RUNNING, DVC_FRAME_TRANSFER_NOT_CLOSED},
    {BUSL_ERR_BAD_PARAMETER, DVC_BAD_ARGUMENT},
    {BUSL_ERR_COMMAND_WRITE, DVC_COMMAND_WRITE_FAILED},
    {BUSL_ERR_TRANSFER_SETUP, DVC_DATA_TRANSFER_FAILED},
    {BUSL_ERR_OPEN_STATUS + 3, DVC_OPEN_FRAME_STATUS_3},
    {BUSL_ERR_OPEN_STATUS + 2, DVC_START_REFUSED},
    {BUSL_ERR_TIMEOUT, DVC_TIMEOUT},
    {BUSL_ERR_TRANSFER_MISMATCH, DVC_DATA_ANSWER_MISMATCH},
    {26, DVC_TRANSPORT_STATUS_26},
};
// Adding or removing a pair means changing this count as well.
static_assert(sizeof kTransportMap / sizeof kTransportMap[0] == 18, "18 transport pairs");

// The listed codes pass unchanged; the table serves to turn everything else into 256.
const Pair kConnectionMap[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr int32_t kConnectionDefault = 256;

const Pair kDefectSearchMap[] = {
    {0, DVC_SUCCESS},
    {1, DVC_DEFECT_SEARCH_FAILED_1},
    {2, DVC_DEFECT_LIST_TOO_SMALL},
    {3, DVC_DEFECT_SEARCH_FAILED_3},
    {4, DVC_DEFECT_SEARCH_FAILED_4},
    {5, DVC_DEFECT_SEARCH_FAILED_5},
    {6, DVC_DEFECT_SEARCH_FAILED_6},
};

} // namespace

// An unlisted result gives the same status as BUSL_ERR_FAILED, so callers cannot tell the two
// apart.
int32_t TransportStatus(int32_t busResult) { return Lookup(kTransportMap, busResult, DVC_FAILURE); }
int32_t ConnectionCode(int32_t code) { return Lookup(kConnectionMap, code, kConnectionDefault); }
// The fallback equals the status for result 1.
int32_t DefectSearchStatus(int32_t result) { return Lookup(kDefectSearchMap, result, DVC_DEFECT_SEARCH_FAILED_1); }

} // namespace devcore
