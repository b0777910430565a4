#pragma once
// CXmlDomTag ("KBXml.XmlDomTag"): one XML document addressed by selection
// paths and indexes; it hands out no nodes, only texts, counts and values.
// Records of typed data are elements with an attribute "DataType" ("string",
// "byte", "short", "long", "double") and a child "Value" holding the value's
// text.
//
// The same object serves the 13 members of its dispatch table and, as the
// module-global object, the flat exports (kbxml/KBXml.h), which use the
// operations below directly.
//
// States: unattached (no document) until Attach, attached until Detach.
// Without a document every operation but Attach answers its initial result
// (nothing, 0, an empty text or value) at once. Any other error ends as one
// message box and the initial result; what the parser makes of a loaded,
// parsed or saved text is not reported.
//
// Not locked: an object is used by one thread at a time, the module-global
// one included.
#include "DomCalls.h"

#include "com/DispatchServer.h"

#include <cstdint>
#include <string>

namespace kbxml {

class CXmlDomTag final : public pfcom::DispatchServer<CXmlDomTag> {
public:
    // An object a client created: it locks the module while it lives.
    CXmlDomTag();
    // The module-global object: `module` null, so it does not keep the module
    // from being unloaded (it lives exactly as long as the module anyway).
    explicit CXmlDomTag(pfcom::ServerModule* module);
    ~CXmlDomTag() override;

    // Operations. Texts are UTF-8; indexes count from 0, and one outside the
    // matches selects nothing.
    void Attach(const std::string& path) noexcept;
    void Detach() noexcept;
    void Load(const std::string& path) noexcept;
    void LoadXml(const std::string& text) noexcept;
    void Save(const std::string& path) noexcept;
    void AppendTag(const std::string& name, const std::string& parentPath, const pfcom::VARIANT& value) noexcept;
    std::string GetXml() noexcept;
    std::string GetRoot() noexcept;
    int32_t GetRootChildCount() noexcept;
    std::string GetRootChild(int32_t index) noexcept;
    int32_t GetNodeChildCount(const std::string& path, int32_t index) noexcept;
    std::string GetNodeChild(const std::string& path, int32_t index, int32_t childIndex) noexcept;
    pfcom::Variant GetNodeChildValue(const std::string& path, int32_t index, int32_t childIndex) noexcept;
    pfcom::Variant GetTagData(const std::string& rootName, const std::string& path, const std::string& tag,
                              int32_t index) noexcept;
    // The text whose size and copy GetDataString reports.
    std::string GetDataString(const std::string& path, int32_t index) noexcept;
    int32_t GetTagCount(const std::string& path) noexcept;
    // `value` null writes nothing.
    void SetTagData(const std::string& rootName, const std::string& path, const std::string& tag,
                    const pfcom::VARIANT* value, int32_t index, bool append) noexcept;

    bool attached() const { return static_cast<bool>(doc_); }

    // Dispatch members.
    using Call = pfcom::DispatchCall;
    pfcom::HRESULT CallAttach(Call& c);
    pfcom::HRESULT CallDetach(Call& c);
    pfcom::HRESULT CallLoad(Call& c);
    pfcom::HRESULT CallAppendTag(Call& c);
    pfcom::HRESULT CallGetXml(Call& c);
    pfcom::HRESULT CallSave(Call& c);
    pfcom::HRESULT CallGetRoot(Call& c);
    pfcom::HRESULT CallGetRootChildCount(Call& c);
    pfcom::HRESULT CallGetRootChild(Call& c);
    pfcom::HRESULT CallGetNodeChildCount(Call& c);
    pfcom::HRESULT CallGetNodeChild(Call& c);
    pfcom::HRESULT CallLoadXml(Call& c);
    pfcom::HRESULT CallGetNodeChildValue(Call& c);

    static const pfcom::DispatchMember<CXmlDomTag> kMembers[];

private:
    // The root element when its base name is `rootName` exactly; else null.
    ComPtr<IXMLDOMElement> NamedRoot(const std::string& rootName);
    // The element child `childIndex` of element `index` among what `path`
    // selects from the document; null when either is missing.
    ComPtr<IXMLDOMNode> NodeChild(const std::string& path, int32_t index, int32_t childIndex);

    ComPtr<IXMLDOMDocument> doc_;
};

} // namespace kbxml
