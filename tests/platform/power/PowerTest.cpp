/*
 * Checks the store of power schemes and processor policies: what may be activated, which arguments
 * are refused, and how failures can be injected. All calls work on one process-wide state holding
 * the known schemes, the active scheme, one policy for mains and one for battery, call counts and
 * armed failures. The tests read results back through direct accessors such as ActiveScheme and
 * ProcessorPolicy, so a refused call can be shown to have left the state as it was. The last case
 * reaches the same state through a library loaded at run time.
 */
#include "power/Power.h"

#include "base/Alloc.h"
#include "base/Module.h"
#include "base/Path.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace {

using namespace pfpower;

// A fresh state does not know this scheme; a test must pass it to AddScheme before it can be
// activated.
constexpr SchemeGuid kOther{0xA4508C17, 0x2674, 0x4CB7, {0xBA, 0x1B, 0x33, 0x38, 0xC8, 0xAB, 0xE9, 0xA9}};

// The state outlives a single test, so it is reset on both sides: added schemes, counts and armed
// failures neither reach a test here nor stay behind after it.
class Power : public ::testing::Test {
protected:
    void SetUp() override { ResetPowerState(); }
    void TearDown() override { ResetPowerState(); }
};

TEST_F(Power, OnlyASchemeTheSystemHasCanBeActivated) {
    SchemeGuid* active = nullptr;
    ASSERT_EQ(GetActiveScheme(&active), kPowerOk);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(*active, kBalancedScheme);
    // GetActiveScheme hands out an allocated GUID that the caller owns and releases with
    // pfbase::Free.
    pfbase::Free(active);

    EXPECT_EQ(SetActiveScheme(&kOther), kPowerNoSuchScheme);
    EXPECT_EQ(ActiveScheme(), kBalancedScheme);
    AddScheme(kOther);
    EXPECT_EQ(SetActiveScheme(&kOther), kPowerOk);
    EXPECT_EQ(ActiveScheme(), kOther);
    // The active scheme outlives its entry; it cannot be activated again.
    RemoveScheme(kOther);
    EXPECT_EQ(ActiveScheme(), kOther);
    EXPECT_EQ(SetActiveScheme(&kBalancedScheme), kPowerOk);
    EXPECT_EQ(SetActiveScheme(&kOther), kPowerNoSuchScheme);
    // Refused calls count too: two activations succeeded and two answered kPowerNoSuchScheme.
    EXPECT_EQ(CallCount(PowerCall::SetActiveScheme), 4);
}

TEST_F(Power, BadArgumentsChangeNothing) {
    EXPECT_EQ(GetActiveScheme(nullptr), kPowerBadParameter);
    EXPECT_EQ(SetActiveScheme(nullptr), kPowerBadParameter);
    // A marker address that is only compared, never dereferenced. It shows that the out pointer is
    // not written when the call fails.
    SchemeGuid* untouched = reinterpret_cast<SchemeGuid*>(uintptr_t(0x10));
    {
        // The block ends the forced allocation failure before the rest of the test runs.
        pfbase::AllocationFailureScope failing(1);
        EXPECT_EQ(GetActiveScheme(&untouched), kPowerNoMemory);
    }
    EXPECT_EQ(untouched, reinterpret_cast<SchemeGuid*>(uintptr_t(0x10)));

    ProcessorPowerPolicy p{};
    // The fill pattern makes a partial write by a refused read show up in the memcmp below.
    std::memset(&p, 0xCC, sizeof p);
    const ProcessorPowerPolicy before = p;
    // The size has to match exactly: one byte short and four bytes over are both refused.
    EXPECT_EQ(ReadProcessorPolicy(kProcessorPolicyMains, &p, sizeof p - 1), kPowerBadSize);
    EXPECT_EQ(ReadProcessorPolicy(kProcessorPolicyMains, &p, sizeof p + 4), kPowerBadSize);
    EXPECT_EQ(ReadProcessorPolicy(17, &p, sizeof p), kPowerBadParameter);
    EXPECT_EQ(ReadProcessorPolicy(kProcessorPolicyBattery, nullptr, sizeof p), kPowerBadParameter);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);

    const ProcessorPowerPolicy stored = ProcessorPolicy(kProcessorPolicyMains);
    // p still holds the 0xCC pattern, so a write that got through would make the stored mains
    // policy differ from the copy taken above.
    EXPECT_EQ(WriteProcessorPolicy(kProcessorPolicyMains, &p, 75), kPowerBadSize);
    EXPECT_EQ(WriteProcessorPolicy(20, &p, sizeof p), kPowerBadParameter);
    EXPECT_EQ(WriteProcessorPolicy(kProcessorPolicyMains, nullptr, sizeof p), kPowerBadParameter);
    const ProcessorPowerPolicy now = ProcessorPolicy(kProcessorPolicyMains);
    EXPECT_EQ(std::memcmp(&now, &stored, sizeof now), 0);
}

