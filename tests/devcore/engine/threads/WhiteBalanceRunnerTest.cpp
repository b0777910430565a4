/*
 * Checks the white-balance runner against a fake interface that records what it receives and
 * blocks inside its image run until the test lets it go. A request passes from the runner to the
 * fake, and the outcome comes back through OnResult, which fills a Result found through the
 * context value and wakes the waiting test. Calibration and settings are checked with direct
 * calls. The blocking makes the busy state reproducible without timing.
 */
#include "EngineFixture.h"

#include "engine/WhiteBalanceRunner.h"

#include <pixcore/PavetAWBInterface.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace devcore;
using enginetest::Planes;

namespace {

// A white-balance interface whose image run waits for the test and answers
// what the test set.
class FakeAwb : public PavetAWBInterface {
public:
    int GetVersion(int*, int*, int*) override { return 0; }
    int GetLastError() override { return 0; }
    int SetFarbMatrix(double*) override { return 0; }
    int GetFarbMatrix(double*) override { return 0; }
    int SetGwMax(int gw) override { gwMax = gw; return 0; }
    // Reads back what SetGwMax stored, unlike the other getters here, which leave their output
    // untouched.
    int GetGwMax(int* gw) override { *gw = gwMax; return 0; }
    // Records the first component and appends a letter, so a test can check both the value and the
    // order of the two reference calls.
    int SetReferenzWeissA(double* rgb) override { a = rgb[0]; order.push_back('A'); return 0; }
    int GetReferenzWeissA(double*) override { return 0; }
    int SetReferenzWeissB(double* rgb) override { b = rgb[0]; order.push_back('B'); return 0; }
    int GetReferenzWeissB(double*) override { return 0; }
    int SetParameter(int*, double*) override { return 0; }
    int GetParameter(int*, double*) override { return 0; }
    int AWBAusBildMitHistogramm(int, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, double*, double*, double*,
                                int*, int*) override {
        return 0;
    }
    int AWBAusBild(int, CI2Matrix* red, CI2Matrix*, CI2Matrix*, double* white, int* q1, int* q2) override {
        std::unique_lock<std::mutex> hold(m);
        entered = true;
        cv.notify_all();
        // Waiting releases the mutex, which lets WaitEntered and Release take it while the run is
        // held here.
        cv.wait(hold, [&] { return released; });
        // The input is noted before the result is examined, so it is recorded for failing runs
        // too.
        seenRows = red->rows;
        seenFirst = red->data[0];
        // A failing run leaves the three white values and both quality outputs unwritten.
        if (result != 0) return result;
        white[0] = 0.5;
        white[1] = 1.0;
        white[2] = 0.25;
        *q1 = 77;
        *q2 = second;
        return 0;
    }
    int AWBAusBild2(int, CI2Matrix*, double*, double*, double*, int) override { return 0; }

    void WaitEntered() {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> hold(m);
        // The flag is not reset, so once released, later runs on the same fake pass straight
        // through.
        released = true;
        cv.notify_all();
    }

    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
    int result = 0;
    int second = 100;
    int seenRows = 0;
    int seenFirst = 0;
    int gwMax = 0;
    double a = 0, b = 0;
    std::vector<char> order;
};

struct Result {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Starts at a value that no test here expects, so an unset status cannot pass as a real one.
    int status = -1;
    double factors[3] = {};
    int quality = 0;

    bool Wait() {
        std::unique_lock<std::mutex> hold(m);
        // The limit turns a lost callback into a failed assertion after ten seconds instead of a
        // hanging test.
        return cv.wait_for(hold, std::chrono::seconds(10), [&] { return done; });
    }
};

void DVC_CALL OnResult(int32_t status, const double* factors, int32_t quality, uintptr_t context) {
    auto* r = reinterpret_cast<Result*>(context);
    std::lock_guard<std::mutex> hold(r->m);
    r->status = status;
    for (int k = 0; k < 3; ++k) r->factors[k] = factors[k];
    r->quality = quality;
    r->done = true;
    // Notifying under the lock keeps a woken test from leaving Wait, and destroying the Result,
    // before notify_all is finished.
    r->cv.notify_all();
}

struct Runner {
    TKThreadedMessageQueue queue;
    FakeAwb fake;
    PavetAWBInterface* awb = &fake;
    CWhiteBalanceRunner runner{queue, awb};
    // Stops the queue in the destructor body, before the members go: the runner is destroyed
    // first, then the fake, and the queue last.
    ~Runner() { queue.Stop(); }
};

} // namespace

