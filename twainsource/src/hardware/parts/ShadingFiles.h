#pragma once
// The files of the shading references: blocks of the camera API kept byte
// for byte. A block is a sequence of 32-bit little-endian words: word 0 the
// block's size in bytes, word 1 its tag, ..., and as last word the tag
// again. The data source adds no header; it checks the frame of a block
// before the camera API sees it.
#include <cstdint>
#include <string>
#include <vector>

// "KCLB" and "ETHW" as the words of a block.
constexpr uint32_t kBlackReferenceTag = 0x424C434B;
constexpr uint32_t kWhiteReferenceTag = 0x57485445;
// Size, tag, offset, 4, width, height, bit depth ... and the closing tag: a
// shorter block cannot be one of the camera API's.
constexpr uint32_t kReferenceMinLength = 8 * 4;

enum class ReferenceCheck {
    Valid,
    Missing,      // no such file, or it cannot be opened
    Length,       // the file's length is not the camera API's reference length
    FirstWord,    // word 0 is not that length
    Tag,          // word 1 is not the tag
    LastWord,     // the last word is not the tag
};
// The reason in words, for the log.
const char* ReferenceCheckText(ReferenceCheck check);

// Reads the reference file `path` into `bytes` when it is a block of
// `length` bytes with `tag`; otherwise `bytes` is left empty.
ReferenceCheck ReadReferenceFile(const std::string& path, uint32_t length, uint32_t tag, std::vector<uint8_t>* bytes);
// Checks a block already read.
ReferenceCheck CheckReferenceBlock(const std::vector<uint8_t>& bytes, uint32_t length, uint32_t tag);
// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`; false (and `path` as it was) when that fails.
bool WriteReferenceFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReferenceFileExists(const std::string& path);
// The name without its folder part and without its last extension.
std::string ReferenceBaseName(const std::string& name);

// The shading list's special entries "(None)" and "(Temporary)".
std::string ShadingNoneText();
std::string ShadingTemporaryText();

// The common data folder ending in a separator, made when missing; empty
// when the platform gives none. Until the configuration files bring the data
// source's own data folder this is a stand-in of the same layout
// (CustomTripletsStandIns.cpp).
std::string CommonDataFolder();
