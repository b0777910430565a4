// Camera ids read from a device's interface path: systems from 6.1 on read
// the unique-id part as one number; older ones read it in two pieces, each
// byte-reversed.
#include "LoadedBusLink.h"

#include "base/Sync.h"

#include <mutex>

namespace {

using namespace loadedtest;

struct Heard {
    std::mutex m;
    std::vector<std::pair<int32_t, uint64_t>> events;   // code, id
    pfbase::Event any{false, false};
};

void BUSL_CALL Listen(int32_t code, uintptr_t user, uint32_t, uint32_t, uint32_t lo, uint32_t hi) {
    auto* h = reinterpret_cast<Heard*>(user);
    {
        std::lock_guard<std::mutex> g(h->m);
        h->events.emplace_back(code, (uint64_t(hi) << 32) | lo);
    }
    h->any.set();
}

struct IdCase {
    pfbase::OsVersion os;
    uint64_t id;   // as GenCB reports it
};

class ArrivalId : public LoadedBusLink, public ::testing::WithParamInterface<IdCase> {};

TEST_P(ArrivalId, FollowsTheSystemsForm) {
    auto heard = std::make_shared<Heard>();
    load(GetParam().os);
    ASSERT_EQ(api_.Init(&Listen, reinterpret_cast<uintptr_t>(heard.get())), BUSL_OK);
    // Its path's unique-id part is "0123456789ABCDEF".
    attach(0x0123456789ABCDEFULL);
    ASSERT_EQ(heard->any.wait(5000), pfbase::WaitResult::Signaled);
    ASSERT_EQ(api_.Exit(), BUSL_OK);   // no callback runs after this
    std::lock_guard<std::mutex> g(heard->m);
    ASSERT_EQ(heard->events.size(), 1u);
    EXPECT_EQ(heard->events[0], std::make_pair(int32_t(BUSL_GEN_OTHER_ARRIVED), GetParam().id));
    char trace[64];
    std::snprintf(trace, sizeof trace, "1394-DeviceGUID=0x%016llx\n", static_cast<unsigned long long>(GetParam().id));
    EXPECT_TRUE(traces_->contains(trace)) << traces_->text();
}

// Split form: "0123456789" gives 0x23456789 reversed for the low half,
// "ABCDEF" padded to "00ABCDEF" gives 0x00ABCDEF reversed for the high half.
INSTANTIATE_TEST_SUITE_P(Systems, ArrivalId,
                         ::testing::Values(IdCase{kNewer, 0x0123456789ABCDEFULL},
                                           IdCase{kOlder, 0xEFCDAB0089674523ULL}),
                         [](const ::testing::TestParamInfo<IdCase>& i) {
                             return i.param.os.major == 6 ? std::string("Newer") : std::string("Older");
                         });

} // namespace
