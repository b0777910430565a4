#pragma once
// The document object: the node of its current content plus loading,
// saving, creating nodes and the parse error of the last load.
#include "Nodes.h"

namespace pfxml {

class DocumentObject final : public NodeImpl<IXMLDOMDocument> {
public:
    explicit DocumentObject(std::shared_ptr<Tree> tree);
    ~DocumentObject() override;

    // The class's creation entry.
    static HRESULT Create(const IID& iid, void** object);

    HRESULT get_documentElement(IXMLDOMElement** element) override;
    HRESULT putref_documentElement(IXMLDOMElement* element) override;
    HRESULT createElement(BSTR name, IXMLDOMElement** element) override;
    HRESULT createTextNode(BSTR text, IXMLDOMNode** node) override;
    HRESULT createComment(BSTR text, IXMLDOMNode** node) override;
    HRESULT createProcessingInstruction(BSTR target, BSTR data,
                                        IXMLDOMProcessingInstruction** node) override;
    HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceUri, IXMLDOMNode** node) override;
    HRESULT load(VARIANT source, VARIANT_BOOL* loaded) override;
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) override;
    HRESULT save(VARIANT destination) override;
    HRESULT get_parseError(IXMLDOMParseError** error) override;
    HRESULT get_async(VARIANT_BOOL* value) override;
    HRESULT put_async(VARIANT_BOOL value) override;
    HRESULT get_validateOnParse(VARIANT_BOOL* value) override;
    HRESULT put_validateOnParse(VARIANT_BOOL value) override;
    HRESULT get_resolveExternals(VARIANT_BOOL* value) override;
    HRESULT put_resolveExternals(VARIANT_BOOL value) override;

private:
    // Shows `tree` from now on; the previous content stays with the nodes
    // that still refer to it.
    void SetTree(std::shared_ptr<Tree> tree);
    HRESULT Replace(std::shared_ptr<Tree> loaded, const ParseFailure& failure, VARIANT_BOOL* result);
    // Hands out a node made for this content (freed here when that fails).
    HRESULT NewNode(xmlNodePtr made, IXMLDOMNode** out);

    ParseFailure lastError_;
    bool async_ = true;
    bool validateOnParse_ = true;
    bool resolveExternals_ = true;
};

} // namespace pfxml
