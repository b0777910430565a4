#pragma once
// CXmlX ("KBXml.XmlX"): one XML document and one HTTP request of the
// platform, reached only through the 22 members of its dispatch table. Nodes
// go out as handles: a handle returned is a reference the caller releases, a
// handle passed in is borrowed for the call.
//
// States: without a document until Initialize creates one; Load, LoadXml
// and SetRoot then replace its content. The HTTP request exists from the
// first successful HttpOpen to the object's end.
//
// Every member but the four HTTP ones answers its initial result at once,
// without a message, when there is no document, a null handle or an empty
// name, path or text. Any other error ends as one message box and the
// initial result (FALSE, a null handle, an empty value or text).
//
// One object per client, used by that client's thread.
#include "DomCalls.h"

#include "com/DispatchServer.h"

namespace kbxml {

class CXmlX final : public pfcom::DispatchServer<CXmlX> {
public:
    CXmlX();
    ~CXmlX() override;

    using Call = pfcom::DispatchCall;
    pfcom::HRESULT Initialize(Call& c);
    pfcom::HRESULT Load(Call& c);
    pfcom::HRESULT LoadXml(Call& c);
    pfcom::HRESULT Save(Call& c);
    pfcom::HRESULT SetRoot(Call& c);
    pfcom::HRESULT GetRoot(Call& c);
    pfcom::HRESULT AppendTag(Call& c);
    pfcom::HRESULT GetTagValue(Call& c);
    pfcom::HRESULT SetTagAttribute(Call& c);
    pfcom::HRESULT GetTagAttribute(Call& c);
    pfcom::HRESULT GetNextTagSibling(Call& c);
    pfcom::HRESULT GetPreviousTagSibling(Call& c);
    pfcom::HRESULT GetFirstTagChild(Call& c);
    pfcom::HRESULT GetTagParent(Call& c);
    pfcom::HRESULT GetXml(Call& c);
    pfcom::HRESULT GetTagName(Call& c);
    pfcom::HRESULT FindTag(Call& c);
    pfcom::HRESULT HttpOpen(Call& c);
    pfcom::HRESULT HttpSetRequestHeader(Call& c);
    pfcom::HRESULT HttpSend(Call& c);
    pfcom::HRESULT HttpResponseText(Call& c);
    pfcom::HRESULT IsTagComment(Call& c);

    static const pfcom::DispatchMember<CXmlX> kMembers[];

private:
    // One of the four walks: `step` names the node's member to follow.
    using Step = pfcom::HRESULT (IXMLDOMNode::*)(IXMLDOMNode**);
    pfcom::HRESULT Walk(Call& c, const char* function, int line, Step step);
    // Calls a member of the HTTP request by name.
    void CallHttp(const char16_t* name, uint16_t flags, const pfcom::VARIANT* args, size_t count,
                  pfcom::VARIANT* result);

    ComPtr<IXMLDOMDocument> doc_;
    ComPtr<pfcom::IDispatch> http_;
};

} // namespace kbxml
