/*
 * Shows the start-up picture for four seconds unless kShowAgain holds a nonzero number, which
 * ticking Check1 stores. SplashShow takes the first visible file in the program's Splash folder
 * and lets place size the window to the picture, with a strip below for Check1. It then shows the
 * window, centres it, pauses and hides it. Pause waits through the clock and processEvents
 * members, so the check box can be clicked during the wait. SplashFrame draws four lines over the
 * picture.
 */
#include "ui/Splash.h"

#include "join/command/FileChecks.h"
#include "join/platform/FolderHandle.h"
#include "shell/PathText.h"
#include "shell/Settings.h"
#include "shell/ShellRoutines.h"
#include "shell/Twips.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QThread>

#include <chrono>
#include <stdexcept>

namespace tandrel::ui {

namespace {

constexpr int kStrip = 300;       // below the picture, where the check box sits
constexpr int kCheckHeight = 375; // Check1's stored height
constexpr int kBeyond = 10000;    // the lines reach past the window's far edge

double steadySeconds() {
    using namespace std::chrono;
    // A steady clock cannot jump, so changing the system time neither stretches nor cuts the
    // pause.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// All values are in twips. Example: a 1215 by 855 picture gives a 1215 by 1155 window, checkTop
// 760, rightLine 1205 and bottomLine 1145.
SplashLayout SplashLayout::forPicture(int pictureWidth, int pictureHeight) {
    SplashLayout l;
    l.width = pictureWidth;
    l.height = pictureHeight + kStrip;
    l.checkTop = l.height - kCheckHeight - 20;
    l.rightLine = l.width - 10;
    l.bottomLine = l.height - 10;
    return l;
}

Splash::Splash(shell::Settings& settings, std::filesystem::path programFolder)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), clock(steadySeconds),
      processEvents([] {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
          QThread::msleep(10); // the pause need not spin the processor
      }),
      settings_(settings), programFolder_(std::move(programFolder)) {
    setObjectName(QStringLiteral("Splash"));
    setWindowTitle(QStringLiteral("Form2"));
    // Closing the splash does not count toward quitting the application when no other window is
    // open.
    setAttribute(Qt::WA_QuitOnClose, false);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    resize(shell::twipsSize(4560, 3030));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setGeometry(shell::twipsRect(120, 240, 1215, 855));
    Image1->setAccessibleName(QStringLiteral("Tandrel"));
    Image1->setAccessibleDescription(QStringLiteral("The program's picture, shown as it starts."));
    Check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setAccessibleDescription(
        QStringLiteral("Ticked, this picture is not shown when the program starts next."));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    font.setBold(true);
    Check1->setFont(font);
    Check1->setGeometry(shell::twipsRect(120, 1200, 4215, kCheckHeight));
    connect(Check1, &QCheckBox::clicked, this, &Splash::Check1_Click);
    frame_ = new SplashFrame(this);
}

std::filesystem::path Splash::firstPicture(const std::filesystem::path& folder) {
    std::filesystem::path first;
    std::error_code ec;
    const platform::FolderHandle handle = platform::FolderHandle::open(folder, ec);
    if (!ec)
        handle.list(
            [&](const platform::FolderEntry& entry) {
                // The first file entry that is not hidden wins, in the order the listing yields
                // entries. Its type is not checked here.
                if (first.empty() && entry.kind == platform::EntryKind::File && !entry.hidden)
                    first = entry.name;
            },
            ec);
    // A folder that cannot be opened, or one without such a file, gives an empty path.
    return first.empty() ? first : folder / first;
}

void Splash::SplashShow() {
    // Any nonzero stored value, as written when Check1 is ticked, skips the picture.
    if (settings_.readNumber(shell::Settings::kShowAgain, 0) != 0)
        return;
    const std::filesystem::path picture = firstPicture(programFolder_ / "Splash");
    if (picture.empty() || !FileExists(picture))
        return;
    setWindowTitle(QStringLiteral("Tandrel"));
    // A file that is not a readable image raises an error naming the path before the window is
    // shown.
    if (!place(picture))
        throw std::runtime_error("cannot read the splash picture " +
                                 platform::displayText(picture));
    show();
    shell::CenterOnScreen(this);
    Pause(4);
    hide();
}

bool Splash::place(const std::filesystem::path& picture) {
    QImageReader reader(shell::toText(picture));
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    // The picture's pixel size is turned into twips so the layout uses the same units as the rest
    // of the window.
    layout_ = SplashLayout::forPicture(shell::pixelsToTwips(image.width()),
                                       shell::pixelsToTwips(image.height()));
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->setGeometry(shell::twipsRect(0, 0, layout_.width, layout_.height));
    setFixedSize(shell::twipsSize(layout_.width, layout_.height));
    Check1->setGeometry(shell::twipsRect(120, layout_.checkTop, 4215, kCheckHeight));
    frame_->layout = layout_;
    frame_->setGeometry(rect());
    // Raising the frame and then Check1 stacks them as picture, lines, check box, so the box stays
    // on top.
    frame_->raise(); // the lines are drawn over the picture
    Check1->raise();
    return true;
}

void Splash::Pause(double seconds) {
    const double start = clock();
    // By default, each processEvents call handles events for up to 20 ms and then sleeps 10 ms.
    while (clock() - start < seconds)
        processEvents();
}

void Splash::Check1_Click() {
    settings_.write(shell::Settings::kShowAgain,
                    Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

SplashFrame::SplashFrame(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SplashFrame::paintEvent(QPaintEvent*) {
    // A zero width is taken as no layout yet. place sets the layout from the picture.
    if (layout.width == 0)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int right = shell::twipsToPixels(layout.rightLine);
    const int bottom = shell::twipsToPixels(layout.bottomLine);
    // The left and top lines, and the far ends of all four, reach kBeyond and are cut off at the
    // widget's edge. The right and bottom lines sit 10 twips inside.
    const int far = shell::twipsToPixels(kBeyond);
    painter.drawLine(0, 0, 0, far);           // Line1, left edge
    painter.drawLine(0, 0, far, 0);           // Line2, top edge
    painter.drawLine(right, 0, right, far);   // Line3, right edge
    painter.drawLine(0, bottom, far, bottom); // Line4, bottom edge
}

} // namespace tandrel::ui
