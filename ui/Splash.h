#pragma once
// The splash window: the first picture of "Splash/" beside the program, shown for four seconds
// at start-up with "Hide this at next startup" along its bottom edge, then hidden.

#include <QWidget>

#include <filesystem>
#include <functional>

class QCheckBox;
class QLabel;

namespace tandrel::shell {
class Settings;
}

namespace tandrel::ui {

// The splash's geometry for a picture, in twips.
struct SplashLayout {
    int width = 0;      // of the window and of Image1
    int height = 0;     // of the window and of Image1: the picture and a 300 twips strip
    int checkTop = 0;   // Check1 sits 20 twips above the bottom edge
    int rightLine = 0;  // x of Line3
    int bottomLine = 0; // y of Line4

    static SplashLayout forPicture(int pictureWidth, int pictureHeight);
};

// Line1 to Line4: the frame drawn around the window, over the picture.
class SplashFrame : public QWidget {
public:
    explicit SplashFrame(QWidget* parent);
    SplashLayout layout;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class Splash : public QWidget {
    Q_OBJECT
public:
    Splash(shell::Settings& settings, std::filesystem::path programFolder);

    // Shows the splash for its time and hides it; returns at once when it is turned off or
    // there is no picture. A picture that cannot be read raises.
    void SplashShow();
    // Waits for seconds while the window's events run.
    void Pause(double seconds);
    void Check1_Click();

    // The clock (seconds) and the event processing that Pause uses; tests replace them.
    std::function<double()> clock;
    std::function<void()> processEvents;

    // The first ordinary, visible file that the folder's listing yields; empty when none.
    static std::filesystem::path firstPicture(const std::filesystem::path& folder);

    QLabel* Image1 = nullptr;
    QCheckBox* Check1 = nullptr;
    SplashLayout layout() const { return layout_; }

private:
    bool place(const std::filesystem::path& picture);

    shell::Settings& settings_;
    std::filesystem::path programFolder_;
    SplashLayout layout_;
    SplashFrame* frame_ = nullptr;
};

} // namespace tandrel::ui
