#include "Parser.h"

#include "xmldom/XmlDom.h"

#include "base/Path.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace pfxml {
namespace {

constexpr pfcom::HRESULT kOutOfMemory = pfcom::E_OUTOFMEMORY;

// Default limits stay: no XML_PARSE_HUGE. No XML_PARSE_NOENT (entities are
// not substituted), no XML_PARSE_DTDLOAD / DTDATTR / DTDVALID (no DTD is
// read or applied), XML_PARSE_NONET (no network even if asked).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Every external resource the parser might ask for is refused. Documents are
// read through callbacks, so this loader is never needed.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void SilentGeneric(void*, const char*, ...) {}
void SilentStructured(void*, xmlErrorPtr) {}

// Keeps the first error of a parse; later ones usually follow from it.
void RecordError(void* userData, xmlErrorPtr error) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    if (!ctxt || !error || error->level < XML_ERR_ERROR) return;
    auto* failure = static_cast<ParseFailure*>(ctxt->_private);
    if (!failure || failure->code != 0) return;
    failure->code = XMLDOM_E_PARSE + (error->code & 0xFFF);
    failure->reason = error->message ? error->message : "The document is not well-formed.";
    while (!failure->reason.empty() &&
           (failure->reason.back() == '\n' || failure->reason.back() == ' '))
        failure->reason.pop_back();
    failure->line = error->line;
    failure->linepos = error->int2;
}

struct ParserContext {
    xmlParserCtxtPtr ctxt = nullptr;
    ~ParserContext() {
        if (ctxt) xmlFreeParserCtxt(ctxt);
    }
};

bool NewContext(ParserContext* pc, ParseFailure* failure) {
    pc->ctxt = xmlNewParserCtxt();
    if (!pc->ctxt) return false;
    pc->ctxt->_private = failure;
    pc->ctxt->sax->serror = RecordError;
    return true;
}

int ReadFd(void* context, char* buffer, int len) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(context));
    for (;;) {
        ssize_t n = ::read(fd, buffer, size_t(len));
        if (n >= 0) return int(n);
        if (errno != EINTR) return -1;
    }
}

int CloseFd(void* context) {
    ::close(static_cast<int>(reinterpret_cast<intptr_t>(context)));
    return 0;
}

void Fail(ParseFailure* f, pfcom::HRESULT code, std::string reason) {
    f->code = code;
    f->reason = std::move(reason);
}

// Entities are kept as references, but reading a node's text expands them:
// a small document that names one large entity many times would be read as
// hundreds of megabytes. The bound is the parser's own rule for substituted
// entities: up to this much text through references, or five times the
// document, whichever is more.
constexpr uint64_t kAllowedExpansion = 1000000;
constexpr uint64_t kAllowedAmplification = 5;

class ExpansionCount {
public:
    ExpansionCount(xmlDocPtr doc, uint64_t limit) : doc_(doc), limit_(limit) {}

    // False as soon as the text through references passes the limit.
    bool Within() {
        Nodes(doc_->children);
        return total_ <= limit_;
    }

private:
    // a + b, but never more than just past the limit.
    uint64_t Sum(uint64_t a, uint64_t b) const { return b > limit_ - std::min(a, limit_) ? limit_ + 1 : a + b; }
    void Add(uint64_t n) { total_ = Sum(total_, n); }
    bool Over() const { return total_ > limit_; }

    void Nodes(xmlNodePtr n) {
        for (; n && !Over(); n = n->next) {
            if (n->type == XML_DTD_NODE) continue;   // the declarations themselves
            if (n->type == XML_ENTITY_REF_NODE) {
                Add(Of(xmlGetDocEntity(doc_, n->name)));
                continue;
            }
            if (n->type == XML_ELEMENT_NODE)
                for (xmlAttrPtr a = n->properties; a && !Over(); a = a->next) Nodes(a->children);
            Nodes(n->children);
        }
    }

    // The length of an entity's replacement text with its own references
    // expanded. A reference loop counts as unbounded.
    uint64_t Of(xmlEntityPtr e) {
        if (!e || !e->content) return 0;
        auto it = memo_.find(e);
        if (it != memo_.end()) return it->second;
        memo_[e] = limit_ + 1;   // while it is being counted
        const char* text = reinterpret_cast<const char*>(e->content);
        const size_t length = std::strlen(text);
        uint64_t sum = 0;
        for (size_t i = 0; i < length && sum <= limit_;) {
            const char* end = text[i] == '&' && text[i + 1] != '#' ? std::strchr(text + i, ';') : nullptr;
            if (!end) {
                ++sum;
                ++i;
                continue;
            }
            const std::string name(text + i + 1, end);
            sum = Sum(sum, Of(xmlGetDocEntity(doc_, BAD_CAST name.c_str())));
            i = size_t(end - text) + 1;
        }
        memo_[e] = sum;
        return sum;
    }

