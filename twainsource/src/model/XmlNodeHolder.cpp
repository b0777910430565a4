/*
 * Drives the XML document object by dispatch id and walks its elements to find a mode's flags and
 * names, or one top-level value. A document must be created and loaded before a walk finds
 * anything; without an object the calls do nothing or answer null or empty text. The walks step
 * through First and Next, which put each handle into m_Nodes, so no step releases anything itself.
 * Null passes through these steps and ends as empty text, which is why long chains of them carry
 * no checks.
 */
#include "model/XmlNodeHolder.h"

#include "kbxml/KBXml.h"

#include "com/Runtime.h"
#include "com/Variant.h"

#include <strings.h>

#include <string>

using pfcom::IDispatch;

// The lengths are compared first, so "Live" does not equal "Live2"; strncasecmp over the shorter
// length alone would accept it.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// ---------------------------------------------------------------------------
// CXmlDocument

bool CXmlDocument::Create() {
    // The old object goes first, so a failed creation leaves none held and IsCreated answers
    // false.
    Release();
    void* object = nullptr;
    if (pfcom::CreateInstanceByProgID(kbxml::kXmlXProgId, pfcom::IID_IDispatch, &object) != pfcom::S_OK)
        return false;
    // The reference that came with the new object passes to m_Object as it is; Release gives it
    // back once.
    m_Object = static_cast<IDispatch*>(object);
    return m_Object != nullptr;
}

void CXmlDocument::Release() {
    if (!m_Object) return;
    m_Object->Release();
    m_Object = nullptr;
}

void CXmlDocument::Initialize() {
    if (m_Object) pfcom::DispatchInvoke(m_Object, kbxml::kXmlXInitialize, pfcom::DISPATCH_METHOD, nullptr, 0,
                                        nullptr, nullptr);
}

void CXmlDocument::Load(const std::string& path) {
    if (!m_Object) return;
    const pfcom::Variant argument = pfcom::Variant::Text(path);
    pfcom::DispatchInvoke(m_Object, kbxml::kXmlXLoad, pfcom::DISPATCH_METHOD, argument.get(), 1, nullptr, nullptr);
}

IDispatch* CXmlDocument::GetRoot() {
    if (!m_Object) return nullptr;
    pfcom::Variant result;
    pfcom::DispatchInvoke(m_Object, kbxml::kXmlXGetRoot, pfcom::DISPATCH_METHOD, nullptr, 0, result.put(), nullptr);
    if (result.vt() != pfcom::VT_DISPATCH) return nullptr;
    // detach takes the reference out of the variant, which would otherwise drop it on leaving;
    // from here it belongs to the caller.
    return result.detach().pdispVal;
}

IDispatch* CXmlDocument::NodeCall(pfcom::DISPID id, IDispatch* node) {
    if (!m_Object || !node) return nullptr;
    const pfcom::Variant argument = pfcom::Variant::Dispatch(node);
    pfcom::Variant result;
    pfcom::DispatchInvoke(m_Object, id, pfcom::DISPATCH_METHOD, argument.get(), 1, result.put(), nullptr);
    // Any other result type counts as no node, which ends a caller's sibling loop.
    if (result.vt() != pfcom::VT_DISPATCH) return nullptr;
    return result.detach().pdispVal;
}

IDispatch* CXmlDocument::GetFirstTagChild(IDispatch* node) { return NodeCall(kbxml::kXmlXGetFirstTagChild, node); }

IDispatch* CXmlDocument::GetNextTagSibling(IDispatch* node) { return NodeCall(kbxml::kXmlXGetNextTagSibling, node); }

std::string CXmlDocument::GetTagValue(IDispatch* node) {
    if (!m_Object || !node) return std::string();
    const pfcom::Variant argument = pfcom::Variant::Dispatch(node);
    pfcom::Variant result;
    pfcom::DispatchInvoke(m_Object, kbxml::kXmlXGetTagValue, pfcom::DISPATCH_METHOD, argument.get(), 1,
                          result.put(), nullptr);
    return result.text();
}

std::string CXmlDocument::GetTagName(IDispatch* node) {
    if (!m_Object || !node) return std::string();
    const pfcom::Variant argument = pfcom::Variant::Dispatch(node);
    pfcom::Variant result;
    pfcom::DispatchInvoke(m_Object, kbxml::kXmlXGetTagName, pfcom::DISPATCH_METHOD, argument.get(), 1,
                          result.put(), nullptr);
    // A name is taken from a string result alone, whereas GetTagValue turns a typed value into
    // text.
    return result.vt() == pfcom::VT_BSTR ? result.text() : std::string();
}

// ---------------------------------------------------------------------------
// CXmlNodeHolder

void CXmlNodeHolder::Add(IDispatch* node) {
    if (!node) return;
    // The reference already belongs to the holder here, so when the vector cannot grow it is given
    // back before the exception goes on.
    try {
        m_Nodes.push_back(node);
    } catch (...) {
        node->Release();
        throw;
    }
}

