/*
 * Measures and sizes a message box's text so the box fits its screen. replaceLabel swaps the box's
 * label for a read-only, unfocusable QTextEdit in the same grid cell. The layout then asks
 * minimumSizeHint and heightForWidth, which take the width from wantedWidth and the height from a
 * separate QTextDocument laid out at that width, capped by tallestText. The height for the last
 * width asked for is cached, and a font or style change clears it. On every resize,
 * chooseScrollBar decides whether the vertical bar may appear.
 */
#include "ui/BoxText.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tandrel::ui {

namespace {

// The widest of the pieces of text, split at sep.
int widest(const QFontMetrics& metrics, const QString& text, const QRegularExpression& sep) {
    // An empty text splits into one empty piece, so the result is 0.
    int most = 0;
    for (const QString& piece : text.split(sep))
        most = std::max(most, metrics.horizontalAdvance(piece));
    return most;
}

} // namespace

// The box is the parent, so the box owns and deletes the text.
BoxText::BoxText(QMessageBox& box, const QString& text) : QTextEdit(&box), box_(box) {
    setObjectName(QStringLiteral("tandrel_box_text"));
    setPlainText(text);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus); // Enter and Escape stay with the box's buttons
    setFrameShape(QFrame::NoFrame);
    // Wrapping anywhere within a word keeps every line within the width, so no horizontal bar is
    // needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false); // the box's own background, as a label has
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

BoxText* BoxText::replaceLabel(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int at = grid && label ? grid->indexOf(label) : -1;
    // No grid, no label named "qt_msgbox_label", or a label outside the grid: the box is left as
    // it is.
    if (at < 0)
        return nullptr;
    int row = 0, column = 0, rows = 0, columns = 0;
    // The label's cell and span are copied, so the text takes exactly its place.
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    auto* text = new BoxText(box, label->text());
    // The label is taken out of the grid and hidden, not deleted: it still holds the box's text.
    grid->removeWidget(label);
    label->hide();
    grid->addWidget(text, row, column, rows, columns);
    return text;
}

int BoxText::tallestText() const {
    const QScreen* screen = box_.screen();
    const auto* grid = qobject_cast<const QGridLayout*>(box_.layout());
    // Without a screen or a grid layout there is nothing to measure against, so the height is not
    // capped.
    if (!screen || !grid)
        return QWIDGETSIZE_MAX;
    // Every row's spacing is counted, though empty rows take none: a little room to spare.
    const QMargins margins = grid->contentsMargins();
    // For example, margins of 11 + 11 and 3 rows with spacing 6 give 64 + 22 + 12 = 98, and
    // buttons 30 high bring it to 128; on a free height of 768 the text may be 640 high.
    int others = kFrameRoom + margins.top() + margins.bottom() +
                 std::max(grid->rowCount() - 1, 0) * std::max(grid->verticalSpacing(), 0);
    if (const auto* buttons = box_.findChild<QDialogButtonBox*>())
        others += buttons->sizeHint().height();
    // The details, once shown, come below the buttons: room is kept for them from the start.
    for (const QTextEdit* details : box_.findChildren<QTextEdit*>())
        if (details != this)
            others += details->parentWidget()->sizeHint().height();
    // Never less than one line of the font.
    return std::max(screen->availableGeometry().height() - others, fontMetrics().height());
}

int BoxText::widestText() const {
    const QScreen* screen = box_.screen();
    if (!screen)
        return QWIDGETSIZE_MAX;
    // As wide as a box gets on its own: the whole of a small screen, else at most 1000 pixels.
    const int free = screen->availableGeometry().width();
    // Worked numbers: free 800 gives 800 and a text 700 wide; free 1366 gives min(886, 1000) =
    // 886, so 786; free 1920 gives 1000, so 900.
    const int box = free <= 1024 ? free : std::min(free - 480, 1000);
    return std::max(box - kSideRoom, fontMetrics().averageCharWidth());
}

int BoxText::wantedWidth() const {
    const QString text = toPlainText();
    const QFontMetrics metrics = fontMetrics();
    const int line = widest(metrics, text, QRegularExpression(QStringLiteral("\n")));
    const QScreen* screen = box_.screen();
    // The point past which lines wrap: half the free width, but at most 500 pixels, e.g. 400 on an
    // 800-pixel screen; without a screen, 500.
    const int soft = screen ? std::min(screen->availableGeometry().width() / 2, 500) : 500;
    if (line <= soft)
        return std::min(line + 1, widestText()); // one pixel more: the line stays whole
    // The longest word, split at whitespace: the width grows to hold it whole, but only up to
    // widestText.
    const int word = widest(metrics, text, QRegularExpression(QStringLiteral("\\s")));
    // For example: soft 500, longest word 620, widestText 786 gives 621.
    return std::min(std::max(soft, word + 1), widestText());
}

QSize BoxText::minimumSizeHint() const {
    const int width = wantedWidth();
    return {width, std::min(heightForWidth(width), tallestText())};
}

int BoxText::heightForWidth(int width) const {
    // Re-lays out the text only when the width changes; the starting -1 forces the first measure.
    if (width != measuredWidth_) {
        measuredHeight_ = textHeight(width);
        measuredWidth_ = width;
    }
    // The cap is not cached: it reads the box's current screen and layout on every call.
    return std::min(measuredHeight_, tallestText());
}

void BoxText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measuredWidth_ = -1; // a skin may change the font once the box is made
    QTextEdit::changeEvent(event);
}

void BoxText::resizeEvent(QResizeEvent* event) {
    chooseScrollBar();
    QTextEdit::resizeEvent(event);
}

void BoxText::chooseScrollBar() {
    const int needed = textHeight(width());
    // A text slightly taller than its height gets no bar. With a line spacing of 16, needing 330
    // in 325 is short by 5, under half a line, so no bar appears unless 330 exceeds tallestText.
    const bool tall = needed > height() && (needed > tallestText() ||
                                            needed - height() > fontMetrics().lineSpacing() / 2);
    setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int BoxText::textHeight(int width) const {
    // A separate document with the widget's font, zero margin and wrap mode gives the same height
    // as the widget would, without touching the widget's own document.
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(0);
    QTextOption option = measure.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(option);
    measure.setPlainText(toPlainText());
    measure.setTextWidth(width);
    // A fractional height is rounded up, so the last line is not cut off by a pixel.
    return static_cast<int>(std::ceil(measure.size().height()));
}

} // namespace tandrel::ui
