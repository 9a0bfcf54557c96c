// tandrel: the window program.

#include "join/platform/Platform.h"
#include "shell/PathText.h"
#include "shell/Settings.h"
#include "shell/StartUp.h"
#include "ui/Form1.h"
#include "ui/QtDialogs.h"
#include "ui/Splash.h"

#include <QApplication>

int main(int argc, char** argv) {
    tandrel::platform::raiseDescriptorLimit(); // a join holds many folders open at once
    QApplication app(argc, argv);
    const auto programFolder = tandrel::shell::toPath(QCoreApplication::applicationDirPath());
    tandrel::shell::Settings settings;
    tandrel::ui::QtDialogs dialogs;
    tandrel::ui::Form1 form(dialogs, settings, programFolder);
    tandrel::ui::Splash splash(settings, programFolder);
    tandrel::shell::StartUp startUp(form, settings, programFolder);
    startUp.showSplash = [&splash] { splash.SplashShow(); };
    startUp.Form_Load();
    form.show();
    return app.exec();
}
