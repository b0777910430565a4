#pragma once

namespace pfui {
namespace detail {

// Calls `onLost` (which must not return) when the connection to the X
// display breaks.
void OnX11DisplayLost(void (*onLost)());

} // namespace detail
} // namespace pfui
