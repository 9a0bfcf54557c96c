// tandrel: the window program.

#include "Form1.h"
#include "PathText.h"
#include "QtDialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tandrel::ui::QtDialogs dialogs;
    tandrel::ui::Form1 form(dialogs, tandrel::ui::toPath(QCoreApplication::applicationDirPath()));
    dialogs.setOwner(&form);
    form.Form_Load();
    form.show();
    return app.exec();
}
