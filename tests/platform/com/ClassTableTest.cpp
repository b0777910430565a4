/*
 * Drives the COM runtime end to end against a real server module, ComTestServer.so. A test first
 * calls the module's registration entry, which writes to a registry root kept in the test's own
 * folder; creation then finds the class there, loads the module and returns an object that is
 * called through IDispatch. Objects and server locks keep the module loaded, and
 * CoFreeUnusedLibraries unloads it once neither is left, which LoadedServerCount makes visible.
 * The last tests need no server: they check the initialisation state and the error slot that each
 * thread has for itself.
 */
#include "TestServer.h"

#include "../TestFolder.h"

#include "com/ClassFactory.h"
#include "com/Dispatch.h"
#include "com/ErrorInfo.h"
#include "com/Runtime.h"

#include "base/Module.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace pfcom;

namespace {

namespace fs = std::filesystem;

std::string ServerPath() {
    // The server lies beside the test program. Its folder is taken from the running executable, so
    // the tests do not depend on the working directory.
    return (fs::read_symlink("/proc/self/exe").parent_path() / "ComTestServer.so").string();
}

// Calls one of the server module's own entries, as an installer does.
HRESULT CallServerEntry(const char* name) {
    pfbase::ModuleHandle h = pfbase::LoadModule(ServerPath());
    // A module that does not load and a module without the entry give different codes, so a failed
    // ASSERT tells which it was.
    if (!h) return CO_E_DLLNOTFOUND;
    // The one function type serves for registering and unregistering, as both entries take nothing
    // and return an HRESULT.
    auto entry = reinterpret_cast<DllRegisterServerFn>(pfbase::ModuleSymbol(h, name));
    HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    // The module is needed only during the call; what the entry wrote stays in the registry, and a
    // later creation loads the module for itself.
    pfbase::FreeModule(h);
    return hr;
}

// Gives each test a COM-initialised thread and an empty registry of its own, so a class registered
// by one test is unknown to the next.
class ClassTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override {
        CoUninitialize();
        // The test body's local pointers are gone by now, so this sweep can unload the module and
        // the next test starts without it.
        CoFreeUnusedLibraries();
    }

    // A failure is recorded here but does not end the test; the pointer is then null, which is why
    // callers assert it before use.
    ComPtr<IDispatch> CreateCalculator() {
        ComPtr<IDispatch> d;
        EXPECT_EQ(CreateInstanceByProgID(comtest::kProgId, IID_IDispatch, d.putVoid()), S_OK);
        return d;
    }

    // Must be declared before registry_: members are built in this order, and the registry root is
    // placed at this folder's path. Destruction runs the other way, so the root is let go before
    // the folder.
    pftest::TestFolder folder_{"pfcom"};
    pfreg::ScopedRootFolder registry_{folder_.path().string()};
};

