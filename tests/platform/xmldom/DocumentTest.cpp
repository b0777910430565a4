/*
 * Checks the XML document object through its COM interfaces: loading, walking, selecting,
 * building, changing and saving a tree. The tests work on the fixture's document `doc_`, which has
 * to be loaded or built before its nodes can be fetched, and each new load replaces its content.
 * Results fall into three groups: S_OK, S_FALSE where there is nothing to return, and an error
 * code where the request itself is refused. Nodes held in a ComPtr stay usable after the document
 * has been reloaded or released, and several tests depend on that.
 */
#include "XmlFixture.h"

namespace xmltest {
namespace {

// The sample holds what the walk below checks: a declaration and a comment ahead of the root,
// blank text between elements, a value typed as r8, and text with umlauts and outer spaces that
// must survive.
const char kDefaults[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!--Default Definitions-->\r\n"
    "<DefaultDefs xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">\r\n"
    "   <!-- gamma of the camera -->\r\n"
    "   <Gamma>\r\n"
    "       <Value>0.45</Value>\r\n"
    "   </Gamma>\r\n"
    "   <ExposureTime dt:dt=\"r8\">30.5</ExposureTime>\r\n"
    "   <Name> Grüße aus Köln </Name>\r\n"
    "</DefaultDefs>\r\n";

TEST_F(XmlDocument, LoadsWalksAndSavesAFile) {
    ASSERT_TRUE(Load(Write("DEF_T.XML", kDefaults)));
    EXPECT_EQ(Reason(), "");

    // The declaration and the comment before the root are nodes of the document.
    ComPtr<IXMLDOMNode> decl = First(doc_.get());
    ASSERT_TRUE(decl);
    EXPECT_EQ(TypeOf(decl.get()), NODE_PROCESSING_INSTRUCTION);
    EXPECT_EQ(Name(decl.get()), "xml");
    ComPtr<IXMLDOMNode> comment = Next(decl.get());
    EXPECT_EQ(TypeOf(comment.get()), NODE_COMMENT);

    ComPtr<IXMLDOMElement> root = Root();
    ASSERT_TRUE(root);
    Bstr tag;
    root->get_tagName(tag.put());
    EXPECT_EQ(tag.utf8(), "DefaultDefs");

    // Blank text between elements is gone: the walk meets only these.
    ComPtr<IXMLDOMNode> c = First(root.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(TypeOf(c.get()), NODE_COMMENT);
    EXPECT_EQ(Name(c.get()), "#comment");
    ComPtr<IXMLDOMNode> gamma = Next(c.get());
    ASSERT_TRUE(gamma);
    EXPECT_EQ(Name(gamma.get()), "Gamma");
    ComPtr<IXMLDOMNode> value = First(gamma.get());
    ASSERT_TRUE(value);
    EXPECT_EQ(Name(value.get()), "Value");
    // `Value` is the only child left in `Gamma`, since the blank text around it was dropped.
    EXPECT_FALSE(Next(value.get()));
    ComPtr<IXMLDOMNode> text = First(value.get());
    EXPECT_EQ(TypeOf(text.get()), NODE_TEXT);
    EXPECT_EQ(TextOf(text.get()), "0.45");
    // An element's text is gathered from below it, so `Gamma` gives the same "0.45" as the text
    // node two levels down.
    EXPECT_EQ(TextOf(gamma.get()), "0.45");

    ComPtr<IXMLDOMNode> parent;
    ASSERT_EQ(value->get_parentNode(parent.put()), S_OK);
    EXPECT_EQ(Name(parent.get()), "Gamma");
    ComPtr<IXMLDOMNode> prev;
    ASSERT_EQ(gamma->get_previousSibling(prev.put()), S_OK);
    EXPECT_EQ(TypeOf(prev.get()), NODE_COMMENT);
    // The root's parent is the document object itself.
    ASSERT_EQ(root->get_parentNode(parent.put()), S_OK);
    EXPECT_EQ(parent.get(), static_cast<IXMLDOMNode*>(doc_.get()));
    // The document has no parent. The call answers S_FALSE and also clears the pointer, which
    // still held the document from the step before.
    EXPECT_EQ(doc_->get_parentNode(parent.put()), S_FALSE);
    EXPECT_FALSE(parent);

    ComPtr<IXMLDOMNode> exposure = Next(gamma.get());
    Variant typed;
    // The dt:dt="r8" attribute makes the typed value a double; without a type it would not come
    // back as VT_R8.
    ASSERT_EQ(exposure->get_nodeTypedValue(typed.put()), S_OK);
    EXPECT_EQ(typed.vt(), VT_R8);
    EXPECT_EQ(typed->dblVal, 30.5);
    ComPtr<IXMLDOMNode> name = Next(exposure.get());
    EXPECT_EQ(TextOf(name.get()), " Grüße aus Köln ");   // text inside an element stays as it is
    EXPECT_FALSE(Next(name.get()));

    // Saved and loaded again, the document reads the same.
    std::string before = XmlOf(doc_.get());
    std::string copy = (dir_ / "copy.xml").string();
    ASSERT_EQ(doc_->save(*Variant::Text(copy)), S_OK);
    std::string saved = Read(copy);
    // rfind limited to position 0 tests whether the file starts with the declaration; the search
    // from position 1 then shows that it was not written a second time.
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << saved;
    EXPECT_EQ(saved.find("<?xml", 1), std::string::npos);
    ASSERT_TRUE(Load(copy));
    // The tree is compared with the text taken before saving, as the reload has replaced the
    // content of `doc_`.
    EXPECT_EQ(XmlOf(doc_.get()), before);
}

TEST_F(XmlDocument, SelectsWithSlashPaths) {
    ASSERT_TRUE(LoadXml("<Root><Modes><Mode id='1'><Name>Full</Name></Mode>"
                        "<Mode id='5'><Name>Binned</Name></Mode></Modes><Other/></Root>"));
    ComPtr<IXMLDOMElement> root = Root();
    // Two `Name` elements match this path, and the first in document order is returned.
    ComPtr<IXMLDOMNode> n = Select(root.get(), "Modes/Mode/Name");
    ASSERT_TRUE(n);
    EXPECT_EQ(TextOf(n.get()), "Full");
    // From the document the root's name comes first.
    n = Select(doc_.get(), "Root/Modes/Mode[2]/Name");
    // Positions in a path count from 1, so Mode[2] is the "Binned" one.
    ASSERT_TRUE(n);
    EXPECT_EQ(TextOf(n.get()), "Binned");

    ComPtr<IXMLDOMNodeList> list;
    Bstr all("/Root/Modes/Mode");
    ASSERT_EQ(doc_->selectNodes(all.get(), list.put()), S_OK);
    int32_t count = 0;
    list->get_length(&count);
    EXPECT_EQ(count, 2);
    ComPtr<IXMLDOMNode> item;
    // List indexes count from 0: with two items, index 2 is already past the end and gives S_FALSE
    // and no node.
    EXPECT_EQ(list->get_item(2, item.put()), S_FALSE);
    EXPECT_FALSE(item);

    ComPtr<IXMLDOMNode> none;
    Bstr missing("Modes/Nothing"), broken("Modes/[");
    // A well-formed path without a match gives S_FALSE, whereas a path that cannot be parsed is an
    // error.
    EXPECT_EQ(root->selectSingleNode(missing.get(), none.put()), S_FALSE);
    EXPECT_FALSE(none);
    EXPECT_EQ(root->selectSingleNode(broken.get(), none.put()), E_INVALIDARG);
    // Attributes are not nodes a selection hands out.
    Bstr attr("Modes/Mode/@id");
    EXPECT_EQ(root->selectSingleNode(attr.get(), none.put()), S_FALSE);
}

TEST_F(XmlDocument, BuildsADocumentWithDeclarationRootAndTypedChildren) {
    // What the XML module's SetRoot and AppendTag do.
    EXPECT_FALSE(LoadXml(""));
    // The failed load leaves a document without a root, which is the starting point for building
    // one by hand.
    EXPECT_FALSE(Root());
    ComPtr<IXMLDOMProcessingInstruction> pi;
    Bstr target("xml"), data("version='1.0' encoding='UTF-8'");
    ASSERT_EQ(doc_->createProcessingInstruction(target.get(), data.get(), pi.put()), S_OK);
    // The null second argument means the caller does not want the appended node back.
    ASSERT_EQ(doc_->appendChild(pi.get(), nullptr), S_OK);
    // The declaration comes once, and first.
    ComPtr<IXMLDOMProcessingInstruction> again;
    ASSERT_EQ(doc_->createProcessingInstruction(target.get(), data.get(), again.put()), S_OK);
    EXPECT_EQ(doc_->appendChild(again.get(), nullptr), E_FAIL);
    // Inserting before the first declaration is refused just like appending after it.
    EXPECT_EQ(doc_->insertBefore(again.get(), *Variant::Dispatch(pi.get()), nullptr), E_FAIL);
    ComPtr<IXMLDOMElement> root = NewElement("Settings");
    Bstr xmlns("xmlns:dt");
    // The root declares the dt prefix before the typed child is added, which is what lets the
    // child drop its own declaration later.
    ASSERT_EQ(root->setAttribute(xmlns.get(), *Variant::Text(kDataTypesNamespace)), S_OK);
    ASSERT_EQ(doc_->putref_documentElement(root.get()), S_OK);

    ComPtr<IXMLDOMElement> a = NewElement("Count");
    Bstr i4("i4");
    // Setting the type gives the element its dt:dt attribute, visible in the expected text below,
    // and the value 42 is then stored under it.
    ASSERT_EQ(a->put_dataType(i4.get()), S_OK);
    ASSERT_EQ(a->put_nodeTypedValue(*Variant::I4(42)), S_OK);
    ComPtr<IXMLDOMNode> appended;
    ASSERT_EQ(root->appendChild(a.get(), appended.put()), S_OK);
    // appendChild returns the very node it was given, not a copy.
    EXPECT_EQ(appended.get(), static_cast<IXMLDOMNode*>(a.get()));
    ComPtr<IXMLDOMElement> b = NewElement("Plain");
    ASSERT_EQ(root->appendChild(b.get(), nullptr), S_OK);

    // The child's own namespace declaration went away under a root that has it.
    EXPECT_EQ(XmlOf(doc_.get()),
              "<?xml version='1.0' encoding='UTF-8'?>\n"
              "<Settings xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">"
              "<Count dt:dt=\"i4\">42</Count><Plain/></Settings>\n");

    // Reloaded from a file, the typed value reads back with its type.
    std::string file = (dir_ / "settings.xml").string();
    ASSERT_EQ(doc_->save(*Variant::Text(file)), S_OK);
    ASSERT_TRUE(Load(file));
    ComPtr<IXMLDOMNode> count = Select(doc_.get(), "Settings/Count");
    ASSERT_TRUE(count);
    Variant v;
    ASSERT_EQ(count->get_nodeTypedValue(v.put()), S_OK);
    // The type was saved as the dt:dt attribute, so 42 comes back as an integer and not as text.
    EXPECT_EQ(v.vt(), VT_I4);
    EXPECT_EQ(v->lVal, 42);
}

TEST_F(XmlDocument, InsertsBeforeAndKeepsTheTreeValid) {
    ASSERT_TRUE(LoadXml("<r><b/></r>"));
    ComPtr<IXMLDOMElement> root = Root();
    ComPtr<IXMLDOMNode> b = First(root.get());
    ComPtr<IXMLDOMElement> a = NewElement("a");
    // The reference node is passed as a variant that holds its dispatch pointer.
    ASSERT_EQ(root->insertBefore(a.get(), *Variant::Dispatch(b.get()), nullptr), S_OK);
    EXPECT_EQ(XmlOf(root.get()), "<r><a/><b/></r>");
    // Empty reference: appended.
    ComPtr<IXMLDOMElement> c = NewElement("c");
    ASSERT_EQ(root->insertBefore(c.get(), *Variant(), nullptr), S_OK);
    EXPECT_EQ(XmlOf(root.get()), "<r><a/><b/><c/></r>");

    // Faults are refused and the tree stays as it was.
    EXPECT_EQ(a->appendChild(root.get(), nullptr), E_INVALIDARG);            // below itself
    // The reference has to be a child of the node inserted into. The document is not one, and `c`
    // keeps its place although it was the node to be moved.
    EXPECT_EQ(root->insertBefore(c.get(), *Variant::Dispatch(doc_.get()), nullptr), E_INVALIDARG);
    ComPtr<IXMLDOMElement> second = NewElement("second");
    EXPECT_EQ(doc_->appendChild(second.get(), nullptr), E_FAIL);            // one top-level element
    Bstr t("text");
    ComPtr<IXMLDOMNode> textNode;
    ASSERT_EQ(doc_->createTextNode(t.get(), textNode.put()), S_OK);
    EXPECT_EQ(doc_->appendChild(textNode.get(), nullptr), E_FAIL);          // no top-level text
    EXPECT_EQ(textNode->appendChild(second.get(), nullptr), E_FAIL);        // texts have no children
    EXPECT_EQ(root->appendChild(nullptr, nullptr), E_INVALIDARG);

    ComPtr<IXMLDOMDocument> other;
    // A second document object is made so that there is a node with a different owner.
    ASSERT_EQ(CreateInstanceByProgID("Microsoft.XMLDOM", IID_IXMLDOMDocument, other.putVoid()), S_OK);
    ComPtr<IXMLDOMElement> foreign;
    Bstr fn("foreign");
    ASSERT_EQ(other->createElement(fn.get(), foreign.put()), S_OK);
    EXPECT_EQ(root->appendChild(foreign.get(), nullptr), E_INVALIDARG);      // another document
    // The same text as before the refused calls shows that none of them took effect halfway.
    EXPECT_EQ(XmlOf(root.get()), "<r><a/><b/><c/></r>");

    ComPtr<IXMLDOMNode> removed;
    ASSERT_EQ(root->removeChild(b.get(), removed.put()), S_OK);
    EXPECT_EQ(XmlOf(root.get()), "<r><a/><c/></r>");
    // `b` is no longer a child of the root, so it cannot be removed twice.
    EXPECT_EQ(root->removeChild(b.get(), nullptr), E_INVALIDARG);
    // The removed node lives on and can be inserted again.
    ASSERT_EQ(root->appendChild(b.get(), nullptr), S_OK);
    EXPECT_EQ(XmlOf(root.get()), "<r><a/><c/><b/></r>");
}

TEST_F(XmlDocument, NodesOutliveTheContentTheyCameFrom) {
    ASSERT_TRUE(LoadXml("<old><kept>still here</kept></old>"));
    // The temporary root pointer lives only until the end of this statement; from then on `kept`
    // alone holds on to the old tree from outside.
    ComPtr<IXMLDOMNode> kept = First(Root().get());
    ASSERT_TRUE(LoadXml("<new/>"));
    EXPECT_EQ(TextOf(kept.get()), "still here");
    ComPtr<IXMLDOMNode> parent;
    // The old parent can still be reached from the node, so the replaced tree stays whole and not
    // just the one node.
    ASSERT_EQ(kept->get_parentNode(parent.put()), S_OK);
    EXPECT_EQ(Name(parent.get()), "old");
    // A node of the old content is not one of this document any more.
    EXPECT_EQ(Root()->appendChild(kept.get(), nullptr), E_INVALIDARG);
}

TEST_F(XmlDocument, AttributesAndTextChanges) {
    ASSERT_TRUE(LoadXml("<r xmlns:dt='urn:schemas-microsoft-com:datatypes' a='1'><x>old</x></r>"));
    ComPtr<IXMLDOMElement> root = Root();
    Variant v;
    Bstr a("a"), missing("missing"), xmlns("xmlns:dt");
    ASSERT_EQ(root->getAttribute(a.get(), v.put()), S_OK);
    EXPECT_EQ(v.text(), "1");
    // A missing attribute gives S_FALSE and sets the variant to null, so the "1" read before does
    // not linger in it.
    EXPECT_EQ(root->getAttribute(missing.get(), v.put()), S_FALSE);
    EXPECT_EQ(v.vt(), VT_NULL);
    // A namespace declaration can be read like an ordinary attribute.
    ASSERT_EQ(root->getAttribute(xmlns.get(), v.put()), S_OK);
    EXPECT_EQ(v.text(), kDataTypesNamespace);

    // Values are written as text in the C locale; a null value is refused.
    ASSERT_EQ(root->setAttribute(a.get(), *Variant::R8(2.5)), S_OK);
    ASSERT_EQ(root->getAttribute(a.get(), v.put()), S_OK);
    EXPECT_EQ(v.text(), "2.5");
    EXPECT_EQ(root->setAttribute(a.get(), *Variant::Null()), E_INVALIDARG);
    // An XML name may not start with a digit.
    Bstr bad("1x");
    EXPECT_EQ(root->setAttribute(bad.get(), *Variant::I4(1)), E_FAIL);
    // Neither refused call has touched the stored value.
    ASSERT_EQ(root->getAttribute(a.get(), v.put()), S_OK);
    EXPECT_EQ(v.text(), "2.5");

    // Setting an element's text replaces its children.
    ComPtr<IXMLDOMNode> x = First(root.get());
    // The text node is fetched before the change, because afterwards the element no longer leads
    // to it.
    ComPtr<IXMLDOMNode> oldText = First(x.get());
    // put_text takes plain text, not markup: the special characters are escaped only when the XML
    // is written, and `<escaped>` does not become an element.
    Bstr nt("new & <escaped>");
    ASSERT_EQ(x->put_text(nt.get()), S_OK);
    EXPECT_EQ(XmlOf(x.get()), "<x>new &amp; &lt;escaped&gt;</x>");
    EXPECT_EQ(TextOf(oldText.get()), "old");   // the old text node is still readable
    // XML 1.0 does not allow the character 0x07 in any form, so it is refused on entry rather than
    // written to a file that could not be read back.
    Bstr control(std::string("bell\x07"));
    EXPECT_EQ(x->put_text(control.get()), E_INVALIDARG);
    ComPtr<IXMLDOMNode> comment;
    // XML forbids a double hyphen inside a comment.
    Bstr dashes("a--b");
    EXPECT_EQ(doc_->createComment(dashes.get(), comment.put()), E_INVALIDARG);
}

TEST_F(XmlDocument, PropertiesAreKeptAndTheHttpObjectIsNotOffered) {
    // The variable starts as false, so the true found below must have come from the call: async is
    // on by default.
    VARIANT_BOOL v = VARIANT_FALSE;
    EXPECT_EQ(doc_->get_async(&v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
    EXPECT_EQ(doc_->put_async(VARIANT_FALSE), S_OK);
    EXPECT_EQ(doc_->put_validateOnParse(VARIANT_FALSE), S_OK);
    EXPECT_EQ(doc_->put_resolveExternals(VARIANT_FALSE), S_OK);
    doc_->get_async(&v);
    EXPECT_EQ(v, VARIANT_FALSE);
    doc_->get_validateOnParse(&v);
    EXPECT_EQ(v, VARIANT_FALSE);
    doc_->get_resolveExternals(&v);
    EXPECT_EQ(v, VARIANT_FALSE);

    void* http = nullptr;
    // This ProgID is not registered, so the call reports an unknown class string and the pointer
    // stays null.
    EXPECT_EQ(CreateInstanceByProgID("Microsoft.XMLHTTP", IID_IDispatch, &http), CO_E_CLASSSTRING);
    EXPECT_EQ(http, nullptr);
}

TEST_F(XmlDocument, ModuleUnloadsWhenTheLastObjectIsReleased) {
    ASSERT_TRUE(LoadXml("<r><c/></r>"));
    ComPtr<IXMLDOMNode> c = First(Root().get());
    doc_.reset();
    // Servers without live objects are unloaded by this call, so it comes before each look at the
    // count. The released document alone is not enough: the node `c` still keeps the module
    // loaded, and the count falls from 1 to 0 only once that is gone too.
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedServerCount(), 1u);   // the node still holds it
    EXPECT_EQ(Name(c.get()), "c");
    c.reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedServerCount(), 0u);
}

} // namespace
} // namespace xmltest
