// tandrel: the window program.

#include "join/platform/Platform.h"
#include "shell/PathText.h"
#include "shell/Settings.h"
#include "shell/StartUp.h"
#include "ui/Form1.h"
#include "ui/QtDialogs.h"
#include "ui/Splash.h"

#include "join/command/About.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// --version and --help are answered on standard output, without a window, as a program on a
// Linux desktop answers them; -1 when the window is to start.
int answeredOnTheCommandLine(int argc, char** argv) {
    using namespace tandrel::about;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return std::printf("tandrel (%s) %s\nCopyright %s\nLicence: %s\n", kProgramTitle,
                               TANDREL_VERSION, kCopyright, kLicence) < 0;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return std::printf("Usage: tandrel [--version | --help]\n"
                               "Starts %s's window, which joins the source folders you list into "
                               "one destination folder.\nWithout a window: tandrel-join --help.\n",
                               kProgramTitle) < 0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (const int status = answeredOnTheCommandLine(argc, argv); status >= 0)
        return status;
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