TEST_F(ClassTable, RegisteredClassIsCreatedInvokedAndReleased) {
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);
    CLSID id;
    ASSERT_EQ(CLSIDFromProgID(u"comtest.CALCULATOR", &id), S_OK);
    EXPECT_EQ(id, comtest::kClsid);

    ComPtr<IDispatch> calc = CreateCalculator();
    ASSERT_TRUE(calc);
    EXPECT_EQ(LoadedServerCount(), 1u);

    Variant args[] = {Variant::I4(40), Variant::Text("2")};   // text converted to I4
    Variant result;
    // The count of 0 decides, not the pointer: kAdd takes two arguments and is refused before it
    // computes anything.
    ASSERT_EQ(DispatchInvoke(calc.get(), comtest::kAdd, DISPATCH_METHOD, args[0].get(), 0, nullptr,
                             nullptr),
              DISP_E_BADPARAMCOUNT);
    // These are plain copies of the structures and own nothing; the string inside still belongs to
    // args, so wire is never cleared. The call adds 40 and the converted "2" to 42.
    VARIANT wire[] = {*args[0], *args[1]};
    ASSERT_EQ(DispatchInvoke(calc.get(), comtest::kAdd, DISPATCH_METHOD, wire, 2, result.put(),
                             nullptr),
              S_OK);
    EXPECT_EQ(result.vt(), VT_I4);
    EXPECT_EQ(result->lVal, 42);

    // Arguments arrive in the order given, though the wire holds them reversed.
    Variant a = Variant::Text("Vor"), b = Variant::Text("wärts");
    VARIANT texts[] = {*a, *b};
    ASSERT_EQ(DispatchInvoke(calc.get(), comtest::kConcat, DISPATCH_METHOD, texts, 2, result.put(),
                             nullptr),
              S_OK);
    EXPECT_EQ(result.text(), "Vorwärts");

    // The object can hand itself out; the caller owns that reference.
    ASSERT_EQ(DispatchInvoke(calc.get(), comtest::kSelf, DISPATCH_METHOD, nullptr, 0, result.put(),
                             nullptr),
              S_OK);
    ASSERT_EQ(result.vt(), VT_DISPATCH);
    EXPECT_EQ(result->pdispVal, calc.get());
    // Gives back the reference that the result holds. Without it the object would outlive
    // calc.reset(), and the module would still be counted below.
    VariantClear(result.put());

    // Released: the module may go, and CoFreeUnusedLibraries unloads it.
    calc.reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedServerCount(), 0u);
}

TEST_F(ClassTable, ModuleStaysWhileAnObjectLives) {
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);
    ComPtr<IDispatch> calc = CreateCalculator();
    ASSERT_TRUE(calc);
    // Asks for unloading while calc is alive; were the module taken away here, the call below
    // would jump into unmapped code.
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedServerCount(), 1u);
    Variant r;
    Variant x = Variant::R8(5);
    EXPECT_EQ(DispatchInvoke(calc.get(), comtest::kHalf, DISPATCH_METHOD, x.get(), 1, r.put(), nullptr),
              S_OK);
    EXPECT_EQ(r->dblVal, 2.5);
}

