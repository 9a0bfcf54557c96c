#pragma once
// Everything the join run needs of the main window. The window implements it with its widgets;
// the command-line front and the tests implement it without any.

#include "join/command/MessageBoxes.h"

#include <filesystem>

namespace tandrel {

namespace fs = std::filesystem;

enum class Pointer { Default = 0, Hourglass = 11, Hand = 99 };

class JoinWindow : public MessageBoxes {
public:
    // Number of source folder entries in the list.
    virtual int entryCount() const = 0;
    // The entry at position index, counted from 1; raises when there is no such entry.
    virtual fs::path entryPath(int index) const = 0;
    // The destination box's current text.
    virtual fs::path destinationText() const = 0;
    // True while folders mode is selected, false for files-only mode.
    virtual bool foldersModeSelected() const = 0;
    // Sets the progress bar, 0 to 100.
    virtual void setProgress(double percent) = 0;
    virtual void setPointer(Pointer pointer) = 0;
    // Lets the window's pending events run once.
    virtual void processEvents() = 0;
};

} // namespace tandrel
