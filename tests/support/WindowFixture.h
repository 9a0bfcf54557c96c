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
        settings = std::make_unique<shell::Settings>();
    }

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
        settings = std::make_unique<shell::Settings>();
    }
};

} // namespace tandrel::test
