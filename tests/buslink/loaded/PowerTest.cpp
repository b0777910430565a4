// The processor power state around the first and last connected camera, on
// each class of system, through BusLink's entry points.
#include "LoadedBusLink.h"

#include <cstring>

namespace {

using namespace loadedtest;
using pfpower::PowerCall;

constexpr uint64_t kSecondCamera = 0x52E7A90000200005ULL;
constexpr uint64_t kOtherHost = 0x0800460000ABCDEFULL;
constexpr uint32_t kValid = 0x56414C44;
constexpr pfpower::SchemeGuid kUserScheme{0x11112222, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};

class Power : public LoadedBusLink {
protected:
    // A system on the user's own scheme, with the cameras on the bus.
    void start(pfbase::OsVersion os, bool getOnlyPowrprof = false) {
        pfpower::MakeActive(kUserScheme);
        a_ = attach();
        b_ = attach(kSecondCamera);
        load(os, "", getOnlyPowrprof);
        ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);
    }
    BusLResult connect(const std::shared_ptr<fw1394::SimCamera>& cam) {
        return api_.ConnectCamera(Lo(cam->uniqueId()), Hi(cam->uniqueId()), nullptr, 0);
    }
    BusLResult disconnect(const std::shared_ptr<fw1394::SimCamera>& cam) {
        return api_.DisconnectCamera(Lo(cam->uniqueId()), Hi(cam->uniqueId()));
    }
    static int Calls(PowerCall c) { return pfpower::CallCount(c); }
    static int PolicyCalls() {
        int n = 0;
        for (PowerCall c : {PowerCall::ReadPolicyMains, PowerCall::ReadPolicyBattery, PowerCall::WritePolicyMains,
                            PowerCall::WritePolicyBattery})
            n += Calls(c);
        return n;
    }
    std::shared_ptr<fw1394::SimCamera> a_, b_;
};

bool SamePolicy(const pfpower::ProcessorPowerPolicy& x, const pfpower::ProcessorPowerPolicy& y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

pfpower::ProcessorPowerPolicy Policy(uint32_t flags, uint32_t count, uint32_t p0, uint32_t p1, uint32_t p2) {
    pfpower::ProcessorPowerPolicy p{};
    p.revision = 1;
    p.flags = flags;
    p.entryCount = count;
    p.entries[0].permissions = p0;
    p.entries[1].permissions = p1;
    p.entries[2].permissions = p2;
    for (auto& e : p.entries) e.settings[0] = 0x5A;   // travels unchanged
    return p;
}

TEST_F(Power, NewerSystemSwitchesAtTheFirstConnectAndRestoresAtTheLastDisconnect) {
    start(kNewer);
    ASSERT_EQ(connect(a_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), kSpecialScheme);
    EXPECT_TRUE(traces_->contains("Disable C3 power states\n"));

    // A second camera saves nothing; the first of two leaving restores nothing.
    ASSERT_EQ(connect(b_), BUSL_OK);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), kSpecialScheme);
    EXPECT_EQ(Calls(PowerCall::GetActiveScheme), 1);
    EXPECT_EQ(Calls(PowerCall::SetActiveScheme), 1);
    EXPECT_FALSE(traces_->contains("Enable C3 power states\n"));

    ASSERT_EQ(disconnect(b_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), kUserScheme);
    EXPECT_TRUE(traces_->contains("Enable C3 power states\n"));
    EXPECT_FALSE(traces_->contains("Error"));
    EXPECT_EQ(PolicyCalls(), 0);
}

TEST_F(Power, OurSchemeActiveBeforeRestoresTheDefaultScheme) {
    pfpower::MakeActive(kSpecialScheme);
    a_ = attach();
    load(kNewer);
    ASSERT_EQ(api_.Init(nullptr, 0), BUSL_OK);
    ASSERT_EQ(connect(a_), BUSL_OK);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), pfpower::kBalancedScheme);
}

