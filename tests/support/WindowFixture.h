#pragma once
// A real main window for a test: settings in a temporary folder, scripted dialogs, a program
// folder of its own, and start-up run with a home-page visit that never opens a browser.

#include "shell/Settings.h"
#include "shell/StartUp.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempTree.h"
#include "ui/Form1.h"

#include <QSettings>

#include <memory>

namespace tandrel::test {

struct WindowFixture {
    TempTree tree;
    ScriptedDialogs dialogs;
    std::unique_ptr<shell::Settings> settings;
    std::unique_ptr<ui::Form1> form;
    int homePageVisits = 0;

    WindowFixture() {
        // Never the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((tree / "config").string()));
        settings = newSettings();
    }

#ifdef _WIN32
    ~WindowFixture() {
        form.reset();
        settings.reset();
        QSettings(registryKey(), QSettings::NativeFormat).clear();
        QSettings(kTestsKey, QSettings::NativeFormat).remove(registryName());
    }

    // The registry has no per-user folder to redirect: each fixture has a key of its own.
    static inline const QString kTestsKey =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Pelmora\\Tandrel Tests");
    QString registryName() const {
        return QString::fromStdWString(tree.root().filename().native());
    }
    QString registryKey() const {
        return kTestsKey + QLatin1Char('\\') + registryName();
    }
    std::unique_ptr<shell::Settings> newSettings() const {
        return std::make_unique<shell::Settings>(registryKey());
    }
#else
    std::unique_ptr<shell::Settings> newSettings() const {
        return std::make_unique<shell::Settings>();
    }
#endif

    // Builds the window and runs start-up, as the program does.
    ui::Form1& start() {
        form = std::make_unique<ui::Form1>(dialogs, *settings, tree.folder("program"));
        shell::StartUp startUp(*form, *settings, tree / "program");
        startUp.homePage.draw = [] { return 0.5; };
        startUp.homePage.open = [this](const QUrl&) { ++homePageVisits; };
        startUp.Form_Load();
        return *form;
    }

    // A fresh settings object, as the next start of the program reads the store.
    void restart() {
        form.reset();
        settings = newSettings();
    }
};

} // namespace tandrel::test
