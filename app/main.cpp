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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The toolkit's own options, which QApplication takes out of the arguments itself (a session
// manager restarts a program with -session ID): those that take a value, then those that do not.
constexpr const char* kToolkitValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger"};
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool isAny(const std::string& name, const char* const* begin, const char* const* end) {
    return std::find_if(begin, end, [&](const char* known) { return name == known; }) != end;
}

// How many arguments the toolkit option at argv[i] takes up (1 or 2), or 0 when it is none.
int toolkitOption(int argc, char** argv, int i) {
    const std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-')
        return 0;
    const std::string bare = arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
    const size_t equals = bare.find('=');
    const std::string name = bare.substr(0, equals);
    if (isAny(name, std::begin(kToolkitValueOptions), std::end(kToolkitValueOptions)))
        return equals == std::string::npos && i + 1 < argc ? 2 : 1;
    return equals == std::string::npos &&
           isAny(name, std::begin(kToolkitFlags), std::end(kToolkitFlags));
}

// --version and --help are answered on standard output, and an argument the program does not
// know on standard error with status 2, without a window, as a program on a Linux desktop
// answers them: no display is needed for either. -1 when the window is to start.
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
        if (const int taken = toolkitOption(argc, argv, i); taken > 0) {
            i += taken - 1;
            continue;
        }
        std::fprintf(stderr, "tandrel: %s '%s'\nTry 'tandrel --help'.\n",
                     argv[i][0] == '-' ? "unrecognized option" : "unexpected argument", argv[i]);
        return 2;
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
