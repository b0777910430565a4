#pragma once
// The scalar types of TWAIN records. Widths are those of the standard;
// handles and memory references are pointer-width, so a block of the global
// memory table (base/GlobalMemory.h) or an address travels whole on 64-bit.
#include <cstdint>

// Entry points keep the platform's standard calling convention, which on
// this platform is the only one.
#define TWAIN_CALL

using TW_INT8 = int8_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_UINT8 = uint8_t;
using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_BOOL = uint16_t;

// A handle of the process's global memory table, or a window handle.
using TW_HANDLE = void*;
// An address handed over as it is.
using TW_MEMREF = void*;

// Fixed 8-bit string fields (UTF-8 here): the size includes the terminating
// zero and one spare byte, as the standard lays them out.
using TW_STR32 = char[34];
using TW_STR64 = char[66];
using TW_STR128 = char[130];
using TW_STR255 = char[256];

constexpr TW_BOOL TW_FALSE = 0;
constexpr TW_BOOL TW_TRUE = 1;
