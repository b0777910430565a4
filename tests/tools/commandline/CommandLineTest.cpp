// The programs as a user starts them: a wrong command line is refused with
// exit status 2 and a first line that names what is wrong, and nothing is
// done; the trace says why the source manager dropped a source where
// VXC_TRACE asks, and nowhere without it.
#include "modules/ProgramFolder.h"
#include "wait/RealTime.h"

#include "../../platform/TestFolder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs the built twainapp and demo programs as child processes and checks their exit status,
// standard output, standard error and the files they leave behind. A test makes a temporary
// folder, starts a program there through Started, drains its output to the end, waits for its exit
// and then reads the error file. That order matters: a child can block on a full pipe until
// someone reads it, and the error file is complete once the child has ended. Two table-driven
// suites cover wrong command lines and the places a trace can go, and a plain test covers --help.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A started program, its standard output on a pipe and its standard error
// in a file, running in `folder` with its temporary folder there too and
// `extraEnv` (NAME=value) in its environment; VXC_TRACE only from there.
class Started {
public:
    // A failed pipe or fork leaves out_ or pid_ at -1, so the caller must check started() first. A
    // failed exec shows later, as exit status 127.
    Started(const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
            const std::vector<std::string>& extraEnv = {})
        : errors_(folder / "stderr.txt") {
        int out[2];
        // O_CLOEXEC closes both original pipe ends at the child's exec. The copies dup2 puts on 1
        // and 2 do not carry the flag and stay open.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        const std::string exe = pfbase::JoinPath(testmodules::ProgramFolder(), program);
        std::vector<std::string> env;
        // Inherited values of these two are dropped, so a setting in the shell that runs the tests
        // cannot redirect the program's files or its trace.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "VXC_TRACE=", 10) != 0) env.push_back(*e);
        env.push_back("TMPDIR=" + folder.string());
        env.push_back("VXC_HEADLESS=1");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv{const_cast<char*>(exe.c_str())}, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The pointers go into the strings of env, so env must be complete by now: a later
        // push_back could move them.
        for (auto& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        // The strings are made before the fork because, if the test process has other threads, the
        // child may make only async-signal-safe calls until exec, and allocating memory is not
        // one.
        const std::string errors = errors_.string(), where = folder.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // 127 stands for a setup or exec that failed, a status no test here expects. _exit
            // leaves the parent's exit handlers and copied stream buffers alone.
            if (err < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(where.c_str()) != 0) ::_exit(127);
            ::signal(SIGPIPE, SIG_DFL);
            ::execve(exe.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has just closed its writing end. Were it still open, read would not report
        // the end of output after the child exits, and restOfOutput would wait out the hang guard.
        out_ = out[0];
    }
    ~Started() {
        closeOutput();
        // A test that stops at an ASSERT can leave the child running, so it is killed and reaped
        // here. Once ended() has reaped it, the process number may belong to another process,
        // which reaped_ protects from the kill.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0 && out_ >= 0; }

    // The next line of standard output; false at its end or when none
    // comes within the hang guard.
    bool readLine(std::string* line) {
        line->clear();
        // One deadline covers the whole line, so a program that trickles out single bytes cannot
        // stretch the wait.
        const auto until = std::chrono::steady_clock::now() + testwait::kHangGuard;
        for (;;) {
            // One read may bring several lines or a piece of one. With "a\nbc" pending, this
            // returns "a" and keeps "bc" for the next call.
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                *line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            pollfd p{out_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // The time left is tested before the call because poll takes a negative timeout as no
            // limit at all.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            pending_.append(buf, static_cast<size_t>(n));
        }
    }
    // Starts from what earlier reads left in pending_ and puts back the newline that readLine
    // strips from a line.
    std::string restOfOutput() {
        std::string all = pending_, line;
        pending_.clear();
        while (readLine(&line)) all += line + "\n";
        return all;
    }
    void closeOutput() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

    // The wait status at the program's end, within the hang guard.
    ::testing::AssertionResult ended(int* status) {
        // With WNOHANG waitpid returns 0 while the child runs, so Until keeps asking. Success
        // reaps the child, so call this once: a second call would find no such child and run into
        // the guard.
        const bool done = testwait::Until(
            [&] { return ::waitpid(pid_, status, WNOHANG) == pid_; }, "the program's end");
        reaped_ = done;
        return done ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "still running";
    }
    std::string errors() const {
        std::ifstream in(errors_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    fs::path errors_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string pending_;
};

struct Wrong {
    const char* program;
    std::vector<std::string> args;
    const char* named;   // what the first line of standard error says
};

// GoogleTest finds this by the argument's type and prints a failing case as its command line, such
// as "twainapp --pixel cmyk", instead of as raw bytes.
void PrintTo(const Wrong& w, std::ostream* os) {
    *os << w.program;
    for (const auto& a : w.args) *os << " " << a;
}

class WrongCommandLine : public ::testing::TestWithParam<Wrong> {};

// Refused before anything is done: nothing is written, not even a file
// named after the option.
TEST_P(WrongCommandLine, IsRefusedNamingTheOptionFirst) {
    pftest::TestFolder folder("commandline");
    // The program gets a fresh subfolder, so whatever is found there afterwards, apart from
    // stderr.txt, came from the run.
    const fs::path run = folder / "run";
    fs::create_directories(run);
    Started program(GetParam().program, GetParam().args, run);
    ASSERT_TRUE(program.started());
    const std::string output = program.restOfOutput();
    int status = 0;
    ASSERT_TRUE(program.ended(&status));
    // A child killed by a signal has no exit status; WEXITSTATUS below has a meaning only after
    // this check.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2) << output << program.errors();
    const std::string errors = program.errors();
    // Without a newline, find gives npos and substr takes the whole text.
    const std::string first = errors.substr(0, errors.find('\n'));
    // For the --pixel cmyk case the line expected is "twainapp: --pixel cmyk: not gray or rgb".
    EXPECT_EQ(first, std::string(GetParam().program) + ": " + GetParam().named) << errors;
    EXPECT_NE(errors.find("usage: " + std::string(GetParam().program)), std::string::npos) << errors;
    EXPECT_EQ(output, "");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(run))
        if (e.path().filename() != "stderr.txt") left.push_back(e.path().filename().string());
    // front() needs an element; the message is evaluated only when the check fails, and then there
    // is one.
    EXPECT_TRUE(left.empty()) << left.front();
}

// The cases cover bad values, missing values, unknown options and options that lack a companion.
// --depth 65 is the first number above its range, and --buffer -1 lies just below its own.
INSTANTIATE_TEST_SUITE_P(
    Options, WrongCommandLine,
    ::testing::Values(
        Wrong{"twainapp", {"--xfer", "bogus"}, "--xfer bogus: not native, memory or file"},
        Wrong{"twainapp", {"--pixel", "cmyk"}, "--pixel cmyk: not gray or rgb"},
        Wrong{"twainapp", {"--depth", "abc"}, "--depth abc: not a number of bits from 0 to 64"},
        Wrong{"twainapp", {"--depth", "65"}, "--depth 65: not a number of bits from 0 to 64"},
        Wrong{"twainapp", {"--buffer", "-1"}, "--buffer -1: not a number of bytes from 0 to 4294967294"},
        Wrong{"twainapp", {"--timeout", "10s"}, "--timeout 10s: not a number of milliseconds from 0 to 4294967294"},
        Wrong{"twainapp", {"--simulate", "--out"}, "--out needs a value"},
        Wrong{"twainapp", {"--source"}, "--source needs a value"},
        Wrong{"twainapp", {"--custom", "bogus"}, "--custom bogus: unknown custom step \"bogus\""},
        Wrong{"twainapp", {"--frob"}, "unknown option --frob"},
        Wrong{"twainapp", {"picture.bmp"}, "unknown option picture.bmp"},
        Wrong{"twainapp", {"--simulate", "--window-picture", "window.png"}, "--window-picture needs --ui"},
        Wrong{"twainapp", {"--simulate", "--manual"},
              "--manual needs --ui and a display (DISPLAY or WAYLAND_DISPLAY, and not VXC_HEADLESS=1)"},
        Wrong{"twainapp", {"--register", "KBXml.so"}, "--register needs --simulate, whose run has a registry"},
        Wrong{"demo", {"--bus", "usb"}, "--bus usb: only kernel (the simulated bus is the default)"},
        Wrong{"demo", {"--bus"}, "--bus needs a value"},
        Wrong{"demo", {"--frob"}, "unknown option --frob"},
        Wrong{"demo", {"one.bmp", "two.bmp"}, "one picture only: one.bmp and two.bmp"}));

// --help is the usage on standard output, exit 0, and nothing is done.
TEST(CommandLine, HelpPrintsTheUsageAndDoesNothing) {
    for (const char* program : {"twainapp", "demo"}) {
        pftest::TestFolder folder(std::string("help_") + program);
        Started started(program, {"--help"}, folder.path());
        ASSERT_TRUE(started.started());
        const std::string output = started.restOfOutput();
        int status = 0;
        ASSERT_TRUE(started.ended(&status));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << program;
        // rfind with start position 0 can match only at the beginning, so this asks whether the
        // output starts with the usage.
        EXPECT_EQ(output.rfind("usage: " + std::string(program), 0), 0u) << output;
        EXPECT_NE(output.find("VXC_TRACE"), std::string::npos) << output;
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(folder.path()))
            if (e.path().filename() != "stderr.txt") made.push_back(e.path().filename().string());
        EXPECT_TRUE(made.empty()) << program << " made " << made.front();
    }
}

// Where VXC_TRACE sends the trace, seen through a user's first puzzle: a
// folder of sources whose .ds files the source manager drops (one is no
// library at all, one a library without DS_Entry), so twainapp lists none.
enum class TraceTo { Nowhere, Stderr, File, UnopenableFile };

struct TraceCase {
    const char* name;
    // "FILE" is not passed on as it is: the test replaces it with the path of the trace file,
    // which is known only at run time.
    const char* value;   // VXC_TRACE's value; null leaves it unset
    TraceTo to;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class Trace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(Trace, SaysWhyTheSourcesWereDroppedWhereAsked) {
    const TraceCase& c = GetParam();
    pftest::TestFolder folder(std::string("trace_") + c.name);
    // The broken sources lie one level below the folder given to --sources.
    const fs::path sources = folder / "twain" / "broken";
    fs::create_directories(sources);
    std::ofstream(sources / "notalibrary.ds") << "MZ or ELF, this is neither\n";
    // A shared library that loads but has no DS_Entry: the C library this
    // test runs on.
    Dl_info libc{};
    // dladdr names the file that holds getpid. The checks after it stop the test if that is not
    // the C library, since another file would not prove the case.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &libc), 0);
    ASSERT_NE(libc.dli_fname, nullptr);
    ASSERT_NE(std::string(libc.dli_fname).find("libc."), std::string::npos) << libc.dli_fname;
    // canonical gives an absolute path, which the link needs: a relative target would be looked up
    // from the link's own folder.
    fs::create_symlink(fs::canonical(libc.dli_fname), sources / "noentry.ds");
    // "no such folder" is not created, so opening the trace file there fails with the error text
    // expected below.
    const fs::path traceFile = c.to == TraceTo::UnopenableFile ? folder / "no such folder" / "trace.txt"
                                                                  : folder / "trace.txt";
    // Text already in the file must survive, which shows that the trace is appended.
    const std::string before = "an earlier run's trace\n";
    if (c.to == TraceTo::File) std::ofstream(traceFile) << before;
    std::vector<std::string> env;
    // A null value adds no variable, while an empty one adds "VXC_TRACE=". Both cases expect no
    // trace.
    if (c.value) env.push_back(std::string("VXC_TRACE=") + (std::strcmp(c.value, "FILE") == 0 ? traceFile.string() : c.value));

    const fs::path run = folder / "run";
    fs::create_directories(run);
    Started program("twainapp", {"--sources", (folder / "twain").string(), "--list"}, run, env);
    ASSERT_TRUE(program.started());
    const std::string output = program.restOfOutput();
    int status = 0;
    ASSERT_TRUE(program.ended(&status));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output << program.errors();   // no source listed
    EXPECT_NE(output.find("Listed 0 source(s)"), std::string::npos) << output;

    const std::string why = ": it does not load or has no DS_Entry\n";
    // noentry.ds is expected before notalibrary.ds, in order of name, although it was created
    // second.
    const std::string lines = "TWAINDSM: source " + (sources / "noentry.ds").string() + " dropped" + why +
                              "TWAINDSM: source " + (sources / "notalibrary.ds").string() + " dropped" + why;
    const std::string errors = program.errors();
    std::string traced;
    // A trace file that does not exist leaves traced empty.
    if (std::ifstream in{traceFile}) {
        std::stringstream s;
        s << in.rdbuf();
        traced = s.str();
    }
    switch (c.to) {
    case TraceTo::Nowhere:
        EXPECT_EQ(errors, "");
        EXPECT_FALSE(fs::exists(traceFile));
        break;
    case TraceTo::Stderr:
        EXPECT_EQ(errors, lines);
        EXPECT_FALSE(fs::exists(traceFile));
        break;
    case TraceTo::File:
        EXPECT_EQ(traced, before + lines);
        EXPECT_EQ(errors, "");
        break;
    case TraceTo::UnopenableFile:
        // Named, and the run goes on as without a trace.
        EXPECT_EQ(errors, "twainapp: no trace: VXC_TRACE=" + traceFile.string() + ": No such file or directory\n");
        break;
    }
}

// The last argument builds the test names, so the name of a case must be unique and hold only
// letters, digits or underscores. It also goes into the temporary folder's name.
INSTANTIATE_TEST_SUITE_P(Where, Trace,
                         ::testing::Values(TraceCase{"unset", nullptr, TraceTo::Nowhere},
                                           TraceCase{"empty", "", TraceTo::Nowhere},
                                           TraceCase{"stderr", "stderr", TraceTo::Stderr},
                                           TraceCase{"file", "FILE", TraceTo::File},
                                           TraceCase{"unopenable", "FILE", TraceTo::UnopenableFile}),
                         [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

} // namespace
