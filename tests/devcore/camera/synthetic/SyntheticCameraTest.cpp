// The synthetic camera: its switch file, its arrival, its answers, the test
// frames it builds and delivers, and its place in the camera manager beside
// a real camera on the simulated bus. The two-second arrival runs on the
// delay hook: a gate the test opens.
#include "camera/Acquisition.h"
#include "camera/SyntheticCamera.h"
#include "engine/EngineFixture.h"
#include "image/ImageRecord.h"
#include "image/TestFileFolder.h"
#include "manager/ManagerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

using devcore::CSyntheticCamera;
using devcore::kSyntheticIdHi;
using devcore::kSyntheticIdLo;

// Same layout as the 64-bit ids that the searches take and return: the high id word sits in the
// upper 32 bits. Tests compare found ids with this value, while the command calls take the two
// halves separately, low word first.
constexpr uint64_t kSyntheticId = (uint64_t(kSyntheticIdHi) << 32) | kSyntheticIdLo;

// Holds the two-second arrival pause until opened; other pauses cost nothing.
class ArrivalGate {
public:
    ArrivalGate()
        : hook_([this](uint32_t ms) {
              // The length alone tells the pauses apart: exactly 2000 ms is held as the arrival,
              // and any other length runs the pacer, if one is set, and returns without sleeping.
              // A test that gives a delivery a pause of 2000 ms would have it treated as an
              // arrival.
              if (ms != 2000) {
                  // The pacer is copied under the lock and run outside it, because it may wait for
                  // a long time and open(), setPacer() and waitHeld() need the same mutex. In
                  // return, setPacer(nullptr) does not wait for a copy already running, so
                  // whatever a pacer captures must live until the delivery has ended.
                  std::function<void()> pacer;
                  {
                      std::lock_guard<std::mutex> g(m_);
                      pacer = pacer_;
                  }
                  if (pacer) pacer();
                  return;
              }
              std::unique_lock<std::mutex> g(m_);
              // The count goes up before the wait and never comes down, so waitHeld() also
              // succeeds when the pause has already passed. One condition variable serves both
              // sides: this notify wakes waitHeld(), and the one in open() wakes the wait below.
              ++waiting_;
              cv_.notify_all();
              cv_.wait(g, [this] { return open_; });
          }) {}
    // Releases a thread that is still held in the hook, for example when a test failed before it
    // opened the gate.
    ~ArrivalGate() { open(); }
    // Opening is for good: open_ is never reset, so a later arrival, such as that of a second
    // DVC_Init, passes the gate without being held.
    void open() {
        std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Runs in every other pause (the frame pauses of a delivery).
    void setPacer(std::function<void()> pacer) {
        std::lock_guard<std::mutex> g(m_);
        pacer_ = std::move(pacer);
    }
    // Waits until the arrival pause has begun.
    bool waitHeld() {
        std::unique_lock<std::mutex> g(m_);
        // The limit of 20 seconds turns an arrival that never starts into a failed check instead
        // of a test that hangs.
        return cv_.wait_for(g, std::chrono::seconds(20), [this] { return waiting_ > 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    int waiting_ = 0;
    std::function<void()> pacer_;
    // Declared last, so it is destroyed first: the hook goes while the mutex, the condition
    // variable and the pacer that its lambda uses still exist.
    pfbase::ScopedDelayHook hook_;
};

using Event = std::tuple<int32_t, uintptr_t, uint32_t, uint32_t, uint32_t, uint32_t>;
// Target of OnEvent, set by the SyntheticManager fixture for the length of one test and null
// otherwise, in which case events are dropped. It is a global because the context argument is
// itself under test: the tests pass plain numbers such as 99 and check that they come back.
devcoretest::Inbox<Event>* g_events = nullptr;

void DVC_CALL OnEvent(int32_t code, uintptr_t context, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (g_events) g_events->put(Event{code, context, a, b, c, d});
}

// A folder of its own for the switch file.
class SwitchFolder {
public:
    SwitchFolder() {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // apart the several folders that one process makes, as in the loop over the switch file
        // cases.
        path_ = std::filesystem::temp_directory_path() /
                ("synthcam-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
        devcore::testhook::SetSyntheticSwitchFolder(path_.string());
    }
    ~SwitchFolder() {
        devcore::testhook::SetSyntheticSwitchFolder("");
        // With an error code, remove_all reports a failure instead of throwing, which a destructor
        // must not let out.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    void write(const std::string& content, const char* name = "synthcam.txt") {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and can be read as soon as write() returns. Binary mode keeps content such as
        // "1\r\n" byte for byte.
        std::ofstream(path_ / name, std::ios::binary) << content;
    }
    void remove() { std::filesystem::remove(path_ / "synthcam.txt"); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// Reads word w with the low byte first, whatever the byte order of the host: the bytes 0x34 0x12
// give 0x1234.
uint16_t Word(const uint8_t* frame, int w) { return uint16_t(frame[2 * w] | (frame[2 * w + 1] << 8)); }
// Samples follow the header row by row without padding. With 1634 columns, row 1, column 0 is word
// 1634 after the header, which is byte 3268.
uint16_t Sample16(const uint8_t* frame, int r, int c) {
    return Word(frame + devcore::kSyntheticHeaderBytes, r * devcore::kSyntheticWidth + c);
}
// An 8-bit frame has the same header but one byte per sample, so the offset is the sample's index
// itself.
uint8_t Sample8(const uint8_t* frame, int r, int c) {
    return frame[devcore::kSyntheticHeaderBytes + std::size_t(r) * devcore::kSyntheticWidth + std::size_t(c)];
}

TEST(SyntheticSwitch, OnlyAFirstByteOfOneEnables) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {nullptr, false}, {"", false}, {"0", false}, {" 1", false}, {"01", false}, {"1", true}, {"1 and more", true},
        {"11\n", true},
    };
    for (const auto& c : cases) {
        SwitchFolder folder;
        // A null entry writes no file at all, while "" leaves an empty one; both must count as
        // switched off. Each case has a new folder, so no file of an earlier case can answer for
        // it.
        if (c.first) folder.write(c.first);
        EXPECT_EQ(devcore::SyntheticCameraSwitchedOn(), c.second) << (c.first ? c.first : "(no file)");
    }
    SwitchFolder folder;
    folder.write("1", "SynthCam.TXT");   // found whatever its case
    EXPECT_TRUE(devcore::SyntheticCameraSwitchedOn());
}

// ---- the synthetic camera on its own ----

struct Delivered {
    int32_t status;
    uintptr_t user;
    void* address;
    std::vector<uint8_t> head;   // the header and the first samples as delivered
};

// Drives a CSyntheticCamera directly, without the manager. A delivery test arrives, attaches,
// builds a frame record with Record(), starts the acquisition, waits on frames_ and then calls
// Stop(). Stop() must come before the next Record(), which replaces the buffers the delivery
// writes to.
class Synthetic : public ::testing::Test {
protected:
    static void BUSL_CALL OnFrame(int32_t status, uintptr_t user, FrameBufferEntry* entry) {
        auto* self = reinterpret_cast<Synthetic*>(user);
        const auto* bytes = static_cast<const uint8_t*>(entry->address);
        // The bytes are copied during the callback because a later frame may reuse the same
        // buffer. The cut at 4096 bytes keeps the copies small: after the 72-byte header it leaves
        // 2012 samples of 16 bits, which is row 0 and the first 378 of row 1. Checks further down
        // a frame must read buffers_ instead.
        const std::size_t n = std::min<std::size_t>(entry->size, 4096);
        self->frames_.put(Delivered{status, user, entry->address, std::vector<uint8_t>(bytes, bytes + n)});
    }
    // A frame record over `count` buffers of `size` bytes.
    void Record(int count, std::size_t size, int32_t frames) {
        // The 0xEE fill marks bytes that no delivery has written; the check for an unwritten frame
        // relies on it.
        buffers_.assign(std::size_t(count), std::vector<uint8_t>(size, 0xEE));
        // Entries and table get their full length before the loop takes any addresses, since a
        // later growth would move the entries and leave the table pointing at freed memory.
        entries_.resize(std::size_t(count));
        table_.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            entries_[std::size_t(i)] = FrameBufferEntry{buffers_[std::size_t(i)].data(), uint32_t(size)};
            table_[std::size_t(i)] = &entries_[std::size_t(i)];
        }
        record_ = ACQPARA{};
        record_.count = count;
        record_.buffers = table_.data();
        // A positive number asks for that many frames; the tests pass -1 for a delivery that runs
        // until it is stopped.
        record_.frames = frames;
        record_.callback = &Synthetic::OnFrame;
        record_.user = reinterpret_cast<uintptr_t>(this);
    }
    // Output kind 1 asks for 8-bit frames and 0 for 16-bit ones; everything else in the record
    // stays zero.
    static DvcAcquisParams Acquisition(int32_t exposure, int32_t outputKind = 0) {
        DvcAcquisParams a{};
        a.exposureTicks = exposure;
        a.outputKind = outputKind;
        return a;
    }
    // Starts the camera and lets it arrive.
    void Arrive() {
        // A failing ASSERT in a helper returns from the helper only; the calling test goes on.
        ASSERT_EQ(camera_.Start(), 0);
        gate_.open();
        ASSERT_TRUE(events_.waitFor(1));
    }
    static void OnArrival(int32_t code, uintptr_t context, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // Here the context is the address of the inbox itself, so an event reaches events_ only if
        // the camera hands its context back unchanged.
        reinterpret_cast<devcoretest::Inbox<Event>*>(context)->put(Event{code, context, a, b, c, d});
    }

    // The order of these members matters. gate_ comes first, so its hook is in place before the
    // camera exists; camera_ comes last, so it is destroyed before the buffers and inboxes that
    // its callbacks use.
    ArrivalGate gate_;
    devcoretest::Inbox<Event> events_;
    devcoretest::Inbox<Delivered> frames_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<FrameBufferEntry> entries_;
    std::vector<FrameBufferEntry*> table_;
    ACQPARA record_{};
    CSyntheticCamera camera_{&Synthetic::OnArrival, reinterpret_cast<uintptr_t>(&events_)};
};

TEST_F(Synthetic, ArrivesAfterItsPauseAndIsFoundOnlyThen) {
    ASSERT_EQ(camera_.Start(), 0);
    ASSERT_TRUE(gate_.waitHeld());
    int32_t count = 0;
    // The first slot carries the search pattern in and the found id out. Before the arrival the
    // search itself succeeds but finds nothing, while a command to the right id is turned down
    // with 9.
    uint64_t ids[2] = {uint64_t(0x52E7A900) << 32, 0};
    EXPECT_EQ(camera_.FindCameras(0, 0xFFFFFF00, &count, ids), 0);
    EXPECT_EQ(count, 0);
    CameraCommand command{};
    EXPECT_EQ(camera_.OperateCommand(kSyntheticIdLo, kSyntheticIdHi, &command), 9);
    EXPECT_TRUE(events_.items().empty());

    gate_.open();
    ASSERT_TRUE(events_.waitFor(1));
    const Event arrival = events_.items()[0];
    EXPECT_EQ(arrival, Event(2, reinterpret_cast<uintptr_t>(&events_), 66666, 1, kSyntheticIdLo, kSyntheticIdHi));
    EXPECT_TRUE(camera_.arrived());

    struct Search {
        uint32_t maskLo, maskHi;
        uint64_t pattern;
        int32_t countIn;
        int32_t found;
    };
    // An id matches when it agrees with the pattern in the bits set in the masks, so zero masks
    // match anything. In the row for another model the high mask is 0 and the upper half of the
    // low word alone decides. The last row comes in with a count of 3, and the synthetic camera
    // must leave such a result as it is.
    const std::vector<Search> searches = {
        {0, 0xFFFFFF00, uint64_t(0x52E7A900) << 32, 0, 1},
        {0, 0, 0, 0, 1},
        {0xFFFFFFFF, 0xFFFFFFFF, kSyntheticId, 0, 1},
        {0, 0xFFFFFF00, uint64_t(0x12345600) << 32, 0, 0},   // another company
        {0xFFFF0000, 0, 0x00200000, 0, 0},                    // another model
        {0, 0, 0, 3, 3},                                      // the transport found cameras
    };
    for (const Search& s : searches) {
        int32_t n = s.countIn;
        uint64_t found[2] = {s.pattern, 0};
        EXPECT_EQ(camera_.FindCameras(s.maskLo, s.maskHi, &n, found), 0);
        EXPECT_EQ(n, s.found);
        // The slot is overwritten only on a match of its own; otherwise the pattern, or what the
        // transport had put there, must still be in place.
        EXPECT_EQ(found[0], s.found == 1 ? kSyntheticId : s.pattern);
    }
    EXPECT_EQ(camera_.FindCameras(0, 0, nullptr, nullptr), 0);
}

TEST_F(Synthetic, AnswersCommandsAndReadsForItsIdOnly) {
    Arrive();
    uint8_t answer[128];
    // The 0x77 fill shows exactly which bytes an answer touches: the '%', 'V' command clears bytes
    // 8 to 15 and leaves the rest. The 'W' command further down also returns 0 but writes nothing,
    // so the result code alone does not show that there was an answer.
    std::memset(answer, 0x77, sizeof answer);
    CameraCommand version{};
    version.command[0] = '%';
    version.command[2] = 'V';
    version.response = answer;
    EXPECT_EQ(camera_.OperateCommand(kSyntheticIdLo, kSyntheticIdHi, &version), 0);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(answer[i], i >= 8 && i < 16 ? 0 : 0x77) << i;
    std::memset(answer, 0x77, sizeof answer);
    CameraCommand other{};
    other.command[0] = '%';
    other.command[2] = 'W';
    other.response = answer;
    EXPECT_EQ(camera_.OperateCommand(kSyntheticIdLo, kSyntheticIdHi, &other), 0);
    EXPECT_EQ(answer[8], 0x77);
    EXPECT_EQ(camera_.OperateCommand(kSyntheticIdLo + 1, kSyntheticIdHi, &version), 9);

    struct Read {
        uint32_t length, kind, address;
        bool written;
    };
    // Data is written only for kind 85, address 16 and a length of at least 12; the other reads
    // also return 0 but leave the caller's words alone. The answer is three words whatever the
    // length: a request for 64 bytes must still leave data[3] at 7, and the array here holds only
    // 16 bytes.
    for (const Read& r : std::vector<Read>{{12, 85, 16, true}, {64, 85, 16, true}, {11, 85, 16, false},
                                           {12, 86, 16, false}, {12, 85, 0, false}}) {
        uint32_t data[4] = {7, 7, 7, 7};
        uint32_t address[2] = {r.address, 0};
        EXPECT_EQ(camera_.ReadData(r.length, data, r.kind, 0, address, 3000), 0);
        if (r.written) EXPECT_EQ(std::vector<uint32_t>(data, data + 4), (std::vector<uint32_t>{0, 2351, 0, 7}));
        else EXPECT_EQ(std::vector<uint32_t>(data, data + 4), (std::vector<uint32_t>{7, 7, 7, 7}));
    }
    uint32_t address[2] = {16, 0};
    EXPECT_EQ(camera_.ReadData(12, nullptr, 85, 0, address, 3000), 0);
}

TEST_F(Synthetic, ObjectAnswersDependOnAttachment) {
    Arrive();
    // A count of 5 is a value the camera would not give, so it shows that a refused call leaves
    // its output alone. Arrival is not enough for most object calls: they return 9 until Attach()
    // and again after Detach().
    int32_t count = 5, status = 0;
    VersionRecord version{};
    EXPECT_EQ(camera_.FeatureList(count), 9);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(camera_.Version(0, version), 9);
    EXPECT_EQ(camera_.Dispatch(33, nullptr), 0);   // arrival is enough
    ASSERT_TRUE(camera_.Attach());
    EXPECT_EQ(camera_.FeatureList(count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(camera_.FpgaStatus(status), 0);
    EXPECT_EQ(status, 2);
    LineSettingList lines{4, 0, nullptr};
    EXPECT_EQ(camera_.AcqControl(lines), 0);
    EXPECT_EQ(lines.count, 0);
    for (int kind : {0, 4, 12, 99}) {
        EXPECT_EQ(camera_.Version(kind, version), 0);
        EXPECT_EQ(std::make_tuple(version.major, version.minor, version.year, version.month, version.day),
                  std::make_tuple(1, 0, 2009, 11, 18));
        EXPECT_EQ(std::strlen(version.text), 55u);
    }

    struct Info {
        std::vector<int32_t> steps;
        int32_t format;
    };
    // The steps are read up to the first 0, so in {1, 0, 7} the 7 does not count and the format
    // stays 1. Step 7 or 45 gives format 3, and step 34 gives a DIB on either side of a 7.
    for (const Info& c : std::vector<Info>{{{}, 1},
                                           {{1, 3}, 1},
                                           {{1, 7}, 3},
                                           {{45}, 3},
                                           {{1, 0, 7}, 1},
                                           {{7, 34}, int32_t(DVC_FORMAT_DIB)},
                                           {{34, 7}, int32_t(DVC_FORMAT_DIB)}}) {
        DvcProcessParams process{};
        for (std::size_t i = 0; i < c.steps.size(); ++i) process.steps[i] = c.steps[i];
        DvcImageInfo info{};
        EXPECT_EQ(camera_.ImageInfo(Acquisition(-2), process, info), 0);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(std::make_tuple(info.width, info.height, info.bitDepth, info.bytesPerSample),
                  std::make_tuple(1634, 1224, 14, 2));
        // The exposure of -2 is read as a 32-bit unsigned number: 4294967296 - 2 = 4294967294.
        EXPECT_EQ(info.exposureTicks, 4294967294.0);   // taken as unsigned
    }
    camera_.Detach();
    EXPECT_EQ(camera_.FeatureList(count), 9);
}

TEST_F(Synthetic, BuildsTheTestFramesAndSpecials) {
    // Attach() alone builds the frames; this test never starts the camera or waits for an arrival.
    ASSERT_TRUE(camera_.Attach());
    struct Probe {
        int frame, r, c;
        uint32_t value;
    };
    // A 16-bit sample is 100 times the frame number plus the column, plus 300 on even rows and
    // even columns or 1000 on odd rows and even columns; odd columns get no extra. Frame 3, row 1,
    // column 2 gives 300 + 2 + 1000 = 1302, and frame 9, row 1223, column 1633 gives 900 + 1633 =
    // 2533.
    for (const Probe& p : std::vector<Probe>{{0, 0, 0, 300}, {0, 0, 1, 1}, {0, 1, 0, 1000}, {0, 1, 1, 1},
                                             {3, 0, 0, 600}, {3, 1, 2, 1302}, {9, 1223, 1633, 2533},
                                             {9, 1222, 1632, 900 + 1632 + 300}}) {
        EXPECT_EQ(Sample16(camera_.frame16(p.frame), p.r, p.c), p.value) << p.frame << " " << p.r << "," << p.c;
    }
    // The 8-bit frames follow the same pattern with 10 per frame and extras of 30 and 100, and
    // keep only the low byte: frame 9, row 0, column 200 is 90 + 200 + 30 = 320, stored as 64.
    for (const Probe& p : std::vector<Probe>{{0, 0, 0, 30}, {0, 1, 0, 100}, {0, 0, 1, 1}, {2, 0, 4, 54},
                                             {9, 0, 200, (90 + 200 + 30) & 0xFF}, {9, 1, 255, (90 + 255) & 0xFF}}) {
        EXPECT_EQ(Sample8(camera_.frame8(p.frame), p.r, p.c), p.value) << p.frame << " " << p.r << "," << p.c;
    }
    // The first special frame is 30 throughout. The second is split at half the width, 1634 / 2 =
    // 817: columns 0 to 816 hold 15000 and the rest hold 0.
    EXPECT_EQ(Sample16(camera_.special(0), 0, 0), 30);
    EXPECT_EQ(Sample16(camera_.special(0), 1223, 817), 30);
    EXPECT_EQ(Sample16(camera_.special(1), 5, 816), 15000);
    EXPECT_EQ(Sample16(camera_.special(1), 5, 817), 0);
    EXPECT_EQ(Sample16(camera_.special(1), 1223, 817), 0);
    for (const uint8_t* f : {camera_.frame16(0), camera_.frame8(4), camera_.special(1)}) {
        std::vector<uint16_t> words;
        for (int w = 0; w < 36; ++w) words.push_back(Word(f, w));
        // The header is 36 words, or 72 bytes, and is the same in all three kinds of frame as
        // built. The words for frame number, exposure and sample width are still 0 here, because
        // they are filled in when a frame is delivered.
        std::vector<uint16_t> expected(36, 0);
        expected[0] = 0xFFFF;
        expected[1] = 0x000A;
        expected[2] = 36;
        expected[10] = 0xC7;
        expected[11] = 4;
        expected[14] = 0x61;
        expected[15] = 6;
        EXPECT_EQ(words, expected);
    }
}

TEST_F(Synthetic, TestFilesReplaceTheGeneratedSamples) {
    SwitchFolder folder;   // only for a folder of its own
    const std::string dir = std::filesystem::temp_directory_path() / ("synthraw-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // A test file holds bare samples without a header, so its size must be exactly width times
        // height times the bytes per sample. The number in its name counts from 1: "3-14b"
        // replaces frame16(2), and "1-8b" would replace frame8(0).
        std::vector<uint8_t> raw(std::size_t(1634) * 1224 * 2, 0);
        raw[0] = 0x34;
        raw[1] = 0x12;
        std::ofstream(dir + "/3-14b.RAW", std::ios::binary).write(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
        // A short file is not taken.
        std::ofstream(dir + "/1-8b.raw", std::ios::binary) << "short";
    }
    devcore::testhook::SetTestFileFolder(dir);
    // The result is kept and checked only after the hook and the folder have been put back, since
    // a failing ASSERT would leave the test before the cleanup. The samples are checked with the
    // files already gone, so Attach() must have read them.
    const bool attached = camera_.Attach();
    devcore::testhook::SetTestFileFolder("");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(attached);
    EXPECT_EQ(Sample16(camera_.frame16(2), 0, 0), 0x1234);
    // The generated sample here would be 200 + 2 + 300 = 502, so a 0 shows that the file replaced
    // the whole frame and not just its start.
    EXPECT_EQ(Sample16(camera_.frame16(2), 0, 2), 0);
    // Frame 1 has no file and keeps its generated 100 + 300. The 8-bit frame 0 below keeps its 30
    // because its file is too short.
    EXPECT_EQ(Sample16(camera_.frame16(1), 0, 0), 400);
    EXPECT_EQ(Sample8(camera_.frame8(0), 0, 0), 30);
}

TEST_F(Synthetic, DeliversNFramesWithTheirHeaders) {
    Arrive();
    ASSERT_TRUE(camera_.Attach());
    FRAME_SEQUENCE sequence{};
    for (int kind : {1, 0}) {
        ASSERT_EQ(camera_.OpenFrameTransfer(sequence, Acquisition(1, kind)), 0);
        EXPECT_EQ(sequence.count, 1);
        // 1634 x 1224 is 2000016 samples. One byte each plus the 72-byte header gives 2000088, and
        // two bytes each give 4000032 + 72 = 4000104.
        EXPECT_EQ(sequence.entries[0].bytes, kind == 1 ? 2000088 : 4000104);
    }
    const int32_t exposure = 0x012345;   // bits above 8 reach words 17 and 18
    // Twelve frames over three buffers go past the end of both cycles: the buffers repeat after 3
    // frames and the test frames after 10, so frames 10 and 11 start with 300 and 400 again.
    Record(3, devcore::kSyntheticFrame16, 12);
    ASSERT_EQ(camera_.StartAcquisition(&record_, Acquisition(exposure)), 0);
    ASSERT_TRUE(frames_.waitFor(12));
    camera_.Stop();
    const std::vector<Delivered> got = frames_.items();
    ASSERT_EQ(got.size(), 12u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const uint8_t* f = got[i].head.data();
        EXPECT_EQ(got[i].status, 5);
        EXPECT_EQ(got[i].address, buffers_[i % 3].data());
        EXPECT_EQ(Word(f, 4), 0);
        // The frame number is split over two words, the low byte in word 6 and the rest in word 7,
        // just as the exposure is spread one byte per word over words 16 to 18.
        EXPECT_EQ(Word(f, 6), i & 0xFF);
        EXPECT_EQ(Word(f, 7), i >> 8);
        EXPECT_EQ(std::make_tuple(Word(f, 16), Word(f, 17), Word(f, 18)), std::make_tuple(0x45, 0x23, 0x01));
        EXPECT_EQ(Sample16(f, 0, 0), 300 + 100 * (i % 10)) << i;
        devcore::FrameInfo info{};
        int32_t packing = 0;
        ASSERT_EQ(devcore::ParseFrameHeader(f, got[i].head.size(), info, packing, nullptr), 36);
        EXPECT_EQ(info.exposureTicks, exposure);
        EXPECT_EQ(info.frameNumber, int32_t(i));
        EXPECT_EQ(info.bitsPerSample, 14);
    }
    EXPECT_EQ(camera_.frameCounter(), 12u);
    // The buffers' tails are copied too, and nothing beyond a smaller buffer.
    EXPECT_EQ(Sample16(buffers_[0].data(), 1223, 1633), 900 + 1633);

    frames_.clear();
    // A buffer of 1000 bytes is far smaller than a frame and gets only the frame's first 1000
    // bytes. The frame counter carries on over the new start, so this frame is number 12.
    Record(1, 1000, 1);
    ASSERT_EQ(camera_.StartAcquisition(&record_, Acquisition(0, 1)), 0);
    ASSERT_TRUE(frames_.waitFor(1));
    camera_.Stop();
    const Delivered eight = frames_.items()[0];
    EXPECT_EQ(Word(eight.head.data(), 4), 0xA0);
    EXPECT_EQ(Sample8(eight.head.data(), 0, 0), uint8_t(30 + 10 * 2));   // frame 12: test frame 2
    devcore::FrameInfo info{};
    int32_t packing = 0;
    ASSERT_EQ(devcore::ParseFrameHeader(eight.head.data(), 1000, info, packing, nullptr), 36);
    EXPECT_EQ(info.bitsPerSample, 8);
}

TEST_F(Synthetic, SpecialFramesGoOutOnceInPlaceOfTheNextFrame) {
    Arrive();
    ASSERT_TRUE(camera_.Attach());
    struct Case {
        int32_t kind;
        int32_t sample;   // at row 0, column 817; -1: the buffer is not written
    };
    for (const Case& c : std::vector<Case>{{3, 30}, {4, 30}, {0, 0}, {2, 0}, {5, -1}}) {
        frames_.clear();
        Record(1, devcore::kSyntheticFrame16, 2);
        // The request is made before the start, so it takes the first of the two frames. The
        // second must be an ordinary one again, which shows that a request is used up by one
        // delivery. Kind 5 still makes its callback but leaves the buffer at its 0xEE fill.
        camera_.SetSpecialFrame(c.kind);
        ASSERT_EQ(camera_.StartAcquisition(&record_, Acquisition(0)), 0);
        ASSERT_TRUE(frames_.waitFor(2));
        camera_.Stop();
        const std::vector<Delivered> got = frames_.items();
        if (c.sample < 0) EXPECT_EQ(got[0].head[0], 0xEE) << c.kind;
        else EXPECT_EQ(Word(got[0].head.data(), 0), 0xFFFF) << c.kind;
        const uint32_t n = camera_.frameCounter() - 1;
        EXPECT_EQ(Sample16(got[1].head.data(), 0, 0), 300 + 100 * (n % 10)) << c.kind;
    }
    Record(1, devcore::kSyntheticFrame16, 1);
    camera_.SetSpecialFrame(0);
    frames_.clear();
    ASSERT_EQ(camera_.StartAcquisition(&record_, Acquisition(0)), 0);
    ASSERT_TRUE(frames_.waitFor(1));
    camera_.Stop();
    // Row 7 starts beyond the 4096 bytes that OnFrame copies, so the buffer itself is read. That
    // is why this run delivers a single frame: a second one would overwrite the special frame.
    EXPECT_EQ(Sample16(buffers_[0].data(), 7, 817), 0);
    EXPECT_EQ(Sample16(buffers_[0].data(), 7, 816), 15000);
}

TEST_F(Synthetic, StopEndsContinuousDeliveryAfterItsBatchAndNFrameDeliveryAtOnce) {
    Arrive();
    ASSERT_TRUE(camera_.Attach());
    // Continuous delivery works in batches of ten and looks for a stop only between them. Waiting
    // for 13 frames puts the stop beyond the first batch, so the total must be a later multiple of
    // ten, such as 20.
    Record(4, 4096, -1);
    ASSERT_EQ(camera_.StartAcquisition(&record_, Acquisition(1)), 0);
    ASSERT_TRUE(frames_.waitFor(13));
    camera_.Stop();
    const std::size_t continuous = frames_.items().size();
    EXPECT_EQ(continuous % 10, 0u);
    EXPECT_EQ(camera_.frameCounter(), continuous);

    const uint32_t before = camera_.frameCounter();
    frames_.clear();
    // A count this large cannot run out during the test, so only Stop() can end the delivery, and
    // no multiple of ten is expected here.
    Record(2, 4096, 0x7FFFFFFF);
    ASSERT_EQ(camera_.StartAcquisition(&record_, Acquisition(1)), 0);
    ASSERT_TRUE(frames_.waitFor(3));
    camera_.Stop();
    const std::size_t n = frames_.items().size();
    EXPECT_LT(n, 0x7FFFFFFFu);
    EXPECT_EQ(camera_.frameCounter() - before, n);
    // Nothing arrives after Stop: the buffers may go.
    buffers_.clear();
    // The buffers are freed by now, so a late delivery would write to released memory as well as
    // raise the count checked next.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(frames_.items().size(), n);
    // A stop with nothing running returns at once.
    camera_.Stop();
}

TEST_F(Synthetic, DetachDuringDeliveryEndsItFirst) {
    Arrive();
    ASSERT_TRUE(camera_.Attach());
    Record(2, devcore::kSyntheticFrame16, -1);
    ASSERT_EQ(camera_.StartAcquisition(&record_, Acquisition(0)), 0);
    ASSERT_TRUE(frames_.waitFor(2));
    camera_.Detach();
    // Detach() is called without a Stop() before it and must end the delivery itself; the count is
    // taken once it has returned and must not grow.
    const std::size_t n = frames_.items().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(frames_.items().size(), n);
    EXPECT_FALSE(camera_.attached());
}

// ---- in the camera manager ----

class SyntheticManager : public devcoretest::ManagerFixture {
protected:
    void SetUp() override {
        // The base fixture comes first because it installs a delay hook of its own, which the gate
        // then replaces; TearDown() undoes the two in the opposite order.
        ManagerFixture::SetUp();
        g_events = &events_;
        gate_ = std::make_unique<ArrivalGate>();
        folder_ = std::make_unique<SwitchFolder>();
    }
    void TearDown() override {
        // Opened first, so that an arrival still held after a failed test can finish while
        // DVC_Init below releases its camera.
        gate_->open();
        // A second start without the switch file releases the synthetic camera.
        folder_->remove();
        DVC_Init(nullptr, 0);
        EXPECT_EQ(devcore::CCameraManager::Instance().syntheticCamera(), nullptr);
        // The gate's hook goes before the bus fixture's own that it replaced.
        gate_.reset();
        ManagerFixture::TearDown();
        folder_.reset();
        g_events = nullptr;
    }
    int32_t Find(uint64_t pattern = uint64_t(0x52E7A900) << 32, int32_t capacity = 0) {
        int32_t count = capacity;
        ids_[0] = pattern;
        // The count goes in as the capacity and comes out as the number found, and ids_[0] goes in
        // as the pattern and comes out as the first id. The result code is kept apart because a
        // count of 0 occurs both with success and with failure. A capacity must not exceed the
        // eight slots of ids_.
        findResult_ = DVC_FindCameras(0, 0xFFFFFF00, &count, ids_);
        return count;
    }
    void InitAndArrive() {
        ASSERT_EQ(DVC_Init(&OnEvent, 99), DVC_SUCCESS);
        ASSERT_NE(devcore::CCameraManager::Instance().syntheticCamera(), nullptr);
        gate_->open();
        // Counts all events since the test began, so this waits for the first arrival only; a test
        // that calls DVC_Init again must wait for a second event itself.
        ASSERT_TRUE(events_.waitFor(1));
    }

    devcoretest::Inbox<Event> events_;
    std::unique_ptr<ArrivalGate> gate_;
    std::unique_ptr<SwitchFolder> folder_;
    uint64_t ids_[8] = {};
    int32_t findResult_ = -1;
};

TEST_F(SyntheticManager, NoSwitchFileNoSyntheticCamera) {
    // The cast gives all elements of the list one type; a bare nullptr beside string literals
    // would not compile here.
    for (const char* content : {static_cast<const char*>(nullptr), "0", " "}) {
        if (content) folder_->write(content);
        ASSERT_EQ(DVC_Init(&OnEvent, 1), DVC_SUCCESS);
        EXPECT_EQ(devcore::CCameraManager::Instance().syntheticCamera(), nullptr);
        // What the transport reports: nothing found.
        EXPECT_EQ(Find(), 0);
        EXPECT_NE(findResult_, DVC_SUCCESS);
        EXPECT_EQ(DVC_Exit(), DVC_SUCCESS);
    }
}

TEST_F(SyntheticManager, FoundAfterItsArrivalAndServedThroughTheExports) {
    folder_->write("1\r\n");
    ASSERT_EQ(DVC_Init(&OnEvent, 99), DVC_SUCCESS);
    ASSERT_TRUE(gate_->waitHeld());
    // Not arrived yet: nothing found, and the synthetic camera's answer
    // replaces the transport's failure.
    EXPECT_EQ(Find(), 0);
    EXPECT_EQ(findResult_, DVC_SUCCESS);
    gate_->open();
    ASSERT_TRUE(events_.waitFor(1));
    EXPECT_EQ(events_.items()[0], Event(2, 99, 66666, 1, kSyntheticIdLo, kSyntheticIdHi));
    EXPECT_EQ(Find(), 1);
    EXPECT_EQ(findResult_, DVC_SUCCESS);
    EXPECT_EQ(ids_[0], kSyntheticId);

    uint8_t answer[128] = {};
    std::memset(answer, 0x55, sizeof answer);
    CameraCommand command{};
    command.command[0] = '%';
    command.command[2] = 'V';
    command.response = answer;
    command.timeoutMs = 100;
    EXPECT_EQ(DVC_OperateCommand(kSyntheticIdLo, kSyntheticIdHi, &command), 0);
    EXPECT_EQ(answer[8], 0);
    // Only bytes 8 to 15 are answered, also when the command comes through the export, so byte 16
    // keeps its fill.
    EXPECT_EQ(answer[16], 0x55);
    uint32_t data[3] = {9, 9, 9}, address[2] = {16, 0};
    // Open or not.
    EXPECT_EQ(DVC_ReadDataFromCamera(kSyntheticIdLo, kSyntheticIdHi, 12, data, 85, 0, address, 3000), 0);
    EXPECT_EQ(data[1], 2351u);

    ASSERT_EQ(DVC_OpenCamera(kSyntheticIdLo, kSyntheticIdHi, nullptr, 0, nullptr, 0), DVC_SUCCESS);
    EXPECT_EQ(DVC_IsConnected(kSyntheticIdLo, kSyntheticIdHi), DVC_SUCCESS);
    VersionRecord version{};
    EXPECT_EQ(DVC_GetCameraVersion(kSyntheticIdLo, kSyntheticIdHi, 4, &version), 0);
    EXPECT_EQ(version.year, 2009);
    int32_t features = 7;
    EXPECT_EQ(DVC_GetFeatureList(kSyntheticIdLo, kSyntheticIdHi, nullptr, 0, &features), 0);
    EXPECT_EQ(features, 0);
    int32_t flag = 1;
    EXPECT_EQ(DVC_Dispatch(kSyntheticIdLo, kSyntheticIdHi, 33, &flag), 0);
    int32_t firmware = -1;
    EXPECT_EQ(DVC_ReadFirmwareID(kSyntheticIdLo, kSyntheticIdHi, &firmware), 0);
    // The call succeeds but leaves the caller's value alone, so success does not mean that an id
    // was read.
    EXPECT_EQ(firmware, -1);   // no firmware id in its answer
    EXPECT_EQ(DVC_CloseCamera(kSyntheticIdLo, kSyntheticIdHi), DVC_SUCCESS);
    EXPECT_NE(DVC_IsConnected(kSyntheticIdLo, kSyntheticIdHi), DVC_SUCCESS);

    // DVC_Exit keeps it.
    EXPECT_EQ(DVC_Exit(), DVC_SUCCESS);
    // Since DVC_Exit does not release the synthetic camera, the fixture's TearDown() has to do so
    // with another DVC_Init and no switch file.
    EXPECT_NE(devcore::CCameraManager::Instance().syntheticCamera(), nullptr);
}

TEST_F(SyntheticManager, ARealCameraIsUnaffected) {
    auto cam = attachVxc410();
    cam->setFpgaBytes(1000);
    cam->setFirmwareId(42);
    folder_->write("1");
    InitAndArrive();
    // The transport finds the real camera: the synthetic one is not asked.
    EXPECT_EQ(Find(uint64_t(hi_ & 0xFFFFFF00) << 32, 4), 1);
    EXPECT_EQ(ids_[0], fw1394::SimCamera::kVxc410Id);
    // A search the real camera does not match finds the synthetic one.
    EXPECT_EQ(Find(uint64_t(0x52E7A900) << 32, 4), 1);
    EXPECT_EQ(ids_[0], kSyntheticId);
    // The image has the same 1000 bytes that the simulated camera was told to expect above.
    const std::vector<uint8_t> fpga = FpgaImage(1000);
    ASSERT_EQ(DVC_OpenCamera(lo_, hi_, fpga.data(), int32_t(fpga.size()), nullptr, 0), DVC_SUCCESS);
    devcore::CCamera* real = devcore::CCameraManager::Instance().Camera(lo_, hi_);
    ASSERT_NE(real, nullptr);
    // An open camera object refers to the synthetic camera only if it was opened under that
    // camera's id; the presence of one in the manager must not redirect a real camera.
    EXPECT_EQ(real->syntheticCamera(), nullptr);
    // Its commands reach it: the firmware id comes from the camera.
    int32_t id = -1;
    EXPECT_EQ(DVC_ReadFirmwareID(lo_, hi_, &id), DVC_SUCCESS);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(DVC_CloseCamera(lo_, hi_), DVC_SUCCESS);
    // And its FPGA status is its own.
    cam->setFpgaFault(true);
    // The fault is set while the camera is closed, because the FPGA is loaded during opening and
    // the failure shows in the result of that call. The id still has to be closed afterwards.
    EXPECT_EQ(DVC_OpenCamera(lo_, hi_, fpga.data(), int32_t(fpga.size()), nullptr, 0), DVC_FPGA_LOAD_FAILED);
    EXPECT_EQ(DVC_CloseCamera(lo_, hi_), DVC_SUCCESS);
    uint8_t answer[128] = {};
    CameraCommand command{};
    command.command[0] = 11;
    command.response = answer;
    command.timeoutMs = 200;
    // An unknown id is not answered by the synthetic camera either.
    EXPECT_NE(DVC_OperateCommand(0x00200005, hi_, &command), 0);
    uint32_t data[3] = {9, 9, 9}, address[2] = {16, 0};
    EXPECT_EQ(DVC_ReadDataFromCamera(0x00200005, hi_, 12, data, 85, 0, address, 100), DVC_CAMERA_NOT_OPEN);
    EXPECT_EQ(data[1], 9u);
}

TEST_F(SyntheticManager, AGrabCarriesTheExposureItWasStartedWith) {
    folder_->write("1");
    InitAndArrive();
    ASSERT_EQ(DVC_OpenCamera(kSyntheticIdLo, kSyntheticIdHi, nullptr, 0, nullptr, 0), DVC_SUCCESS);
    devcore::CCamera* camera = devcore::CCameraManager::Instance().Camera(kSyntheticIdLo, kSyntheticIdHi);
    ASSERT_NE(camera, nullptr);
    camera->engine().DistributeThreadCount(2);
    DvcAcquisParams acq{};
    // Its three bytes, 1, 2 and 3, all differ, so header words read in the wrong order would give
    // another exposure.
    acq.exposureTicks = 0x10203;   // 66051 ticks, also the pause in ms: one frame only
    for (int32_t& p : acq.modeParam) p = 1;
    const int w = devcore::kSyntheticWidth, h = devcore::kSyntheticHeight;
    // Step 1 is the only one, so the output equals the camera's samples: the first frame of a new
    // camera is test frame 0, with 300 and 1 in row 0 and 1000 at the start of row 1.
    DvcProcessParams process = enginetest::Record({1}, w, h);
    std::vector<uint16_t> out(std::size_t(w) * std::size_t(h), 0xABCD);
    DvcImage image{};
    devcore::SetSinglePlaneImage(out.data(), w, h, 14, image);
    DvcImage* images[] = {&image};
    devcoretest::Inbox<int32_t> reports;
    auto report = [](int32_t code, uintptr_t, uintptr_t user) {
        reinterpret_cast<devcoretest::Inbox<int32_t>*>(user)->put(code);
    };
    ASSERT_EQ(camera->StartImageAcquisition(acq, process, images, 1, report, reinterpret_cast<uintptr_t>(&reports)),
              0);
    bool ready = false;
    // waitFor(n) returns once n reports have come, and the loop then looks at the nth one, so each
    // report is examined once and in order. It ends at the first 14 or when no further report
    // arrives in time.
    for (std::size_t n = 1; !ready && reports.waitFor(n); ++n) ready = reports.items()[n - 1] == 14;
    ASSERT_TRUE(ready);
    EXPECT_EQ(image.exposureTicks, acq.exposureTicks);
    EXPECT_EQ(camera->frameWorker().lastFrameInfo().exposureTicks, acq.exposureTicks);
    EXPECT_EQ(out[0], 300);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[std::size_t(w)], 1000);
    EXPECT_EQ(camera->AbortAcquisition(), 0);
    EXPECT_EQ(DVC_CloseCamera(kSyntheticIdLo, kSyntheticIdHi), DVC_SUCCESS);
}

TEST_F(SyntheticManager, LiveGrabEndsBeforeTheBuffersGo) {
    folder_->write("1");
    InitAndArrive();
    ASSERT_EQ(DVC_OpenCamera(kSyntheticIdLo, kSyntheticIdHi, nullptr, 0, nullptr, 0), DVC_SUCCESS);
    devcore::CCamera* camera = devcore::CCameraManager::Instance().Camera(kSyntheticIdLo, kSyntheticIdHi);
    ASSERT_NE(camera, nullptr);
    camera->engine().DistributeThreadCount(2);
    DvcAcquisParams acq{};
    acq.runKind = 1;   // continuous
    acq.exposureTicks = 5;
    for (int32_t& p : acq.modeParam) p = 1;
    const int w = devcore::kSyntheticWidth, h = devcore::kSyntheticHeight;
    DvcProcessParams process = enginetest::Record({1}, w, h);
    std::vector<uint16_t> out(std::size_t(w) * std::size_t(h), 0);
    DvcImage image{};
    devcore::SetSinglePlaneImage(out.data(), w, h, 14, image);
    DvcImage* images[] = {&image};
    devcoretest::Inbox<int32_t> reports;
    auto report = [](int32_t code, uintptr_t, uintptr_t user) { reinterpret_cast<devcoretest::Inbox<int32_t>*>(user)->put(code); };
    // The camera sends its next frame once the frame worker has taken the
    // last one, so no buffer is written while the worker reads it.
    CSyntheticCamera* synthetic = devcore::CCameraManager::Instance().syntheticCamera();
    gate_->setPacer([camera, synthetic] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Holds the delivery thread in its pause between frames until the worker has processed as
        // many sets as the camera has sent. The time limit keeps a worker that has stopped from
        // blocking the delivery, and with it the closing below, for good.
        while (camera->frameWorker().setsProcessed() < synthetic->frameCounter() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_EQ(camera->StartImageAcquisition(acq, process, images, 1, report, reinterpret_cast<uintptr_t>(&reports)), 0);
    int ready = 0;
    // Adds 1 for each report of 14 and stops at the second, which shows that the grab goes on
    // after its first image.
    for (std::size_t n = 1; ready < 2 && reports.waitFor(n); ++n) ready += reports.items()[n - 1] == 14;
    EXPECT_EQ(ready, 2);
    // Closing frees the frame buffers: the delivery has ended by then.
    EXPECT_EQ(camera->CloseFrameTransfer(), DVC_SUCCESS);
    EXPECT_EQ(camera->frameTransfer().bufferCount(), 0);
    // The counter is read after the close has returned and again after 50 ms; any frame sent in
    // between would show as a difference.
    const uint32_t delivered = devcore::CCameraManager::Instance().syntheticCamera()->frameCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(devcore::CCameraManager::Instance().syntheticCamera()->frameCounter(), delivered);
    // A continuous delivery finishes its batch of ten before it ends, here too when the stop comes
    // from closing the frame transfer.
    EXPECT_EQ(delivered % 10, 0u);
    // The pacer uses the camera object, so it is removed before DVC_CloseCamera; the delivery has
    // already ended, so no copy of it is still running.
    gate_->setPacer(nullptr);
    EXPECT_EQ(DVC_CloseCamera(kSyntheticIdLo, kSyntheticIdHi), DVC_SUCCESS);
}

TEST_F(SyntheticManager, ASecondInitReplacesTheSyntheticCamera) {
    folder_->write("1");
    InitAndArrive();
    CSyntheticCamera* first = devcore::CCameraManager::Instance().syntheticCamera();
    ASSERT_EQ(DVC_OpenCamera(kSyntheticIdLo, kSyntheticIdHi, nullptr, 0, nullptr, 0), DVC_SUCCESS);
    devcore::CCamera* camera = devcore::CCameraManager::Instance().Camera(kSyntheticIdLo, kSyntheticIdHi);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->syntheticCamera(), first);
    ASSERT_EQ(DVC_Init(&OnEvent, 99), DVC_SUCCESS);
    CSyntheticCamera* second = devcore::CCameraManager::Instance().syntheticCamera();
    ASSERT_NE(second, nullptr);
    // The open camera object no longer uses the released one.
    EXPECT_EQ(camera->syntheticCamera(), nullptr);
    // The second event is the new camera's arrival; it is not held, because InitAndArrive() has
    // already opened the gate.
    ASSERT_TRUE(events_.waitFor(2));
    EXPECT_TRUE(second->arrived());
}

} // namespace
