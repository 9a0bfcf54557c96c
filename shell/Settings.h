#pragma once
// The per-user settings store: four keys of application "Pelmora", "Tandrel", each written the
// moment its value changes and stored at once.

#include <QSettings>
#include <QString>

namespace tandrel::shell {

class Settings {
public:
    static inline const QString kOption1 = QStringLiteral("Option1");
    static inline const QString kOption2 = QStringLiteral("Option2");
    static inline const QString kOutputFolder = QStringLiteral("Output Folder");
    static inline const QString kShowAgain = QStringLiteral("ShowAgain");

    Settings();
    // A store kept apart from the user's, for tests: a file on Linux, a registry key such as
    // "HKEY_CURRENT_USER\\Software\\..." on Windows, where the registry has no other place.
    explicit Settings(const QString& location);

    bool contains(const QString& key) const { return store_.contains(key); }
    // The stored text, or defaultValue when the key is absent.
    QString read(const QString& key, const QString& defaultValue) const;
    // Stores text under key, replacing any earlier value, and writes the store out at once.
    void write(const QString& key, const QString& text);

    // "True", "False" or a number (0 is false); anything else reads as defaultValue.
    bool readTruth(const QString& key, bool defaultValue) const;
    void writeTruth(const QString& key, bool value);
    // A number; anything else reads as defaultValue.
    double readNumber(const QString& key, double defaultValue) const;

    // Where the store lives (a file on Linux, the registry path on Windows).
    QString location() const { return store_.fileName(); }

private:
    mutable QSettings store_;
};

} // namespace tandrel::shell
