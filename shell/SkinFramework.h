#pragma once
// The program's own skin engine. A skin file is a Qt style sheet, cut into parts by marker
// comments on lines of their own; the text before the first marker always applies:
//   /* @frames */   frames and option buttons (applied while FramesAndOptions is on)
//   /* @buttons */  push buttons (applied while Buttons is on)
//   /* @dialogs */  message boxes and dialogs (applied while option bit 1 is set)

#include <QString>

class QWidget;

namespace tandrel::shell {

class SkinFramework {
public:
    static constexpr int kSkinDialogs = 1; // option bit

    // Loads the skin from a file; the second argument names an alternative settings section
    // inside the file and is not used by this engine. Returns false when it cannot be read.
    bool LoadSkin(const QString& path, const QString& section);

    int options() const { return options_; }
    void setOptions(int options) { options_ = options; }
    void setFramesAndOptions(bool on) { framesAndOptions_ = on; }
    void setButtons(bool on) { buttons_ = on; }

    // Restyles the window and everything in it.
    void ApplyWindow(QWidget* window) const;

    // The style sheet the options select from the loaded skin.
    QString styleSheet() const;

private:
    QString part(const QString& marker) const;

    QString sheet_;
    int options_ = 0;
    bool framesAndOptions_ = false;
    bool buttons_ = false;
};

} // namespace tandrel::shell