TEST_F(ClassTable, DispatchErrorsNameTheFault) {
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);
    ComPtr<IDispatch> calc = CreateCalculator();
    ASSERT_TRUE(calc);

    // A member's own failure: a dispatch exception with its 16-bit code.
    EXCEPINFO e{};
    Variant code = Variant::I2(-2);   // 0xFFFE as a 16-bit code
    EXPECT_EQ(DispatchInvoke(calc.get(), comtest::kFail, DISPATCH_METHOD, code.get(), 1, nullptr, &e),
              DISP_E_EXCEPTION);
    EXPECT_EQ(e.wCode, 0xFFFE);
    EXPECT_EQ(Utf8FromBstr(e.bstrDescription), "Calculation failed");
    EXPECT_EQ(Utf8FromBstr(e.bstrSource), "ComTestServer");
    EXPECT_EQ(Utf8FromBstr(e.bstrHelpFile), "calc.hlp");
    EXPECT_EQ(e.dwHelpContext, 42u);
    // By COM's rules the three strings in the structure belong to the caller, so they are freed
    // here.
    ClearExcepInfo(&e);

    // An argument that does not convert: its index on the wire.
    Variant one = Variant::I4(1), bad = Variant::Text("zwei");
    VARIANT wire[] = {*bad, *one};   // the last argument first
    // Invoke is called directly, because DispatchInvoke takes arguments in call order and does not
    // hand out the index of a bad one. Here wire[0] is the second argument of kAdd.
    DISPPARAMS params{wire, nullptr, 2, 0};
    // Starts at an index that no argument has, so the 0 expected below must have been written by
    // the call.
    uint32_t argErr = 99;
    EXPECT_EQ(calc->Invoke(comtest::kAdd, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                           &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);

    // Unknown members, property puts and named arguments are refused.
    EXPECT_EQ(calc->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // COM reserves id 0 for an object's default member; this one has none and treats the id as
    // unknown.
    EXPECT_EQ(calc->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(calc->Invoke(comtest::kAdd, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr,
                           nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    DISPID named = 0;
    // Two arguments in all, one of them named; a single named argument is enough for the refusal.
    DISPPARAMS withNames{wire, &named, 2, 1};
    EXPECT_EQ(calc->Invoke(comtest::kAdd, IID_NULL, 0, DISPATCH_METHOD, &withNames, nullptr,
                           nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // The parameter block itself is null here, which is told apart from a block holding no
    // arguments.
    EXPECT_EQ(calc->Invoke(comtest::kAdd, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr,
                           nullptr),
              E_INVALIDARG);

    // Names resolve to the table order, without regard to case.
    Bstr name("CONCAT");
    // Holds borrowed pointers; the Bstr objects own the texts and have to outlive the calls.
    OLECHAR* names[] = {name.get()};
    DISPID id = 0;
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, comtest::kConcat);
    Bstr unknown("Divide");
    names[0] = unknown.get();
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // A failed lookup overwrites the id, so the kConcat left by the lookup before cannot be taken
    // for an answer.
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // Clients name members with plain strings too; nothing before the text is read.
    OLECHAR plain[] = u"Concat";
    // A BSTR keeps its byte length in front of the first character. This array has no such prefix,
    // so its length has to be found from the terminator.
    names[0] = plain;
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, comtest::kConcat);
    // A null name is answered like an unknown one.
    names[0] = nullptr;
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(ClassTable, ReferencesPassedByReferenceAreLookedThrough) {
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);
    ComPtr<IDispatch> calc = CreateCalculator();
    ASSERT_TRUE(calc);
    Bstr text("by reference");
    // ref stores the address of this variable, not the string, so slot must live until the call is
    // over. Nothing here passes ownership to ref, and it is not cleared.
    BSTR slot = text.get();
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &slot;
    Variant r;
    ASSERT_EQ(DispatchInvoke(calc.get(), comtest::kEcho, DISPATCH_METHOD, &ref, 1, r.put(), nullptr),
              S_OK);
    EXPECT_EQ(r.vt(), VT_BSTR);
    EXPECT_EQ(r.text(), "by reference");
    // The result is a string of its own. If it were the same pointer, text and r would both free
    // it.
    EXPECT_NE(r->bstrVal, text.get());
}

TEST_F(ClassTable, UnknownClassesAreRefused) {
    const CLSID other = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    // A non-null start value shows that a failed creation sets the pointer to null and does not
    // merely leave it alone.
    void* obj = reinterpret_cast<void*>(1);

    // Nothing registered at all.
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(CreateInstanceByProgID("ComTest.Nothing", IID_IUnknown, &obj), CO_E_CLASSSTRING);
    // The platform's HTTP request object is not provided.
    EXPECT_EQ(CreateInstanceByProgID("Microsoft.XMLHTTP", IID_IUnknown, &obj), CO_E_CLASSSTRING);

    // The server module refuses a class id it does not serve.
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);
    // Enters a foreign class id with the path of the real server. The module loads, and the
    // refusal then comes from its own class lookup, hence a code other than that for an
    // unregistered class.
    ASSERT_TRUE(pfreg::SetString(pfreg::Root::ClassesRoot,
                                 "CLSID\\" + GuidToString(other) + "\\InprocServer32", "",
                                 ServerPath()));
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(obj, nullptr);

    // A registered path that does not load, and a class id that is no GUID.
    ASSERT_TRUE(pfreg::SetString(pfreg::Root::ClassesRoot,
                                 "CLSID\\" + GuidToString(other) + "\\InprocServer32", "",
                                 (folder_ / "Missing.dll").string()));
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj),
              CO_E_DLLNOTFOUND);
    // The program name exists this time, but its class id does not parse; the caller sees the same
    // code as for an unknown name.
    ASSERT_TRUE(pfreg::SetString(pfreg::Root::ClassesRoot, "ComTest.Broken\\CLSID", "", "{nonsense}"));
    EXPECT_EQ(CreateInstanceByProgID("ComTest.Broken", IID_IUnknown, &obj), CO_E_CLASSSTRING);
}

TEST_F(ClassTable, UnregisteredClassCannotBeCreatedAgain) {
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);   // twice is fine
    // The temporary pointer is released at the end of this statement, so no object is alive when
    // the class is unregistered.
    ASSERT_TRUE(CreateCalculator());
    ASSERT_EQ(CallServerEntry(kDllUnregisterServer), S_OK);
    EXPECT_FALSE(pfreg::KeyExists(pfreg::Root::ClassesRoot, comtest::kProgId));
    EXPECT_FALSE(pfreg::KeyExists(pfreg::Root::ClassesRoot, "CLSID\\" + GuidToString(comtest::kClsid)));
    void* obj = nullptr;
    EXPECT_EQ(CreateInstanceByProgID(comtest::kProgId, IID_IDispatch, &obj), CO_E_CLASSSTRING);
    // No sweep has run since the creation above, so the refusal comes from the missing registry
    // entry and not from an unloaded module. By name the lookup already fails one step earlier,
    // with a different code.
    EXPECT_EQ(CoCreateInstance(comtest::kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &obj),
              REGDB_E_CLASSNOTREG);
    // Removing what is not there succeeds too.
    EXPECT_EQ(CallServerEntry(kDllUnregisterServer), S_OK);
}

