#pragma once
// Watches the memory the process gives back: while armed, every block freed
// through the C++ allocator is searched for a secret, in UTF-8, UTF-16 and
// UTF-32. A block that still holds it when it is freed is a copy somebody
// left behind unwiped.
#include <cstddef>
#include <string>

namespace kbtest {

void WatchFreedMemory(const std::u32string& secret);
// Stops watching and answers how many freed blocks held the secret.
size_t StopWatchingFreedMemory();

} // namespace kbtest
