// The window's layout is fixed and made for Arial's widths. Every caption of the main window
// and the splash must fit its control with the fonts at hand; the suite runs this once with
// the machine's fonts and once with only Liberation Sans 2, the font the Debian package
// depends on (TANDREL_CAPTION_FONT names the family the captions must then be drawn in).

#include "tests/support/WindowFixture.h"
#include "ui/Splash.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

using namespace tandrel;
using tandrel::test::WindowFixture;

namespace {

// The width a check box's or radio button's caption is given: its contents beside the mark.
int captionRoom(QAbstractButton* button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(contents, &option, button).width();
}

// Push buttons centre their caption inside their bevel.
int pushButtonRoom(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return contents.width();
}

int captionWidth(const QWidget* control, const QString& caption) {
    return control->fontMetrics().horizontalAdvance(caption);
}

QString describe(const QWidget* control, const QString& caption, int width, int room) {
    return QStringLiteral("%1 \"%2\" needs %3 px, has %4 px in %5")
        .arg(control->objectName(), caption)
        .arg(width)
        .arg(room)
        .arg(QFontInfo(control->font()).family());
}

} // namespace

class CaptionFitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

    void checkFamily(const QWidget* control) {
        const QString expected = qEnvironmentVariable("TANDREL_CAPTION_FONT");
        if (!expected.isEmpty())
            QCOMPARE(QFontInfo(control->font()).family(), expected);
    }

    void checkFits(QAbstractButton* button, int room) {
        checkFamily(button);
        const int width = captionWidth(button, button->text());
        QVERIFY2(width <= room, qPrintable(describe(button, button->text(), width, room)));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<WindowFixture>(); }
    void cleanup() { f.reset(); }

    void everyButtonCaptionFits() {
        ui::Form1& form = f->start();
        const auto buttons = form.findChildren<QPushButton*>();
        QVERIFY(buttons.size() >= 8);
        for (QPushButton* button : buttons)
            checkFits(button, pushButtonRoom(button));
    }

    void bothModeCaptionsFit() {
        ui::Form1& form = f->start();
        for (QRadioButton* option : {form.Option1, form.Option2})
            checkFits(option, captionRoom(option, QStyle::SE_RadioButtonContents));
    }

    void frameTitlesFit() {
        ui::Form1& form = f->start();
        for (QGroupBox* frame : form.findChildren<QGroupBox*>()) {
            checkFamily(frame);
            const int width = captionWidth(frame, frame->title());
            QVERIFY2(width < frame->width(),
                     qPrintable(describe(frame, frame->title(), width, frame->width())));
        }
    }

    void theSplashCheckBoxCaptionFits() {
        ui::Splash splash(*f->settings, f->tree / "program");
        checkFits(splash.Check1, captionRoom(splash.Check1, QStyle::SE_CheckBoxContents));
    }
};

QTEST_MAIN(CaptionFitTest)
#include "CaptionFitTest.moc"
