#pragma once
// Reading the data source's definition files through the XML module's
// document object ("KBXml.XmlX", created by ProgID and driven by dispatch
// id), and the reading context that holds every node handle a reading run
// obtained until they are released together.
//
// The XML module shows its own errors (a file that does not parse, a call
// on a node that is no element) and then answers empty results; nothing
// here reports them again.
//
// Thread rules: a document driver and a reading context belong to the
// thread that reads; neither is locked.
#include "com/Dispatch.h"

#include <cstdint>
#include <string>
#include <vector>

// The automation driver of one "KBXml.XmlX" document object.
class CXmlDocument {
public:
    CXmlDocument() = default;
    ~CXmlDocument() { Release(); }
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // A new document object in place of the held one; false (and none held)
    // when the XML module is not registered or cannot make one.
    bool Create();
    void Release();
    bool IsCreated() const { return m_Object != nullptr; }

    // The document's own results (short) are not needed: a failed load
    // shows up as a missing root.
    void Initialize();
    void Load(const std::string& path);

    // Node handles: each is a new reference (null for none) that the caller
    // releases; a reading context does.
    pfcom::IDispatch* GetRoot();
    pfcom::IDispatch* GetFirstTagChild(pfcom::IDispatch* node);
    pfcom::IDispatch* GetNextTagSibling(pfcom::IDispatch* node);
    // The node's typed value as C-locale text; "" when it has none.
    std::string GetTagValue(pfcom::IDispatch* node);
    std::string GetTagName(pfcom::IDispatch* node);

private:
    pfcom::IDispatch* NodeCall(pfcom::DISPID id, pfcom::IDispatch* node);

    pfcom::IDispatch* m_Object = nullptr;   // one reference, or none
};

// What reading one kind of a mode element answers besides its name. The
// flags start as: enabled, live, default live, default capture off;
// neutral, neutral live on.
struct ModeEntryFlags {
    bool enabled = false;
    bool live = false;
    bool neutral = true;
    bool neutralLive = true;
    bool defaultLive = false;
    bool defaultCapture = false;
};

// The reading context of one reading run.
class CXmlNodeHolder {
public:
    // `languageName` names the language elements of a mode element
    // ("English", "German", ...).
    explicit CXmlNodeHolder(const std::string& languageName) : m_LanguageName(languageName) {}
    ~CXmlNodeHolder() { ReleaseAll(); }
    CXmlNodeHolder(const CXmlNodeHolder&) = delete;
    CXmlNodeHolder& operator=(const CXmlNodeHolder&) = delete;

    // Takes over one reference; null is ignored.
    void Add(pfcom::IDispatch* node);
    void ReleaseAll();
    std::size_t HeldCount() const { return m_Nodes.size(); }

    const std::string& GetLanguageName() const { return m_LanguageName; }
    // Set by reading the kind "Default_Full_Frame" of a mode that has it
    // True; cleared at the start of every ReadModeEntry.
    bool GetFullFrame() const { return m_FullFrame; }

    // Reads the mode element whose first child holds `modeId` in decimal
    // (compared without case) for `kind`: one of "Captured", "Live",
    // "Neutral", "NeuLive", "Default_Capture", "Default_Live",
    // "Default_Full_Frame". The element's children count by position: the
    // id, two elements not used, the flag group, then one element per
    // language. On a match `*position` becomes the element's position below
    // the root (else it is left), the flag the kind names is taken from the
    // group, and the name for the kind comes from the element's language
    // element, else its "English" element; the answer is `fallback` when
    // neither is there or no element matches.
    std::string ReadModeEntry(CXmlDocument& document, int32_t* position, const std::string& fallback,
                              int32_t modeId, const std::string& kind, ModeEntryFlags* flags);

    // The value of the first child of the root whose tag name is `tagName`
    // (compared without case); "" when there is none.
    std::string ReadTopLevelValue(CXmlDocument& document, const std::string& tagName);

private:
    pfcom::IDispatch* Held(pfcom::IDispatch* node) {
        Add(node);
        return node;
    }
    pfcom::IDispatch* First(CXmlDocument& document, pfcom::IDispatch* node) {
        return node ? Held(document.GetFirstTagChild(node)) : nullptr;
    }
    pfcom::IDispatch* Next(CXmlDocument& document, pfcom::IDispatch* node) {
        return node ? Held(document.GetNextTagSibling(node)) : nullptr;
    }
    void ReadFlag(CXmlDocument& document, pfcom::IDispatch* group, const std::string& kind, ModeEntryFlags* flags);
    std::string NameFrom(CXmlDocument& document, pfcom::IDispatch* languageElement, const std::string& kind);

    bool m_FullFrame = false;
    std::string m_LanguageName;
    std::vector<pfcom::IDispatch*> m_Nodes;   // one reference each
};

// Equal as ASCII text without case, as the definition files' names and
// flag texts compare.
bool EqualNoCase(const std::string& a, const std::string& b);

