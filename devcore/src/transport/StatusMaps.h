#pragma once
// The three fixed tables that turn a lower layer's results into DVC_
// statuses: transport results, the transport's message-callback codes and
// the defect-search results of the image-processing facade. Each is searched
// in its order; a value it does not list gets the table's default.
#include <cstdint>

namespace devcore {

// BusLResult -> DvcStatus; unlisted values give 1.
int32_t TransportStatus(int32_t busResult);
// Message-callback code -> the code handed to the client; unlisted give 256.
int32_t ConnectionCode(int32_t code);
// Defect-search result -> DvcStatus; unlisted values give 36.
int32_t DefectSearchStatus(int32_t result);

} // namespace devcore