    xmlDocPtr doc_;
    const uint64_t limit_;
    uint64_t total_ = 0;
    std::map<xmlEntityPtr, uint64_t> memo_;
};

// A parsed document, or null. Blank texts are dropped; an XML declaration
// becomes the document's first node, as callers see it. `inputBytes` is the
// size of the text it was read from.
std::shared_ptr<Tree> Finish(xmlDocPtr doc, xmlParserCtxtPtr ctxt, uint64_t inputBytes, ParseFailure* failure) {
    if (!doc || !ctxt->wellFormed) {
        if (doc) xmlFreeDoc(doc);
        if (failure->code == 0) Fail(failure, XMLDOM_E_PARSE, "The document is not well-formed.");
        return nullptr;
    }
    if (!ExpansionCount(doc, std::max(kAllowedExpansion, kAllowedAmplification * inputBytes)).Within()) {
        xmlFreeDoc(doc);
        Fail(failure, XMLDOM_E_PARSE + XML_ERR_ENTITY_LOOP, "The entities of the document expand beyond the limit.");
        return nullptr;
    }
    // Errors that still left a well-formed document (an undeclared prefix,
    // say) do not fail the load.
    *failure = ParseFailure{{}, {}, failure->url, 0, 0};
    std::shared_ptr<Tree> tree;
    try {
        tree = std::make_shared<Tree>(doc);
    } catch (const std::bad_alloc&) {
        xmlFreeDoc(doc);
        Fail(failure, kOutOfMemory, "Out of memory.");
        return nullptr;
    }
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) DropBlankTexts(root);
    // standalone -1: the text had no declaration.
    if (doc->standalone != -1) {
        std::string data = "version=\"" + Text(doc->version ? doc->version : BAD_CAST "1.0") + "\"";
        if (doc->encoding) data += " encoding=\"" + Text(doc->encoding) + "\"";
        if (doc->standalone >= 0) data += doc->standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", Xml(data));
        if (!pi || !tree->AddFloating(pi)) {
            if (pi) xmlFreeNode(pi);
            Fail(failure, kOutOfMemory, "Out of memory.");
            return nullptr;
        }
        tree->Link(tree->docNode(), pi, doc->children);
    }
    return tree;
}

} // namespace

void PrepareParser() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternal);
    });
    // Error output is per thread in the parser.
    xmlSetGenericErrorFunc(nullptr, SilentGeneric);
    xmlSetStructuredErrorFunc(nullptr, SilentStructured);
}

bool LooksLikeUrl(const std::string& path) {
    size_t colon = path.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(path[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = path[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::shared_ptr<Tree> ParseFile(const std::string& path, ParseFailure* failure) {
    *failure = ParseFailure{};
    failure->url = path;
    if (path.empty()) {
        Fail(failure, XMLDOM_E_NOTFOUND, "No file name was given.");
        return nullptr;
    }
    if (LooksLikeUrl(path)) {
        Fail(failure, XMLDOM_E_URL, "Loading from a URL is not allowed: " + path);
        return nullptr;
    }
    PrepareParser();
    std::string file = pfbase::ResolvePath(path);
    // Not blocking on open: a FIFO must not hang the caller; it is refused
    // below with everything else that is no regular file.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        Fail(failure, XMLDOM_E_NOTFOUND, "The system cannot locate the file specified: " + path);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(failure, XMLDOM_E_NOTFOUND, "Not a file that can be loaded: " + path);
        return nullptr;
    }
    ParserContext pc;
    if (!NewContext(&pc, failure)) {
        ::close(fd);
        Fail(failure, kOutOfMemory, "Out of memory.");
        return nullptr;
    }
    // The reader takes the descriptor and closes it, also on failure.
    xmlDocPtr doc = xmlCtxtReadIO(pc.ctxt, ReadFd, CloseFd, reinterpret_cast<void*>(intptr_t(fd)),
                                  file.c_str(), nullptr, kParseOptions);
    return Finish(doc, pc.ctxt, uint64_t(st.st_size), failure);
}

std::shared_ptr<Tree> ParseText(const std::string& utf8, ParseFailure* failure) {
    *failure = ParseFailure{};
    PrepareParser();
    if (utf8.size() > size_t(INT_MAX)) {
        Fail(failure, XMLDOM_E_PARSE, "The text is too long.");
        return nullptr;
    }
    ParserContext pc;
    if (!NewContext(&pc, failure)) {
        Fail(failure, kOutOfMemory, "Out of memory.");
        return nullptr;
    }
    xmlDocPtr doc = xmlCtxtReadMemory(pc.ctxt, utf8.data(), int(utf8.size()), nullptr, "UTF-8",
                                      kParseOptions | XML_PARSE_IGNORE_ENC);
    return Finish(doc, pc.ctxt, utf8.size(), failure);
}

} // namespace pfxml
