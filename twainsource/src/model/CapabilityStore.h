#pragma once
// The hardware layer's capabilities with the mode records hung on their
// items (the records outlive the capabilities: they are declared first),
// the capabilities a reaction retired while it ran and how deep reactions
// are nested, the mode definition document and the folder the definition
// files are looked for in (the module's own).
#include "model/ModeRecord.h"
#include "model/XmlNodeHolder.h"

#include "common/TWAINCap.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CCapabilityStore {
    CModeList m_modes;
    CTWAINCapArray m_caps;
    std::unique_ptr<CTWAINCap> m_pSupportedCaps;
    std::mutex m_retiredLock;
    std::vector<std::unique_ptr<CTWAINCap>> m_retiredCaps;
    std::atomic<int> m_reactionDepth{0};
    CXmlDocument m_xmlDriver;
    std::string m_moduleFolder;
};
