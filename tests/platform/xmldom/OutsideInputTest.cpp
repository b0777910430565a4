/*
 * Feeds the document class files, paths and targets that come from outside, and checks which are
 * refused, with what code, and what state is left behind. Loads are judged by the flag, the parse
 * error and the root element together, since a failed load must report itself in all three. The
 * tests on entities and DTDs place a real file beside the document, so that reading it would show
 * in the result. The save tests look at the bytes and the folder on disk.
 */
#include "XmlFixture.h"

#include <sys/stat.h>

namespace xmltest {
namespace {

TEST_F(XmlDocument, BrokenFileGivesTheParserReasonAndAnEmptyDocument) {
    // A document is loaded first so that the missing root further down shows the failed load
    // cleared it, not that there never was one.
    ASSERT_TRUE(LoadXml("<previous/>"));
    HRESULT hr = S_OK;
    EXPECT_FALSE(Load(Write("broken.xml", "<Modes>\n  <Mode>\n</Modes>\n"), &hr));
    // S_FALSE is a success code, so a caller that tests the HRESULT for failure alone would miss a
    // broken file; the flag and the parse error tell.
    EXPECT_EQ(hr, S_FALSE);
    ComPtr<IXMLDOMParseError> e;
    ASSERT_EQ(doc_->get_parseError(e.put()), S_OK);
    int32_t code = 0, line = 0;
    e->get_errorCode(&code);
    e->get_line(&line);
    EXPECT_NE(code, 0);
    // The parser meets the fault where </Modes> arrives while <Mode> is still open, which is the
    // third line.
    EXPECT_EQ(line, 3);
    std::string reason = Reason();
    EXPECT_NE(reason.find("mismatch"), std::string::npos) << reason;
    // The failed load leaves no document element behind, as its callers
    // rely on.
    EXPECT_FALSE(Root());
    // A good file loads afterwards and clears the error.
    EXPECT_TRUE(Load(Write("good.xml", "<Modes/>")));
    EXPECT_EQ(Reason(), "");
}

TEST_F(XmlDocument, MissingFilesAndPathsThatAreNoFilesAreRefused) {
    struct Case {
        std::string path;
        HRESULT code;
    };
    std::string fifo = (dir_ / "pipe.xml").string();
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a load that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {(dir_ / "none.xml").string(), XMLDOM_E_NOTFOUND},
        {dir_.string(), XMLDOM_E_NOTFOUND},              // a folder
        {fifo, XMLDOM_E_NOTFOUND},                       // must not wait for a writer
        {"", XMLDOM_E_NOTFOUND},
        {"http://127.0.0.1:9/defs.xml", XMLDOM_E_URL},
        {"file://" + Write("local.xml", "<ok/>"), XMLDOM_E_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(Load(c.path));
        ComPtr<IXMLDOMParseError> e;
        ASSERT_EQ(doc_->get_parseError(e.put()), S_OK);
        int32_t code = 0;
        e->get_errorCode(&code);
        EXPECT_EQ(code, c.code);
        EXPECT_NE(Reason(), "");
    }
    // Something that is no path at all.
    VARIANT_BOOL ok = VARIANT_TRUE;
    // A wrong argument type is answered by a failing HRESULT, unlike a bad path, which is reported
    // through the parse error. The flag starts as true, so load has to write it even on this early
    // refusal.
    EXPECT_EQ(doc_->load(*Variant::I4(3), &ok), E_INVALIDARG);
    EXPECT_EQ(ok, VARIANT_FALSE);
}

TEST_F(XmlDocument, WindowsStylePathInAnotherCaseIsFound) {
    Write("RDF_Cam.XML", "<Modes/>");
    // Both the backslash and the lower-case name differ from what is on disk, so the path has to
    // be translated before a file system that tells case apart can find it.
    std::string path = dir_.string() + "\\rdf_cam.xml";
    EXPECT_TRUE(Load(path)) << Reason();
}

TEST_F(XmlDocument, ExternalEntityIsNeitherExpandedNorRead) {
    // Read, the entity's file would also break the document.
    Write("secret.txt", "SECRET <unclosed");
    std::string doc = Write("entity.xml",
                            "<!DOCTYPE r [<!ENTITY e SYSTEM \"secret.txt\">]>\n"
                            "<r>before &e; after</r>");
    ASSERT_TRUE(Load(doc)) << Reason();
    ComPtr<IXMLDOMElement> root = Root();
    EXPECT_EQ(TextOf(root.get()).find("SECRET"), std::string::npos);
    EXPECT_EQ(XmlOf(doc_.get()).find("SECRET"), std::string::npos);
    // The reference stays a reference node.
    ComPtr<IXMLDOMNode> ref = Next(First(root.get()).get());
    // The root's children are the text "before ", the reference and the text " after", so the
    // reference is the first child's sibling.
    ASSERT_TRUE(ref);
    EXPECT_EQ(TypeOf(ref.get()), NODE_ENTITY_REFERENCE);
    EXPECT_FALSE(First(ref.get()));
    // Also when the properties ask for externals and validation.
    doc_->put_resolveExternals(VARIANT_TRUE);
    // Both properties stay set on the document, so the same file is loaded a second time under
    // them.
    doc_->put_validateOnParse(VARIANT_TRUE);
    ASSERT_TRUE(Load(doc));
    EXPECT_EQ(TextOf(Root().get()).find("SECRET"), std::string::npos);
}

TEST_F(XmlDocument, ExternalDtdIsNotLoaded) {
    // The DTD would give the attribute a default and define the entity.
    Write("defs.dtd", "<!ATTLIST r a CDATA \"fromdtd\">\n<!ENTITY e \"EXPANDED\">\n");
    ASSERT_TRUE(Load(Write("withdtd.xml", "<!DOCTYPE r SYSTEM \"defs.dtd\">\n<r/>"))) << Reason();
    Variant v;
    Bstr a("a");
    // S_FALSE with a null variant is the answer for an absent attribute; a default taken from the
    // DTD would have given "fromdtd".
    EXPECT_EQ(Root()->getAttribute(a.get(), v.put()), S_FALSE);
    EXPECT_EQ(v.vt(), VT_NULL);
    EXPECT_EQ(XmlOf(doc_.get()).find("fromdtd"), std::string::npos);
    // The document type is a node of the document, with nothing below it.
    ComPtr<IXMLDOMNode> doctype = First(doc_.get());
    ASSERT_TRUE(doctype);
    EXPECT_EQ(TypeOf(doctype.get()), NODE_DOCUMENT_TYPE);
    EXPECT_FALSE(First(doctype.get()));
}

TEST_F(XmlDocument, DocumentsBeyondTheParserLimitsDoNotLoad) {
    // The 300 nested elements are well formed, so depth is the only ground for refusal.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    EXPECT_FALSE(Load(Write("deep.xml", deep)));
    EXPECT_NE(Reason().find("depth"), std::string::npos) << Reason();

    // A single text of 10,000,001 characters, one more than ten million.
    std::string big = "<a>" + std::string(10000001, 'x') + "</a>";
    EXPECT_FALSE(Load(Write("big.xml", big)));
    EXPECT_NE(Reason(), "");
}

TEST_F(XmlDocument, SaveRefusesUrlsAndKeepsTheOldFileOnFailure) {
    ASSERT_TRUE(LoadXml("<r/>"));
    EXPECT_EQ(doc_->save(*Variant::Text("http://127.0.0.1:9/out.xml")), E_ACCESSDENIED);
    EXPECT_EQ(doc_->save(*Variant::Text("")), E_INVALIDARG);
    std::string missingFolder = (dir_ / "no" / "such" / "out.xml").string();
    EXPECT_EQ(doc_->save(*Variant::Text(missingFolder)), E_ACCESSDENIED);

    // An encoding the writer does not know fails before the old file is touched.
    std::string file = Write("kept.xml", "<old/>");
    ComPtr<IXMLDOMProcessingInstruction> pi;
    Bstr target("xml"), data("version='1.0' encoding='NO-SUCH-CHARSET'");
    ASSERT_EQ(doc_->createProcessingInstruction(target.get(), data.get(), pi.put()), S_OK);
    // The encoding is chosen by the "xml" processing instruction placed ahead of the root, so the
    // save meets the unknown name only when it comes to write.
    ASSERT_EQ(doc_->insertBefore(pi.get(), *Variant::Dispatch(Root().get()), nullptr), S_OK);
    EXPECT_EQ(doc_->save(*Variant::Text(file)), E_FAIL);
    EXPECT_EQ(Read(file), "<old/>");
    // The one entry is kept.xml: the failed save left no partial file beside it, and the earlier
    // one did not create the missing folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(XmlDocument, SaveWritesTheDeclaredEncoding) {
    ASSERT_TRUE(LoadXml("<?xml version='1.0' encoding='ISO-8859-1'?><r>Grüße</r>"));
    ComPtr<IXMLDOMProcessingInstruction> pi;
    Bstr target("xml"), data("version=\"1.0\" encoding=\"ISO-8859-1\"");
    ASSERT_EQ(doc_->createProcessingInstruction(target.get(), data.get(), pi.put()), S_OK);
    ComPtr<IXMLDOMNode> first = First(doc_.get());
    // The declaration parsed with the text is the first node. It goes before the new one is
    // inserted, so the document never holds two.
    ASSERT_EQ(doc_->removeChild(first.get(), nullptr), S_OK);
    ASSERT_EQ(doc_->insertBefore(pi.get(), *Variant::Dispatch(Root().get()), nullptr), S_OK);
    std::string file = (dir_ / "latin1.xml").string();
    ASSERT_EQ(doc_->save(*Variant::Text(file)), S_OK);
    // In ISO-8859-1 ü is the single byte FC and ß is DF, where UTF-8 would take two bytes each.
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \xDF escape.
    EXPECT_NE(Read(file).find("Gr\xFC\xDF" "e"), std::string::npos);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(TextOf(Root().get()), "Grüße");
}

TEST_F(XmlDocument, WhitespaceBetweenElementsIsDroppedUnlessPreserved) {
    ASSERT_TRUE(LoadXml("<r>\n  <a> </a>\n  <b xml:space='preserve'>\n  <c/>\n</b>\n</r>"));
    ComPtr<IXMLDOMNode> a = First(Root().get());
    EXPECT_EQ(Name(a.get()), "a");
    EXPECT_FALSE(First(a.get()));   // blank only: dropped
    // That b follows a directly shows the line break between them was dropped as well.
    ComPtr<IXMLDOMNode> b = Next(a.get());
    ComPtr<IXMLDOMNode> keep = First(b.get());
    ASSERT_TRUE(keep);
    EXPECT_EQ(TypeOf(keep.get()), NODE_TEXT);
}

} // namespace
} // namespace xmltest
