#include "kernels/KernelGeometry.h"

#include "core/Numerik.h"

namespace devcore {

// Out of line so that the header needs none of PixCore's internal headers:
// the tests that reach the kernels include it without PixCore's root.
uint32_t LinearEntry(double value, uint32_t top) { return pixcore::RoundClamp<uint32_t>(value, 0u, top); }

} // namespace devcore
