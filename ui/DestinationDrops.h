#pragma once
// Drops onto the destination box: a folder dropped there replaces the box's text with its path
// and a final separator, in the system's form; a file gives the folder that holds it. Without
// this the box would insert the dropped address ("file:///...") into its text.

#include <QObject>

class QLineEdit;

namespace tandrel::ui {

class DestinationDrops : public QObject {
    Q_OBJECT
public:
    // Watches box's drops for as long as the box lives.
    explicit DestinationDrops(QLineEdit& box);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit& box_;
};

} // namespace tandrel::ui