TEST(WhiteBalanceRunner, LightCalibrationStatuses) {
    Runner r;
    struct Case {
        double fraction;
        int offset;
        int expected;
    };
    // The level is judged after subtracting the offset: 0.6 * 4095 = 2457 is accepted, while 2457
    // - 500 = 1957 is too dark like 2047, both giving 51. The bright 3276 gives 52.
    const Case cases[] = {{0.6, 0, 0}, {0.5, 0, 51}, {0.8, 0, 52}, {0.6, 500, 51}};
    for (const Case& c : cases) {
        Planes image(8, 8, 12, uint16_t(c.fraction * 4095));
        r.runner.SetBlackOffset(c.offset);
        double means[3] = {};
        EXPECT_EQ(r.runner.GetLightCalibration(image.image, means), c.expected) << c.fraction;
        EXPECT_NEAR(means[1], double(uint16_t(c.fraction * 4095)) - c.offset, 1e-9);
    }
    // An empty record without planes is refused with 2.
    DvcImage mono{};
    double means[3] = {};
    EXPECT_EQ(r.runner.GetLightCalibration(mono, means), 2);
}

TEST(WhiteBalanceRunner, SettingsReachTheInterface) {
    Runner r;
    const double bright[3] = {3, 3, 3}, dark[3] = {2, 2, 2};
    r.runner.SetCalibrationValues(bright, dark);
    EXPECT_EQ(r.fake.order, (std::vector<char>{'B', 'A'})) << "dark reference first";
    EXPECT_EQ(r.fake.a, 3);
    EXPECT_EQ(r.fake.b, 2);
    r.runner.SetBitDepth(12);
    EXPECT_EQ(r.fake.gwMax, 4095);
}

TEST(WhiteBalanceRunner, AsynchronousRunReportsInvertedFactorsAndRefusesASecond) {
    Runner r;
    Planes image(16, 8, 14, 1000);
    // Marks one sample, so that seenFirst shows which sample the fake got: 1300 - 100 = 1200.
    image.p[0][0] = 1300;
    r.runner.SetBlackOffset(100);
    Result result;
    ASSERT_EQ(r.runner.GetAwbFromImage(image.image, &OnResult, reinterpret_cast<uintptr_t>(&result)), 0);
    // Holds the first run inside the fake, so the second request surely meets a busy runner.
    r.fake.WaitEntered();
    Result second;
    EXPECT_EQ(r.runner.GetAwbFromImage(image.image, &OnResult, reinterpret_cast<uintptr_t>(&second)), 2)
        << "busy while the first runs";
    // Set while the fake is blocked; the mutex taken in Release makes the new value visible to the
    // run.
    r.fake.second = 89;
    r.fake.Release();
    ASSERT_TRUE(result.Wait());
    EXPECT_EQ(result.status, 51);
    // The fake's white values 0.5, 1.0 and 0.25 are reported as their reciprocals 2, 1 and 4.
    EXPECT_DOUBLE_EQ(result.factors[0], 2.0);
    EXPECT_DOUBLE_EQ(result.factors[1], 1.0);
    EXPECT_DOUBLE_EQ(result.factors[2], 4.0);
    EXPECT_EQ(result.quality, 77);
    EXPECT_EQ(r.fake.seenRows, 2) << "every fourth row";
    EXPECT_EQ(r.fake.seenFirst, 1200) << "black offset subtracted";
    EXPECT_EQ(r.runner.LastLightLevel(), 89);
    // A refused request is answered by its return value alone, without a callback.
    EXPECT_FALSE(second.done);
}

TEST(WhiteBalanceRunner, StatusesAndAFailedRun) {
    struct Case {
        int result, second, expected;
    };
    // The second quality value is accepted from 90 to 110 inclusive; 89 gives 51 and 111 gives 52.
    // A failing run gives 2 whatever the level, and reports it through the callback although the
    // request itself returned 0.
    const Case cases[] = {{0, 90, 0}, {0, 110, 0}, {0, 111, 52}, {0, 89, 51}, {-2, 100, 2}};
    for (const Case& c : cases) {
        Runner r;
        r.fake.result = c.result;
        r.fake.second = c.second;
        // Releasing ahead of the request lets both runs of this case go through without blocking.
        r.fake.Release();
        Planes image(8, 8, 12, 500);
        Result result;
        ASSERT_EQ(r.runner.GetAwbFromImage(image.image, &OnResult, reinterpret_cast<uintptr_t>(&result)), 0);
        ASSERT_TRUE(result.Wait());
        EXPECT_EQ(result.status, c.expected) << c.second;
        // The next request is accepted once the callback has run.
        Result again;
        EXPECT_EQ(r.runner.GetAwbFromImage(image.image, &OnResult, reinterpret_cast<uintptr_t>(&again)), 0);
        ASSERT_TRUE(again.Wait());
    }
    Runner r;
    Planes image(8, 8, 12, 500);
    // Without a callback there is nowhere to report to, so the request is refused at once.
    EXPECT_EQ(r.runner.GetAwbFromImage(image.image, nullptr, 0), 2);
}