TEST_F(ClassTable, FactoryRefusesAggregationAndCountsServerLocks) {
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(comtest::kClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.putVoid()),
              S_OK);
    void* obj = nullptr;
    // Any non-null outer object is a request for aggregation, so the factory itself will do.
    ComPtr<IUnknown> outer = ComPtr<IUnknown>::QueryFrom(factory.get());
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &obj), CLASS_E_NOAGGREGATION);
    // The class can be created but lacks this interface; the failure leaves obj null.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IErrorInfo, &obj), E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);
    ASSERT_EQ(factory->LockServer(1), S_OK);
    // outer and factory both refer to the factory object. Both must go, or the module would be
    // held by a reference and the lock would prove nothing.
    outer.reset();
    factory.reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedServerCount(), 1u);   // the server lock holds it
    // The lock counts for the module, not for the factory that set it, so a newly fetched factory
    // can undo it.
    ASSERT_EQ(CoGetClassObject(comtest::kClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.putVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(0), S_OK);
    factory.reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedServerCount(), 0u);
}

TEST_F(ClassTable, TypeLibraryIsRemovedOnlyWhenRegistered) {
    const GUID lib = {0x708207E3, 0xEACB, 0x11D4, {0xB5, 0x41, 0x00, 0x01, 0x02, 0x0A, 0x68, 0x75}};
    // Nothing is registered yet, and unlike the server's own unregister entry this call reports
    // that as an error.
    EXPECT_EQ(UnRegisterTypeLib(lib, 1, 0, 0, SYS_WIN64), TYPE_E_REGISTRYACCESS);
    // The key is built from the arguments: major 1 and minor 0 give "1.0", and below it come the
    // language 0 and the platform win64.
    const std::string key = "TypeLib\\" + GuidToString(lib) + "\\1.0";
    ASSERT_EQ(pfreg::CreateKey(pfreg::Root::ClassesRoot, key + "\\0\\win64", true), pfreg::kRegOk);
    EXPECT_EQ(UnRegisterTypeLib(lib, 1, 0, 0, SYS_WIN64), S_OK);
    // The whole version key has to be gone, not just the platform key beneath it.
    EXPECT_FALSE(pfreg::KeyExists(pfreg::Root::ClassesRoot, key));
}