TEST_F(Power, FailedConnectWithNothingConnectedChangesNothing) {
    start(kNewer);
    a_->setOwnership(kOtherHost, kValid);
    EXPECT_EQ(connect(a_), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(api_.ConnectCamera(1, 2, nullptr, 0), BUSL_ERR_NOT_HELD);   // nobody serves it
    EXPECT_EQ(Calls(PowerCall::GetActiveScheme), 0);
    EXPECT_EQ(Calls(PowerCall::SetActiveScheme), 0);
    EXPECT_EQ(pfpower::ActiveScheme(), kUserScheme);
}

// A failed or repeated connect beside a connected camera does not save our
// own scheme as the one to restore.
TEST_F(Power, ConnectBesideAConnectedCameraDoesNotSaveAgain) {
    start(kNewer);
    ASSERT_EQ(connect(a_), BUSL_OK);
    EXPECT_EQ(connect(a_), BUSL_ERR_ALREADY_CONNECTED);
    b_->setOwnership(kOtherHost, kValid);
    EXPECT_EQ(connect(b_), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(Calls(PowerCall::GetActiveScheme), 1);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), kUserScheme);
}

TEST_F(Power, SavedSchemeStaysSavedAfterARestore) {
    start(kNewer);
    ASSERT_EQ(connect(a_), BUSL_OK);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    // The user moves on; a disconnect that leaves no camera restores again.
    pfpower::MakeActive(pfpower::kBalancedScheme);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), kUserScheme);
    // A later first connect saves what is active then.
    pfpower::MakeActive(pfpower::kBalancedScheme);
    ASSERT_EQ(connect(a_), BUSL_OK);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), pfpower::kBalancedScheme);
}

struct FailureCase {
    const char* what;
    bool removeOurScheme;
    bool getOnlyPowrprof;
    bool failGet;
    int sets;             // successful or not, over one connect and disconnect
    const char* traces;   // every error text the cycle writes, in order
};

// The switch fails: the restore still puts back what was saved. The library
// lacks the set entry point: error 50 both ways. The active scheme cannot be
// read: nothing is switched that could not be put back, and nothing restored.
const FailureCase kFailures[] = {
    {"OurSchemeMissing", true, false, false, 2, "Error on activating special power scheme\n"},
    {"SetEntryPointMissing", false, true, false, 0,
     "Error on activating special power scheme\nError on restore special power scheme\n"},
    {"ActiveSchemeUnreadable", false, false, true, 0, "Error on activating special power scheme\n"},
};

class PowerFailure : public Power, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PowerFailure, IsTracedOnlyAndTheCameraConnects) {
    const FailureCase& k = GetParam();
    if (k.removeOurScheme) pfpower::RemoveScheme(kSpecialScheme);
    if (k.failGet) pfpower::FailCall(PowerCall::GetActiveScheme, pfpower::kPowerAccessDenied);
    start(kNewer, k.getOnlyPowrprof);
    EXPECT_EQ(connect(a_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), kUserScheme);
    EXPECT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(pfpower::ActiveScheme(), kUserScheme);
    EXPECT_EQ(Calls(PowerCall::GetActiveScheme), 1);
    EXPECT_EQ(Calls(PowerCall::SetActiveScheme), k.sets);
    std::string errors;
    for (size_t at = 0; (at = traces_->text().find("Error", at)) != std::string::npos;) {
        size_t end = traces_->text().find('\n', at);
        errors += traces_->text().substr(at, end + 1 - at);
        at = end;
    }
    EXPECT_EQ(errors, k.traces);
}

INSTANTIATE_TEST_SUITE_P(Newer, PowerFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.what); });

