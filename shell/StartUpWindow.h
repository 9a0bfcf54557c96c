#pragma once
// Everything start-up needs of the main window. The window implements it with its widgets, so
// that start-up never reaches into them.

class QCursor;
class QIcon;
class QString;
class QWidget;

namespace tandrel::shell {

enum class CopyMode { Folders, FilesOnly };
// Whether the destination text that start-up shows is written back to the settings.
enum class TextSave { Store, ShowOnly };

class StartUpWindow {
public:
    virtual ~StartUpWindow() = default;

    // The window itself, which the skin restyles and which is centred on the screen.
    virtual QWidget& widget() = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    // The picture shown for the hand pointer.
    virtual void setHandPointer(const QCursor& cursor) = 0;
    // Creates the list's one column with its heading and width.
    virtual void makeListColumn(const QString& heading, int widthTwips) = 0;
    virtual void setDestinationText(const QString& text, TextSave save) = 0;
    // Selects a mode's option button, and runs its click handling even when it is selected
    // already; clearing leaves the other button as it is, so both may end up clear.
    virtual void setModeSelected(CopyMode mode, bool selected) = 0;
};

} // namespace tandrel::shell
