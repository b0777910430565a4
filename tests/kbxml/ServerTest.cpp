// The module frame: registration into the registry's class root, class
// objects, the unload test and the export list.
#include "KBXmlFixture.h"

#include "modules/ExportedNames.h"

#include <fstream>

namespace kbxmltest {
namespace {

using pfreg::Root;

// A failed read comes back as "<missing>", which matches no GUID, path or name, so a comparison in
// ExpectRegistered fails with readable text instead of stopping the test.
std::string Query(const std::string& key) {
    std::string value;
    if (!pfreg::QueryString(Root::ClassesRoot, key, "", &value)) return "<missing>";
    return value;
}

// One row per class of the module. The registration checks and the class object test all walk this
// table, so a class added here is covered by each of them.
struct ClassRow {
    const char* progId;
    CLSID clsid;
    IID iid;
    const char* interfaceName;
};
const ClassRow kClassRows[] = {
    {kbxml::kXmlXProgId, kbxml::kClsidXmlX, kbxml::kIidXmlX, "IXmlX"},
    {kbxml::kXmlDomTagProgId, kbxml::kClsidXmlDomTag, kbxml::kIidXmlDomTag, "IXmlDomTag"},
};

// Four entries per class must agree: ProgID to CLSID, CLSID back to ProgID, CLSID to module path,
// and interface id to name. The path is compared as text, so it has to be spelled as the module
// spells its own.
void ExpectRegistered(const std::string& modulePath) {
    for (const ClassRow& c : kClassRows) {
        const std::string id = GuidToString(c.clsid);
        EXPECT_EQ(Query(std::string(c.progId) + "\\CLSID"), id) << c.progId;
        EXPECT_EQ(Query("CLSID\\" + id + "\\ProgID"), c.progId);
        EXPECT_EQ(Query("CLSID\\" + id + "\\InprocServer32"), modulePath);
        EXPECT_EQ(Query("Interface\\" + GuidToString(c.iid)), c.interfaceName);
    }
}

// Looks for the keys themselves rather than their values, so a key left behind without a value
// fails too.
void ExpectNothingRegistered() {
    for (const ClassRow& c : kClassRows) {
        EXPECT_FALSE(pfreg::KeyExists(Root::ClassesRoot, c.progId)) << c.progId;
        EXPECT_FALSE(pfreg::KeyExists(Root::ClassesRoot, "CLSID\\" + GuidToString(c.clsid)));
        EXPECT_FALSE(pfreg::KeyExists(Root::ClassesRoot, "Interface\\" + GuidToString(c.iid)));
    }
}

// Unregistration gets past its type library step only if this key exists, so tests that need an
// emptied registry write it first.
const std::string kTypeLibKey = "TypeLib\\{708207E3-EACB-11D4-B541-0001020A6875}\\1.0";

TEST_F(KBXmlTest, RegistersBothClassesTwiceAndIsCreatedByProgId) {
    // SetUp registered once already; the second time overwrites.
    EXPECT_EQ(Register(), S_OK);
    ExpectRegistered(KBXmlPath());

    CLSID id;
    ASSERT_EQ(CLSIDFromProgID(u"KBXml.XmlX", &id), S_OK);
    EXPECT_EQ(id, kbxml::kClsidXmlX);
    ComPtr<IDispatch> x = Create(kbxml::kXmlXProgId);
    ASSERT_TRUE(x);
    // The object answers its own dispatch interface too.
    ComPtr<IDispatch> same;
    EXPECT_EQ(x->QueryInterface(kbxml::kIidXmlX, same.putVoid()), S_OK);
    EXPECT_TRUE(Create(kbxml::kXmlDomTagProgId));
}

TEST_F(KBXmlTest, UnregistrationStopsAtTheTypeLibraryThatWasNeverRegistered) {
    // The type library step fails before any class entry is removed, which is why the full
    // registration is still expected right after.
    EXPECT_EQ(Unregister(), SELFREG_E_TYPELIB);
    ExpectRegistered(KBXmlPath());

    // Once a type library is there, it and every class entry go.
    ASSERT_TRUE(pfreg::SetString(Root::ClassesRoot, kTypeLibKey, "", "KBXml"));
    EXPECT_EQ(Unregister(), S_OK);
    EXPECT_FALSE(pfreg::KeyExists(Root::ClassesRoot, kTypeLibKey));
    ExpectNothingRegistered();
    CLSID id;
    EXPECT_EQ(CLSIDFromProgID(u"KBXml.XmlX", &id), CO_E_CLASSSTRING);
}

TEST_F(KBXmlTest, RegistrationReportsAFailedWrite) {
    // A file where the key of the ProgID "KBXml.XmlX" must go.
    ASSERT_EQ(Unregister(), SELFREG_E_TYPELIB);
    // Supplying the type library key lets the second Unregister succeed. That removes the ProgID
    // key, whose place must be free for the blocking file.
    ASSERT_TRUE(pfreg::SetString(Root::ClassesRoot, kTypeLibKey, "", "KBXml"));
    ASSERT_EQ(Unregister(), S_OK);
    // The test registry keeps its keys as folders below the test folder, so a plain file of the
    // same name stops the key from being made.
    const fs::path blocked = folder_ / "registry" / "HKEY_CLASSES_ROOT" / "KBXml.XmlX";
    std::ofstream(blocked) << "in the way";
    EXPECT_EQ(Register(), SELFREG_E_CLASS);
    CLSID id;
    EXPECT_EQ(CLSIDFromProgID(u"KBXml.XmlX", &id), CO_E_CLASSSTRING);

    // Without a registry nothing can be written at all.
    pfreg::ScopedRootFolder none("");
    EXPECT_EQ(Register(), SELFREG_E_CLASS);
}

TEST_F(KBXmlTest, ClassObjectsForBothClassesOnly) {
    auto get = Entry<DllGetClassObjectFn>(kDllGetClassObject);
    for (const ClassRow& c : kClassRows) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(get(c.clsid, IID_IClassFactory, factory.putVoid()), S_OK) << c.progId;
        ComPtr<IDispatch> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.putVoid()), S_OK);
        // Late binding finds the members by name, in table order.
        Bstr name("GetXml");
        // The array only borrows the string's buffer, so name has to outlive the GetIDsOfNames
        // call.
        OLECHAR* names[] = {name.get()};
        DISPID dispid = 0;
        ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
        // Both classes have a member GetXml, each with its own id, so the lookup must use the
        // table of the class that was created.
        EXPECT_EQ(dispid, c.clsid == kbxml::kClsidXmlX ? DISPID(kbxml::kXmlXGetXml) : DISPID(kbxml::kXmlDomTagGetXml));
    }
    // Starts as a non-null value so that the check for null below proves the failing call cleared
    // it. The id passed is that of an interface, which names no class.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(kbxml::kIidXmlX, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(KBXmlTest, UnloadsOnlyWithoutObjectsAndLocks) {
    EXPECT_EQ(CanUnloadNow(), S_OK);
    {
        ComPtr<IDispatch> x = NewXmlX();
        ComPtr<IDispatch> tag = Create(kbxml::kXmlDomTagProgId);
        EXPECT_EQ(CanUnloadNow(), S_FALSE);
        // With x gone the tag object alone must still hold the module; only releasing the last
        // object turns the answer to S_OK.
        x.reset();
        EXPECT_EQ(CanUnloadNow(), S_FALSE);
        tag.reset();
        EXPECT_EQ(CanUnloadNow(), S_OK);
    }
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(Entry<DllGetClassObjectFn>(kDllGetClassObject)(kbxml::kClsidXmlX, IID_IClassFactory,
                                                             factory.putVoid()),
              S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);   // the factory itself
    ASSERT_EQ(factory->LockServer(1), S_OK);
    factory.reset();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);   // the server lock
    // The lock belongs to the module and not to the factory that took it, so a second factory can
    // release it after the first is gone.
    ComPtr<IClassFactory> again;
    ASSERT_EQ(Entry<DllGetClassObjectFn>(kDllGetClassObject)(kbxml::kClsidXmlX, IID_IClassFactory,
                                                             again.putVoid()),
              S_OK);
    ASSERT_EQ(again->LockServer(0), S_OK);
    again.reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);

    // The module-global object of the flat exports keeps nothing loaded,
    // not even with a document attached.
    Entry<void (*)(const char*)>("XmlDomTagAttach")("");
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(KBXmlTest, TheComponentLayerUnloadsTheModuleOnceUnused) {
    ComPtr<IDispatch> x = NewXmlX();
    ASSERT_TRUE(x);
    // Taken while x is alive, so the free call that follows must leave the count unchanged.
    const size_t loaded = LoadedServerCount();   // KBXml and the document's module
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedServerCount(), loaded);
    x.reset();
    CoFreeUnusedLibraries();
    // The fixture's own module handles are still open here, yet the count is 0: it covers only
    // what the component layer loaded.
    EXPECT_EQ(LoadedServerCount(), 0u);
}

