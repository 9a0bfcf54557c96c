#pragma once
// How a name's bytes are written as text that reads back exactly: each byte that must not stand
// as it is becomes \xHH. The records, the JSON lines, the terminal and the undo journal differ
// only in what must not stand, and those differences are the fields here.

#include <cstddef>
#include <string>

namespace tandrel {

struct Escaping {
    // Each: every byte on its own, as the journal reads them back. Utf8: a byte that breaks
    // UTF-8 is escaped, a valid sequence stands whole.
    enum class Bytes { Each, Utf8 };
    // Which control characters are escaped: none (JSON escapes them itself), C0 and DEL, or
    // those and the C1 ones (U+0080 to U+009F), which a terminal may act on too.
    enum class Controls { Raw, C0, C0AndC1 };
    // Doubled where a name may hold one (POSIX). UnlessEscape: written as it is, where it only
    // ever separates names (Windows), but \x5c where "x" and two hex digits follow it.
    enum class Backslash { AsItIs, Doubled, UnlessEscape };
    // Newlines: a CR LF or a lone CR is one of the program's own line breaks, written "\n".
    enum class Returns { Escaped, Newlines };

    Bytes bytes = Bytes::Utf8;
    Controls controls = Controls::C0;
    Backslash backslash = Backslash::Doubled;
    Returns returns = Returns::Escaped;
    // A byte that would read as a separator of the text's own format (a record's "->").
    bool (*separator)(const std::string& text, size_t at) = nullptr;

    std::string escaped(const std::string& text) const;
};

} // namespace tandrel
