/*
 * Surrounds each test with a started component runtime, a fresh document and a folder, and turns
 * the document's out-parameter calls into plain return values. Tests usually write a file, load it
 * by the path Write returns, and then walk the nodes with the static readers. The document is the
 * shared state: a later load in the same test replaces its content, while properties set on it
 * remain.
 */
#pragma once
// A document created the way every client creates it (by ProgID through the
// component layer), a per-test folder and small readers of node members.
#include "xmldom/XmlDom.h"

#include "com/ErrorInfo.h"

#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace xmltest {

using namespace pfcom;
using namespace pfxml;
namespace fs = std::filesystem;

class XmlDocument : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(CreateInstanceByProgID("Microsoft.XMLDOM", IID_IXMLDOMDocument, doc_.putVoid()), S_OK);
    }
    void TearDown() override {
        // The document is released by hand because members are destroyed only after TearDown,
        // which would be after CoUninitialize.
        doc_.reset();
        CoUninitialize();
    }

    std::string Write(const std::string& name, const std::string& content) {
        std::string path = (dir_ / name).string();
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the path is returned. Binary mode keeps the bytes exactly as given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // load(path); true when it loaded.
    bool Load(const std::string& path, HRESULT* hr = nullptr) {
        // Starting from true means a load that fails without writing the flag is caught as a wrong
        // success.
        VARIANT_BOOL ok = VARIANT_TRUE;
        Variant source = Variant::Text(path);
        HRESULT r = doc_->load(*source, &ok);
        if (hr) *hr = r;
        return ok == VARIANT_TRUE;
    }
    bool LoadXml(const std::string& text) {
        VARIANT_BOOL ok = VARIANT_TRUE;
        Bstr t(text);
        doc_->loadXML(t.get(), &ok);
        return ok == VARIANT_TRUE;
    }
    std::string Reason() {
        ComPtr<IXMLDOMParseError> e;
        EXPECT_EQ(doc_->get_parseError(e.put()), S_OK);
        Bstr r;
        e->get_reason(r.put());
        return r.utf8();
    }
    // Gives an empty pointer when the document has no root element, which is how tests recognise a
    // failed load.
    ComPtr<IXMLDOMElement> Root() {
        ComPtr<IXMLDOMElement> r;
        doc_->get_documentElement(r.put());
        return r;
    }
    ComPtr<IXMLDOMElement> NewElement(const std::string& name) {
        ComPtr<IXMLDOMElement> e;
        Bstr n(name);
        EXPECT_EQ(doc_->createElement(n.get(), e.put()), S_OK);
        return e;
    }

    // The static readers call through the node unchecked, so a node that may be absent has to be
    // asserted first.
    static std::string Name(IXMLDOMNode* n) {
        Bstr s;
        n->get_nodeName(s.put());
        return s.utf8();
    }
    static std::string TextOf(IXMLDOMNode* n) {
        Bstr s;
        n->get_text(s.put());
        return s.utf8();
    }
    static std::string XmlOf(IXMLDOMNode* n) {
        Bstr s;
        n->get_xml(s.put());
        return s.utf8();
    }
    static DOMNodeType TypeOf(IXMLDOMNode* n) {
        DOMNodeType t = NODE_INVALID;
        n->get_nodeType(&t);
        return t;
    }
    static ComPtr<IXMLDOMNode> First(IXMLDOMNode* n) {
        ComPtr<IXMLDOMNode> c;
        n->get_firstChild(c.put());
        return c;
    }
    static ComPtr<IXMLDOMNode> Next(IXMLDOMNode* n) {
        ComPtr<IXMLDOMNode> c;
        n->get_nextSibling(c.put());
        return c;
    }
    static ComPtr<IXMLDOMNode> Select(IXMLDOMNode* from, const std::string& path) {
        ComPtr<IXMLDOMNode> n;
        Bstr p(path);
        from->selectSingleNode(p.get(), n.put());
        return n;
    }

    pftest::TestFolder folder_{"pfxml"};
    // This refers into folder_, which must therefore stay declared before it.
    const fs::path& dir_ = folder_.path();
    ComPtr<IXMLDOMDocument> doc_;
};

} // namespace xmltest
