#pragma once
// Results of the raw kernels. They never throw: a temporary table that
// cannot be had is a result like the others, and nothing is written then.
namespace devcore {

enum KernelResult : int {
    kKernelOk = 0,
    kKernelDestinationTooSmall = 1,
    kKernelTableTooShort = 2,
    kKernelNoMemory = 3,
};

} // namespace devcore
