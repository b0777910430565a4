#pragma once
// The folder of DevCore's test files (diagnostic dumps of the shading
// kernel, and the raw frames of the synthetic camera). Unset by default:
// nothing reads or writes test files until a test sets it.
#include <string>

namespace devcore {

// The folder, or "" while unset. Safe from any thread.
std::string GetTestFileFolder();

namespace testhook {
// Sets the folder ("" unsets it).
void SetTestFileFolder(const std::string& folder);
} // namespace testhook

} // namespace devcore
