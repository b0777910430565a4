#pragma once
// Reading documents from outside. Nothing but the named file or the given
// text is read: no network, no DTD, no external entity, no other file, and
// entities are not substituted. The parser's default limits of depth and
// size stay in force, and a document whose entity references would read as
// far more text than it holds is refused.
#include "Tree.h"

#include "com/HResult.h"

#include <memory>
#include <string>

namespace pfxml {

// Why a document did not load (code 0 after a success).
struct ParseFailure {
    pfcom::HRESULT code = 0;
    std::string reason;
    std::string url;
    int line = 0;
    int linepos = 0;
};

// Prepares the parser once per process and silences its own error output on
// the calling thread (errors are reported through the results only).
void PrepareParser();

// The content of the file at `path` (Windows-style separators and another
// letter case are accepted), or null with `failure` filled. A path that is a
// URL and anything but a regular file are refused.
std::shared_ptr<Tree> ParseFile(const std::string& path, ParseFailure* failure);
// The content of a UTF-8 text; its own encoding declaration is ignored.
std::shared_ptr<Tree> ParseText(const std::string& utf8, ParseFailure* failure);

// "scheme:..." with a scheme of two or more letters: not a file path.
bool LooksLikeUrl(const std::string& path);

} // namespace pfxml