void CXmlNodeHolder::ReleaseAll() {
    // Handles that First and Next returned earlier are invalid after this, so it must not run in
    // the middle of a walk.
    for (IDispatch* node : m_Nodes) node->Release();
    m_Nodes.clear();
}

std::string CXmlNodeHolder::ReadModeEntry(CXmlDocument& document, int32_t* position, const std::string& fallback,
                                          int32_t modeId, const std::string& kind, ModeEntryFlags* flags) {
    ModeEntryFlags own;
    // With a local record in place of a null pointer, the code below can write flags without
    // testing for it.
    if (!flags) flags = &own;
    *flags = ModeEntryFlags();
    m_FullFrame = false;
    const std::string id = std::to_string(modeId);

    IDispatch* root = Held(document.GetRoot());
    int32_t k = 0;
    for (IDispatch* mode = First(document, root); mode; mode = Next(document, mode), ++k) {
        IDispatch* idNode = First(document, mode);
        // An element without an id child gives empty text, which equals no number, and is passed
        // over. The loop still counts it: a match in the third child gives position 2.
        if (!EqualNoCase(document.GetTagValue(idNode), id)) continue;
        if (position) *position = k;
        IDispatch* group = Next(document, Next(document, Next(document, idNode)));
        // The flag is read before any name is looked for, so it is set even when the answer is the
        // fallback name.
        ReadFlag(document, group, kind, flags);
        // Flags and names come from the matched element alone: a following
        // element describes another mode.
        IDispatch* english = nullptr;
        // The wanted language wins wherever it stands, while the first English element is kept in
        // reserve. With English before German, a German reader gets the German name and a French
        // one the English name.
        for (IDispatch* language = Next(document, group); language; language = Next(document, language)) {
            const std::string name = document.GetTagName(language);
            if (EqualNoCase(name, m_LanguageName)) return NameFrom(document, language, kind);
            if (!english && EqualNoCase(name, "English")) english = language;
        }
        return english ? NameFrom(document, english, kind) : fallback;
    }
    return fallback;
}

void CXmlNodeHolder::ReadFlag(CXmlDocument& document, IDispatch* group, const std::string& kind,
                              ModeEntryFlags* flags) {
    IDispatch* first = First(document, group);
    // A missing or empty group leaves the flags at the defaults ReadModeEntry has just set.
    if (!first) return;
    // The group's first child is taken for "Captured" whatever its name: a
    // group that starts with another flag sets the enabled output when that
    // flag is read.
    if (EqualNoCase(document.GetTagName(first), kind)) {
        flags->enabled = EqualNoCase(document.GetTagValue(first), "True");
        return;
    }
    for (IDispatch* flag = Next(document, first); flag; flag = Next(document, flag)) {
        if (!EqualNoCase(document.GetTagName(flag), kind)) continue;
        const std::string text = document.GetTagValue(First(document, flag));
        // A text counts where it departs from the default: "True" for the four flags that start
        // off, "False" for the two that start on. Any other text changes nothing.
        if (EqualNoCase(text, "True")) {
            if (kind == "Live") flags->live = true;
            else if (kind == "Default_Live") flags->defaultLive = true;
            else if (kind == "Default_Capture") flags->defaultCapture = true;
            else if (kind == "Default_Full_Frame") m_FullFrame = true;
        } else if (EqualNoCase(text, "False")) {
            if (kind == "Neutral") flags->neutral = false;
            else if (kind == "NeuLive") flags->neutralLive = false;
        }
        // The first element of this kind decides; a second one of the same name is not looked at.
        return;
    }
}

std::string CXmlNodeHolder::NameFrom(CXmlDocument& document, IDispatch* languageElement, const std::string& kind) {
    // "Captured" is the first child, "Live" the second, every other kind
    // the third, whatever it is called.
    IDispatch* first = First(document, languageElement);
    if (first && EqualNoCase(document.GetTagName(first), kind)) return document.GetTagValue(first);
    IDispatch* second = Next(document, first);
    if (second && EqualNoCase(document.GetTagName(second), kind)) return document.GetTagValue(second);
    // The third child is taken without comparing its name. When the element has fewer children,
    // Next answers null and the name is empty, not the caller's fallback.
    return document.GetTagValue(Next(document, second));
}

std::string CXmlNodeHolder::ReadTopLevelValue(CXmlDocument& document, const std::string& tagName) {
    IDispatch* root = Held(document.GetRoot());
    // With no root, First answers null and the loop does not run, so a document that failed to
    // load gives empty text.
    for (IDispatch* node = First(document, root); node; node = Next(document, node))
        if (EqualNoCase(document.GetTagName(node), tagName)) return document.GetTagValue(node);
    return std::string();
}