TEST_F(ClassTable, ThreadsCreateAndInvokeAtOnce) {
    ASSERT_EQ(CallServerEntry(kDllRegisterServer), S_OK);
    constexpr int kThreads = 4;
    constexpr int kObjects = 25;
    // Sized before the threads start, with one slot per thread. Each thread writes only to its own
    // slot, so neither vector needs a lock or moves its elements.
    std::vector<std::vector<ComPtr<IDispatch>>> held(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while the threads run; the rest is
        // shared by reference and outlives them.
        threads.emplace_back([&, t] {
            // Initialisation belongs to the thread, so the fixture's own does not cover these.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < kObjects; ++i) {
                ComPtr<IDispatch> d;
                Variant args[] = {Variant::I4(t), Variant::I4(i)};
                VARIANT wire[] = {*args[0], *args[1]};
                Variant r;
                // The order matters: a failed creation stops the test before the null pointer is
                // used. Otherwise the sum must match, such as 3 + 24 = 27 for the last object of
                // the last thread.
                if (CreateInstanceByProgID(comtest::kProgId, IID_IDispatch, d.putVoid()) != S_OK ||
                    DispatchInvoke(d.get(), comtest::kAdd, DISPATCH_METHOD, wire, 2, r.put(), nullptr) != S_OK ||
                    r->lVal != t + i)
                    ++failures[t];
                // Kept until the end: the module must stay while they live.
                held[t].push_back(d);
            }
            CoUninitialize();
        });
    }
    // Unloading is asked for all the while; it must never take the module
    // from under a creation.
    std::thread sweeper([&] {
        while (!done) CoFreeUnusedLibraries();
    });
    // The workers are joined before done is set, so the sweeps go on for as long as anything is
    // created. The joins also make the failure counts readable here without a lock.
    for (auto& th : threads) th.join();
    done = true;
    sweeper.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    // The 100 objects outlived their threads and held the module through all the sweeps.
    EXPECT_EQ(LoadedServerCount(), 1u);
    held.clear();
    CoFreeUnusedLibraries();
    EXPECT_EQ(LoadedServerCount(), 0u);
}

// Uses a new thread because initialisation counts per thread: this one has none, whatever the main
// thread did. The check comes before the class is looked up, and the pointer is still set to null.
TEST(ComThreads, CreationNeedsAnInitialisedThread) {
    void* obj = reinterpret_cast<void*>(1);
    HRESULT hr = S_OK;
    std::thread t([&] {
        hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj);
    });
    t.join();
    EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
    EXPECT_EQ(obj, nullptr);
}

// S_FALSE is a success and counts as one more level, while the refused change of model does not.
// Three calls therefore need only two CoUninitialize calls.
TEST(ComThreads, InitialisationNestsPerThreadAndKeepsItsModel) {
    std::thread t([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        CoUninitialize();
        // Fully uninitialised: another model may be chosen now.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    });
    t.join();
}

TEST(ErrorInfo, EachThreadHasItsOwnSlotAndReadingTakesIt) {
    // Fills the slot of the calling thread only; the thread below finds its own empty and gets a
    // null pointer with S_FALSE.
    ReportError(E_FAIL, "broken", "Here", "help.chm", 7);
    std::thread t([] {
        IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
        EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
        EXPECT_EQ(none, nullptr);
    });
    t.join();
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    Bstr d, s, f;
    uint32_t ctx = 0;
    EXPECT_EQ(info->GetDescription(d.put()), S_OK);
    EXPECT_EQ(info->GetSource(s.put()), S_OK);
    EXPECT_EQ(info->GetHelpFile(f.put()), S_OK);
    EXPECT_EQ(info->GetHelpContext(&ctx), S_OK);
    EXPECT_EQ(d.utf8(), "broken");
    EXPECT_EQ(s.utf8(), "Here");
    EXPECT_EQ(f.utf8(), "help.chm");
    EXPECT_EQ(ctx, 7u);
    IErrorInfo* again = nullptr;
    // The first read moved the object out of the slot, so a second finds nothing.
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
}

} // namespace
