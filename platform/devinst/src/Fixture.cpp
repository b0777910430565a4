/*
 * Keeps the one fixture machine of the process, reads it from its file and holds the record of
 * calls made against it. Constructing a MachineAccess takes the mutex, lets Refresh compare the
 * file's stamp with the last one, and parses the file again when it differs. The parser goes line
 * by line and builds a separate Machine, which replaces the current one when the whole text is
 * accepted; otherwise an empty machine takes its place and the reason is kept. Each replacement
 * raises the generation, which is how old node handles are recognised.
 */
#include "devinst/Fixture.h"

#include "Machine.h"

#include "base/DebugOutput.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace devinst {
namespace {

// Guards everything below: the setting, the machine read from it, its
// generation and the call record.
std::mutex g_mutex;
// Set once g_path holds a decision, from the environment or from SetFixtureFile, so the
// environment is not consulted again.
bool g_settingTaken = false;
std::string g_path;
std::string g_error;
// What the machine was read from, so a change on disk is noticed.
struct FileStamp {
    // Stays false when the file cannot be examined. Two such stamps are equal, so a missing file
    // is reported once and looked at again when it appears.
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp& o) const {
        return valid == o.valid && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};
FileStamp g_stamp;
// False forces the next Refresh to load, whatever the stamps say.
bool g_loaded = false;
std::unique_ptr<Machine> g_machine;
// Replace raises this before a machine is first used, so real handles start at generation 1 and a
// zero handle matches none of them.
uint32_t g_generation = 0;
std::vector<RecordedCall> g_calls;

// A long interactive run enumerates again on every click; the record keeps
// the newest calls only.
constexpr size_t kMaxRecordedCalls = 65536;

void TakeSettingOnce() {
    if (g_settingTaken) return;
    g_settingTaken = true;
    const char* env = std::getenv("VXC_DEVINST_FIXTURE");
    g_path = env ? env : "";
}

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.valid = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// The generation goes up even when the new machine is an empty one put in after an error, because
// indexes into the old node list mean nothing in it.
void Replace(std::unique_ptr<Machine> m, const std::string& error) {
    g_machine = std::move(m);
    ++g_generation;
    // Compared with the previous error before that is overwritten, so saving a broken file again
    // with the same mistake does not repeat the message. FixtureError still returns it.
    if (error != g_error && !error.empty()) pfbase::OutputDebugString("devinst fixture: " + error + "\n");
    g_error = error;
}

// Reads the fixture again when the setting or the file changed. Called with
// g_mutex held.
void Refresh() {
    TakeSettingOnce();
    if (g_path.empty()) {
        // Without a path there is no file to watch, so the empty machine is made once and handles
        // to its root stay valid across calls.
        if (!g_loaded) {
            Replace(std::make_unique<Machine>(), "");
            g_stamp = FileStamp{};
            g_loaded = true;
        }
        return;
    }
    // Taken before the file is read. If the file changes during the read, the next call sees a
    // different stamp and reads it again; a stamp taken afterwards could hide that change.
    const FileStamp stamp = StampOf(g_path);
    if (g_loaded && stamp == g_stamp) return;
    g_loaded = true;
    g_stamp = stamp;
    std::ifstream in(g_path, std::ios::binary);
    if (!stamp.valid || !in) {
        Replace(std::make_unique<Machine>(), g_path + ": cannot be read");
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto m = std::make_unique<Machine>();
    std::string error;
    if (!ParseFixture(text.str(), m.get(), &error)) {
        // A fresh machine, so that nothing from the lines before the error is visible.
        Replace(std::make_unique<Machine>(), g_path + ": " + error);
        return;
    }
    Replace(std::move(m), "");
}

// ---- parsing ----

std::string Trimmed(const std::string& s) {
    // Carriage returns are dropped at the end as well, so files with CR LF line ends parse alike.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Splits off the first blank-separated word; `rest` is what follows it,
// without the blanks between.
std::string FirstWord(const std::string& s, std::string* rest) {
    // "detail 3 Some text" gives "detail" and leaves "3 Some text", which a second call splits
    // again. `rest` must not be `s` itself, as it is written before the word is cut out.
    size_t e = 0;
    while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
    size_t r = e;
    while (r < s.size() && (s[r] == ' ' || s[r] == '\t')) ++r;
    *rest = s.substr(r);
    return s.substr(0, e);
}

bool ParseNumber(const std::string& s, int32_t* value) {
    if (s.empty()) return false;
    // strtoll reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char* end = nullptr;
    // Base 0 takes decimal, 0x hexadecimal and, after a leading 0, octal: "010" is 8. "0xE0000200"
    // is read as 3758096896 and stored below as -536870400, the same 32 bits.
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return false;
    // Result codes may be written as unsigned 32-bit values ("0xE0000200").
    if (v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    *value = int32_t(uint32_t(v));
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the text as an entry of a property.
void SetProperty(Node& n, uint32_t property, const std::string& value, bool append) {
    auto& entries = n.properties[property];
    // Without `append` the last line wins, so a repeated "class" line leaves a single entry;
    // compatible ids are the property that collects several.
    if (!append) entries.clear();
    entries.push_back(value);
}

// Feeds fixture lines into a Machine. It remembers the node and controller that the current lines
// describe as indexes, not pointers, because the vectors may move their elements as they grow.
class Parser {
public:
    explicit Parser(Machine& m) : m_(m) {}

    // Tries machine-wide keywords first, then those valid in any node, then those of controllers.
    // A machine-wide line between two node lines does not end the current node. After a false
    // return the parse is abandoned, so values already stored need no undoing.
    bool line(const std::string& raw, std::string* why) {
        const std::string s = Trimmed(raw);
        if (s.empty() || s[0] == '#') return true;
        std::string value;
        const std::string key = FirstWord(s, &value);
        if (key == "api-version") return number(value, &m_.apiVersion, why);
        if (key == "admin") return number(value, &m_.admin, why);
        if (key == "os") {
            m_.hasOs = true;
            return number(value, &m_.osId, why);
        }
        if (key == "os-result") {
            m_.hasOsResult = true;
            return number(value, &m_.osResult, why);
        }
        if (key == "setup-class") return setupClass(value, why);
        if (key == "controller") return startController(value, why);
        if (key == "node") return startNode(value, why);
        if (node_ < 0) return fail(why, "\"" + key + "\" outside a controller or node");
        Node& n = m_.nodes[size_t(node_)];
        // SetProperty returns nothing; the comma operator makes the line return true after it.
        if (key == "classguid") return SetProperty(n, CM_DRP_CLASSGUID, value, false), true;
        if (key == "class") return SetProperty(n, CM_DRP_CLASS, value, false), true;
        if (key == "compatible") return SetProperty(n, CM_DRP_COMPATIBLEIDS, value, true), true;
        if (key == "service") return SetProperty(n, CM_DRP_SERVICE, value, false), true;
        if (key == "friendly-name") return SetProperty(n, CM_DRP_FRIENDLYNAME, value, false), true;
        if (key == "description") {
            SetProperty(n, CM_DRP_DEVICEDESC, value, false);
            // A controller's description is stored twice, as a property of its node and in the
            // controller record, and the two must stay the same.
            if (controller_ >= 0) m_.controllers[size_t(controller_)].description = value;
            return true;
        }
        if (key == "parent") return parent(value, why);
        if (controller_ < 0) return fail(why, "\"" + key + "\" is not a node line");
        Controller& c = m_.controllers[size_t(controller_)];
        if (key == "detail") return detail(value, &c, why);
        if (key == "detail-result") return detailResult(value, &c, why);
        if (key == "info-result") return number(value, &c.infoResult, why);
        if (key == "status") return unsignedNumber(value, &c.status, why);
        if (key == "problem") return unsignedNumber(value, &c.problem, why);
        if (key == "install-kit") return install(value, &c.kitResult, &c.kitReboot, why);
        if (key == "install-builtin") return install(value, &c.builtInResult, &c.builtInReboot, why);
        return fail(why, "unknown keyword \"" + key + "\"");
    }

private:
    static bool fail(std::string* why, const std::string& text) {
        *why = text;
        return false;
    }

    static bool number(const std::string& value, int32_t* out, std::string* why) {
        if (!ParseNumber(value, out)) return fail(why, "\"" + value + "\" is not a number");
        return true;
    }

    static bool unsignedNumber(const std::string& value, uint32_t* out, std::string* why) {
        // Goes through the signed form and back without losing bits: 4294967295 becomes -1 and
        // then 4294967295 again, and "-1" gives the same value.
        int32_t v = 0;
        if (!number(value, &v, why)) return false;
        *out = uint32_t(v);
        return true;
    }

    bool setupClass(const std::string& value, std::string* why) {
        std::string name;
        // The name is the rest of the line and may contain blanks.
        const std::string guidText = FirstWord(value, &name);
        SetupClass sc{};
        if (!ParseGuidText(guidText, &sc.guid)) return fail(why, "\"" + guidText + "\" is not a GUID");
        sc.name = name;
        m_.setupClasses.push_back(sc);
        return true;
    }

    bool newNode(const std::string& id, std::string* why) {
        if (id.empty()) return fail(why, "a node needs an instance id");
        // findNode ignores case and includes the root, so ids that differ only in case clash, as
        // does the root's own id.
        if (m_.findNode(id) >= 0) return fail(why, "instance id \"" + id + "\" used twice");
        Node n;
        n.instanceId = id;
        // A new node starts below the root. The link is kept at both ends, here and in the root's
        // children, and a "parent" line has to move both.
        n.parent = 0;
        m_.nodes.push_back(n);
        node_ = int(m_.nodes.size() - 1);
        m_.nodes[0].children.push_back(node_);
        return true;
    }

    bool startController(const std::string& id, std::string* why) {
        if (!newNode(id, why)) return false;
        Controller c;
        c.instanceId = id;
        // Controllers and nodes are numbered separately; this index leads from the controller to
        // its place in the tree.
        c.node = node_;
        m_.controllers.push_back(c);
        controller_ = int(m_.controllers.size() - 1);
        return true;
    }

    bool startNode(const std::string& id, std::string* why) {
        // Ends the previous controller, so that a line such as "status" after a "node" line is
        // refused and does not change that controller.
        controller_ = -1;
        return newNode(id, why);
    }

    bool parent(const std::string& id, std::string* why) {
        if (controller_ >= 0) return fail(why, "controllers hang below the root");
        const int p = m_.findNode(id);
        // Only earlier nodes can be parents, so the tree has no cycle.
        if (p < 0 || p == node_) return fail(why, "parent \"" + id + "\" is not an earlier node");
        Node& n = m_.nodes[size_t(node_)];
        // The node leaves its old row before it joins the new one, so it is listed once. With
        // nodes 1 and 2 below the root, "parent" in node 2 naming node 1 leaves the root with 1
        // and gives node 1 the child 2. The node joins at the end of the row, which sets its
        // sibling order.
        auto& old = m_.nodes[size_t(n.parent)].children;
        for (auto it = old.begin(); it != old.end(); ++it) {
            if (*it == node_) {
                old.erase(it);
                break;
            }
        }
        n.parent = p;
        m_.nodes[size_t(p)].children.push_back(node_);
        return true;
    }

    static bool code(const std::string& text, int32_t* c, std::string* why) {
        if (!number(text, c, why)) return false;
        // The code is used directly as an index into the details and their results, so nothing
        // outside this range may pass.
        if (*c < 1 || *c > 7) return fail(why, "detail codes run from 1 to 7");
        return true;
    }

    static bool detail(const std::string& value, Controller* c, std::string* why) {
        std::string text;
        int32_t k = 0;
        if (!code(FirstWord(value, &text), &k, why)) return false;
        c->details[size_t(k)] = text;
        return true;
    }

    static bool detailResult(const std::string& value, Controller* c, std::string* why) {
        std::string rest;
        int32_t k = 0;
        if (!code(FirstWord(value, &rest), &k, why)) return false;
        return number(rest, &c->detailResults[size_t(k)], why);
    }

    static bool install(const std::string& value, int32_t* result, int32_t* reboot, std::string* why) {
        std::string rest;
        // "0 1" means result 0 with a restart needed; "5" alone means result 5 and no restart,
        // since the flag is reset before the optional second number is read.
        if (!number(FirstWord(value, &rest), result, why)) return false;
        *reboot = 0;
        return rest.empty() || number(rest, reboot, why);
    }

    Machine& m_;
    int node_ = -1;
    int controller_ = -1;
};

} // namespace

// The root must be the first node: new nodes take index 0 as their parent, and an empty device id
// is looked up as index 0.
Machine::Machine() {
    Node root;
    root.instanceId = "HTREE\\ROOT\\0";
    nodes.push_back(root);
}

int Machine::findNode(const std::string& instanceId) const {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (::strcasecmp(nodes[i].instanceId.c_str(), instanceId.c_str()) == 0) return int(i);
    }
    return -1;
}

// Gives an index into `controllers`, which is not the controller's node index.
int Machine::findController(const std::string& instanceId) const {
    for (size_t i = 0; i < controllers.size(); ++i) {
        if (::strcasecmp(controllers[i].instanceId.c_str(), instanceId.c_str()) == 0) return int(i);
    }
    return -1;
}

bool ParseGuidText(const std::string& text, GUID* guid) {
    std::string t = text;
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36) return false;
    // Hex digit positions of "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
    uint8_t bytes[16];
    size_t pos = 0;
    for (int b = 0; b < 16; ++b) {
        // The dashes sit at these offsets of the text, and pos is at one of them just when the
        // next byte starts a new group. Sixteen digit pairs and four dashes use up the 36
        // characters, so t[pos + 1] stays inside the text.
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            if (t[pos] != '-') return false;
            ++pos;
        }
        const int hi = HexDigit(t[pos]), lo = HexDigit(t[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[b] = uint8_t(hi << 4 | lo);
        pos += 2;
    }
    // The digits are taken in reading order, so "00112233-4455-..." gives Data1 0x00112233 and
    // Data2 0x4455 on any byte order. The output is first written here, after the whole text has
    // been checked.
    guid->Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid->Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid->Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
    return true;
}

bool ParseFixture(const std::string& text, Machine* machine, std::string* error) {
    // Built apart from the caller's machine, which is replaced only when the last line has been
    // accepted.
    Machine m;
    Parser p(m);
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string why;
        if (!p.line(line, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    *machine = std::move(m);
    return true;
}

// The lock comes before Refresh, which needs it held. The raw pointer stays good as long as this
// object holds the lock, because the machine is replaced only under that mutex.
MachineAccess::MachineAccess() : lock_(g_mutex) {
    Refresh();
    machine_ = g_machine.get();
    generation_ = g_generation;
}

void MachineAccess::record(const char* name, std::vector<std::string> args, int64_t result) {
    // At 65536 entries the oldest 32768 go at once, leaving 32769 after the new one. Dropping one
    // per call would shift the whole vector each time.
    if (g_calls.size() >= kMaxRecordedCalls) g_calls.erase(g_calls.begin(), g_calls.begin() + kMaxRecordedCalls / 2);
    g_calls.push_back(RecordedCall{name, std::move(args), result});
}

void SetFixtureFile(const std::string& path) {
    std::lock_guard<std::mutex> g(g_mutex);
    // Keeps a later first use from overwriting this path with the environment's. The new file is
    // not read here but at the next MachineAccess or FixtureError.
    g_settingTaken = true;
    g_path = path;
    g_loaded = false;   // read again even when the file looks unchanged
}

std::string FixtureFile() {
    std::lock_guard<std::mutex> g(g_mutex);
    // Lets the environment's path be seen even before any query; ScopedFixtureFile saves this
    // value to restore it later.
    TakeSettingOnce();
    return g_path;
}

std::string FixtureError() {
    std::lock_guard<std::mutex> g(g_mutex);
    // Makes the answer fit the file as it is now. This may load a new machine and so make existing
    // node handles stale.
    Refresh();
    return g_error;
}

std::vector<RecordedCall> RecordedCalls() {
    std::lock_guard<std::mutex> g(g_mutex);
    // A copy, so the caller can go through it while other threads keep recording.
    return g_calls;
}

std::vector<RecordedCall> RecordedCalls(const std::string& name) {
    std::lock_guard<std::mutex> g(g_mutex);
    std::vector<RecordedCall> out;
    for (const auto& c : g_calls) {
        if (c.name == name) out.push_back(c);
    }
    return out;
}

void ClearRecordedCalls() {
    std::lock_guard<std::mutex> g(g_mutex);
    // Leaves the machine and its generation alone, so node handles stay valid.
    g_calls.clear();
}

} // namespace devinst
