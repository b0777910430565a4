// A settings file whose entity references would read as far more text than
// the file holds is not loaded: its records read as absent, as those of a
// file that is not there.
#include "KBXmlFixture.h"

namespace kbxmltest {
namespace {

std::string SettingsNaming(size_t entityBytes, int references) {
    std::string refs;
    for (int i = 0; i < references; ++i) refs += "&n;";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE Settings [<!ENTITY n \"" + std::string(entityBytes, 'V') +
           "\">]>\n<Settings><Camera><Name DataType=\"string\"><Value>" + refs +
           "</Value></Name></Camera></Settings>\n";
}

TEST_F(KBXmlTest, RecordsOfAFileWhoseEntitiesExpandBeyondTheBoundReadAsAbsent) {
    auto attach = Entry<void (*)(const char*)>("XmlDomTagAttach");
    auto detach = Entry<void (*)()>("XmlDomTagDetach");
    auto getTagData = Entry<VARIANT (*)(const char*, const char*, const char*, int32_t)>("XmlDomTagGetTagData");
    auto name = [&] {
        Variant v;
        *v.put() = getTagData("Settings", "Camera", "Name", 0);
        return v;
    };

    attach(Write("small.xml", SettingsNaming(3, 2)).c_str());
    Variant small = name();
    EXPECT_EQ(small.vt(), VT_BSTR);
    EXPECT_EQ(small.text(), "VVVVVV");
    detach();

    attach(Write("swollen.xml", SettingsNaming(1000, 1100)).c_str());
    EXPECT_EQ(name().vt(), VT_EMPTY);
    detach();
    EXPECT_TRUE(boxes_.boxes().empty());
}

} // namespace
} // namespace kbxmltest
