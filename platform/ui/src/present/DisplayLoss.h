#pragma once

namespace pfui {
namespace detail {

// Calls `onLost` (which must not return) when the connection to the X
// display breaks: `serverGone` when the server takes no new connection
// either, false when only this connection was cut.
void OnX11DisplayLost(void (*onLost)(bool serverGone));

} // namespace detail
} // namespace pfui