// Both policies are saved, then each has C-states disabled and the promotion
// bit of each entry in use cleared; the last disconnect copies exactly those
// bits back from what was saved.
TEST_F(Power, OlderSystemEditsBothPoliciesAndCopiesTheBitsBack) {
    const auto mains = Policy(0x10, 3, 3, 3, 1);
    const auto battery = Policy(0x20, 2, 3, 2, 3);
    pfpower::SetProcessorPolicy(pfpower::kProcessorPolicyMains, mains);
    pfpower::SetProcessorPolicy(pfpower::kProcessorPolicyBattery, battery);
    start(kOlder);
    ASSERT_EQ(connect(a_), BUSL_OK);
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains), Policy(0x11, 3, 1, 1, 1)));
    // The third entry is not in use.
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyBattery), Policy(0x21, 2, 1, 0, 3)));
    EXPECT_EQ(Calls(PowerCall::GetActiveScheme) + Calls(PowerCall::SetActiveScheme), 0);

    ASSERT_EQ(connect(b_), BUSL_OK);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(Calls(PowerCall::WritePolicyMains), 1);

    // Meanwhile the system changed other parts of the policy: they stay.
    auto changed = Policy(0x111, 3, 5, 1, 1);
    changed.revision = 7;
    pfpower::SetProcessorPolicy(pfpower::kProcessorPolicyMains, changed);
    ASSERT_EQ(disconnect(b_), BUSL_OK);
    auto restored = Policy(0x110, 3, 7, 3, 1);
    restored.revision = 7;
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains), restored));
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyBattery), battery));
    EXPECT_FALSE(traces_->contains("Error"));
}

// The record holds three entries, whatever its count says.
TEST_F(Power, EntryCountAboveThreeEditsTheThreeEntriesOnly) {
    pfpower::SetProcessorPolicy(pfpower::kProcessorPolicyMains, Policy(0, 9, 3, 3, 3));
    start(kOlder);
    ASSERT_EQ(connect(a_), BUSL_OK);
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains), Policy(1, 9, 1, 1, 1)));
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains), Policy(0, 9, 3, 3, 3)));
}

// Saving fails, so nothing is edited; the restore then has nothing saved
// (error 232), which is traced, and changes nothing.
TEST_F(Power, OlderSystemWithNothingSavedChangesNothing) {
    pfpower::FailCall(PowerCall::ReadPolicyBattery, pfpower::kPowerAccessDenied, 1);
    start(kOlder);
    const auto mains = pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains);
    const auto battery = pfpower::ProcessorPolicy(pfpower::kProcessorPolicyBattery);
    ASSERT_EQ(connect(a_), BUSL_OK);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(Calls(PowerCall::WritePolicyMains) + Calls(PowerCall::WritePolicyBattery), 0);
    EXPECT_TRUE(traces_->contains("Error on activating special power policy\n"));
    EXPECT_TRUE(traces_->contains("Error on restore special power policy\n"));
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains), mains));
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyBattery), battery));
}

TEST_F(Power, VersionFiveZeroChangesNothing) {
    start(kFirstOlder);
    ASSERT_EQ(connect(a_), BUSL_OK);
    ASSERT_EQ(disconnect(a_), BUSL_OK);
    EXPECT_EQ(Calls(PowerCall::GetActiveScheme) + Calls(PowerCall::SetActiveScheme) + PolicyCalls(), 0);
    EXPECT_EQ(pfpower::ActiveScheme(), kUserScheme);
}

// Exit disconnects every camera without the disconnect rule; unloading
// without exit drops them. Either way the power state goes back.
class PowerAtEnd : public Power, public ::testing::WithParamInterface<std::tuple<pfbase::OsVersion, bool>> {};

TEST_P(PowerAtEnd, RestoresWhenNoCameraIsLeft) {
    const pfbase::OsVersion os = std::get<0>(GetParam());
    const bool unloadOnly = std::get<1>(GetParam());
    start(os);
    const auto before = pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains);
    ASSERT_EQ(connect(a_), BUSL_OK);
    ASSERT_EQ(connect(b_), BUSL_OK);
    if (unloadOnly) {
        unload();
    } else {
        EXPECT_EQ(api_.Exit(), BUSL_OK);
    }
    EXPECT_EQ(pfpower::ActiveScheme(), kUserScheme);
    EXPECT_TRUE(SamePolicy(pfpower::ProcessorPolicy(pfpower::kProcessorPolicyMains), before));
    EXPECT_TRUE(traces_->contains("Enable C3 power states\n"));
}

INSTANTIATE_TEST_SUITE_P(ExitAndUnload, PowerAtEnd,
                         ::testing::Combine(::testing::Values(kNewer, kOlder), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<pfbase::OsVersion, bool>>& i) {
                             return std::string(std::get<0>(i.param).major == 6 ? "Newer" : "Older") +
                                    (std::get<1>(i.param) ? "Unload" : "Exit");
                         });

} // namespace
