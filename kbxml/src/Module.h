#pragma once
// What the parts of the XML module share: its lock count, its identity for
// the class library's module state, its own strings and the object behind
// the flat exports.
#include "com/ClassFactory.h"

#include <cstdint>

namespace kbxml {

class CXmlDomTag;

// Every object of the module's classes locks it while it lives, and so
// does every server lock a client takes.
pfcom::ServerModule& KBXmlModule();

// Any object of the module: switching the module state to it makes the
// module's own strings and application object serve the call.
const void* ModuleAnchor();

// The object the flat exports share, alive from the module's load to its
// unload.
CXmlDomTag& GlobalXmlDomTag();

// The source every error record of the module names.
constexpr const char* kSource = "KBXml";

// Strings of the module.
enum : uint32_t {
    kIdsLoadFailed = 1,   // "An error occured when load the '%s' file."
};

} // namespace kbxml
