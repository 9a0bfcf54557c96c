/*
 * Forwards folder picking to the Dialogs seam and puts picked paths into the one form they are
 * stored in.
 */
#include "sources/FolderPicker.h"

#include "join/copy/FolderPaths.h"
#include "shell/Dialogs.h"

namespace tandrel::sources {

namespace fs = std::filesystem;

fs::path PickFolder(shell::Dialogs& dialogs, const QString& prompt) {
    return dialogs.pickFolder(prompt);
}

fs::path NormalizeFolderPath(const fs::path& path) {
    using Text = fs::path::string_type;
    const Text& in = path.native();
    Text out;
    out.reserve(in.size() + 1);
#ifdef _WIN32
    // Example: "C:\\Data" becomes "C:\Data\", and a path already ending in a separator gains no
    // second one; elsewhere the text is kept and only the separator is added.
    const Text doubled = L":\\\\";
    for (size_t i = 0; i < in.size();) {
        if (in.compare(i, doubled.size(), doubled) == 0) {
            out += L":\\";
            i += doubled.size();
        } else {
            out += in[i++];
        }
    }
#else
    out = in;
#endif
    if (!endsInSeparator(path))
        out += fs::path::preferred_separator;
    return fs::path(out);
}

} // namespace tandrel::sources