TEST_F(KBXmlTest, TheModuleAnnouncesItsLoadedFileToTheLog) {
    // Its own name "KBXml.dll" finds the loaded KBXml.so.
    int starts = 0;
    // The capture is made before the first test, and the fixture keeps one module reference for
    // the whole run. Loading and freeing in every test therefore adds no second start entry.
    for (const tracex::Entry& e : LogSinceStart().entries()) {
        if (e.kind != tracex::Entry::Kind::ModuleStart) continue;
        ++starts;
        EXPECT_EQ(e.text, KBXmlPath());
    }
    EXPECT_EQ(starts, 1);
}

// Needs no fixture, as the names are taken from the module file by its path.
TEST(KBXmlModule, ExportsTheServerEntriesAndTheFlatExportsOnly) {
    std::string error;
    const std::set<std::string> exported = testmodules::ExportedNames(KBXmlPath(), &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::set<std::string> expected = {
        "DllGetClassObject",      "DllCanUnloadNow",         "DllRegisterServer",    "DllUnregisterServer",
        "XmlDomTagAttach",        "XmlDomTagAttachW",        "XmlDomTagDetach",      "XmlDomTagLoadXml",
        "XmlDomTagLoadXmlW",      "XmlDomTagSave",           "XmlDomTagSaveW",       "XmlDomTagGetTagData",
        "XmlDomTagGetTagDataW",   "XmlDomTagGetDataString",  "XmlDomTagGetDataStringW",
        "XmlDomTagGetTagCount",   "XmlDomTagGetTagCountW",   "XmlDomTagSetTagData",  "XmlDomTagSetTagDataW",
        "XmlDomTagAppendTag",     "XmlDomTagAppendTagW",
    };
    // A name listed twice would silently collapse in the set; the count, 4 server entries and 17
    // flat exports, catches that.
    EXPECT_EQ(expected.size(), 4u + 17u);
    // Equality of the sets fails for a missing export and for an additional one alike.
    EXPECT_EQ(exported, expected);
}

} // namespace
} // namespace kbxmltest