TEST_F(Power, PoliciesOfTheTwoLevelsAreKeptApart) {
    ProcessorPowerPolicy p{};
    ASSERT_EQ(ReadProcessorPolicy(kProcessorPolicyBattery, &p, sizeof p), kPowerOk);
    EXPECT_EQ(p.entryCount, 3u);
    EXPECT_EQ(p.flags & kDisableCStates, 0u);
    for (const auto& e : p.entries) EXPECT_EQ(e.permissions, kAllowDemotion | kAllowPromotion);

    // Both a flag and one entry are changed, so a mix-up of the levels would show in either part
    // of the mains policy.
    p.flags |= kDisableCStates;
    p.entries[1].permissions = kAllowDemotion;
    ASSERT_EQ(WriteProcessorPolicy(kProcessorPolicyBattery, &p, sizeof p), kPowerOk);
    const ProcessorPowerPolicy battery = ProcessorPolicy(kProcessorPolicyBattery);
    const ProcessorPowerPolicy mains = ProcessorPolicy(kProcessorPolicyMains);
    EXPECT_EQ(std::memcmp(&battery, &p, sizeof p), 0);
    EXPECT_EQ(mains.flags & kDisableCStates, 0u);
    EXPECT_EQ(mains.entries[1].permissions, kAllowDemotion | kAllowPromotion);
}

// An armed failure answers the next calls of its kind, counts them and
// changes nothing; the other kinds go on working.
TEST_F(Power, InjectedFailuresAnswerAndChangeNothing) {
    AddScheme(kOther);
    // Armed for two calls: the first two are denied, the third activates kOther, and the count is
    // 3 because denied calls are included.
    FailCall(PowerCall::SetActiveScheme, kPowerAccessDenied, 2);
    EXPECT_EQ(SetActiveScheme(&kOther), kPowerAccessDenied);
    EXPECT_EQ(SetActiveScheme(&kOther), kPowerAccessDenied);
    EXPECT_EQ(ActiveScheme(), kBalancedScheme);
    EXPECT_EQ(SetActiveScheme(&kOther), kPowerOk);
    EXPECT_EQ(CallCount(PowerCall::SetActiveScheme), 3);

    // Without a number the failure does not wear off after one call; all three writes below are
    // denied, and only the reset ends it.
    FailCall(PowerCall::WritePolicyMains, kPowerAccessDenied);
    ProcessorPowerPolicy p = ProcessorPolicy(kProcessorPolicyMains);
    p.flags |= kDisableCStates;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WriteProcessorPolicy(kProcessorPolicyMains, &p, sizeof p), kPowerAccessDenied);
    // The flag was set in the local copy only; the stored mains policy still has its initial flags
    // of 0.
    EXPECT_EQ(ProcessorPolicy(kProcessorPolicyMains).flags, 0u);
    // Failures are armed per kind of call, so a battery write passes while mains writes are
    // denied.
    EXPECT_EQ(WriteProcessorPolicy(kProcessorPolicyBattery, &p, sizeof p), kPowerOk);
    EXPECT_EQ(CallCount(PowerCall::WritePolicyMains), 3);

    ResetPowerState();
    EXPECT_EQ(CallCount(PowerCall::WritePolicyMains), 0);
    // The reset dropped the armed failure along with the count, so the write denied above now
    // succeeds.
    EXPECT_EQ(WriteProcessorPolicy(kProcessorPolicyMains, &p, sizeof p), kPowerOk);
}

// powrprof.so offers the two scheme entry points by name, over the same state.
TEST_F(Power, PowerProfileLibraryExportsTheSchemeEntryPoints) {
    // The library is looked for in the folder of the module that contains ResetPowerState, not in
    // the working directory or the loader's search path.
    std::string self;
    ASSERT_TRUE(pfbase::ModulePathOf(reinterpret_cast<const void*>(&ResetPowerState), &self));
    void* lib = dlopen(pfbase::JoinPath(pfbase::DirName(self), "powrprof.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto get = reinterpret_cast<PowerGetActiveSchemeFn>(dlsym(lib, "PowerGetActiveScheme"));
    auto set = reinterpret_cast<PowerSetActiveSchemeFn>(dlsym(lib, "PowerSetActiveScheme"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(set, nullptr);
    // Added through the directly linked function and then activated through the loaded library,
    // which works only if both use one state.
    AddScheme(kOther);
    EXPECT_EQ(set(nullptr, &kOther), kPowerOk);
    SchemeGuid* active = nullptr;
    ASSERT_EQ(get(nullptr, &active), kPowerOk);
    EXPECT_EQ(*active, kOther);
    // Memory handed out by the library is released with the same pfbase::Free as a direct call's
    // result.
    pfbase::Free(active);
    dlclose(lib);
}

} // namespace
