#pragma once
// The text of a message box, shown in place of the box's own label so that it never grows
// taller than the screen leaves room for: a long text scrolls inside the box, and its OK button
// stays on the screen. Lines wrap between words, and anywhere within a word (a long path) that
// is wider than the box can be. The label stays, hidden, and keeps the box's text.

#include <QTextEdit>

class QMessageBox;

namespace tandrel::ui {

class BoxText : public QTextEdit {
    Q_OBJECT
public:
    // Puts a new BoxText in the place of the box's label; call it once the box is set up.
    static BoxText* replaceLabel(QMessageBox& box);

    // Room the box's window frame and title bar take on the screen at the most.
    static constexpr int kFrameRoom = 64;
    // Room beside the text in the box: its margins, the icon and the indent.
    static constexpr int kSideRoom = 100;

    // The tallest and the widest the text may be in the box on its screen.
    int tallestText() const;
    int widestText() const;

    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BoxText(QMessageBox& box, const QString& text);
    // The width the text asks for: its longest line, wrapped between words past half the
    // screen (or 500 pixels), never wider than widestText().
    int wantedWidth() const;
    // The whole text's height when laid out at width.
    int textHeight(int width) const;
    // A scroll bar only for a text taller than the screen leaves room for: a layout that gives
    // the text a pixel less than it asked for must not squash a bar in, which would narrow the
    // text, wrap its last words and hide them below.
    void chooseScrollBar();

    QMessageBox& box_;
    // The text's height at the width last asked for: layouts ask again and again, and a long
    // text takes a while to lay out.
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
};

} // namespace tandrel::ui
