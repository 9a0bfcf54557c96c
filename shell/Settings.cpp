/*
 * Wraps one QSettings store in the native format. Text reads fall back to a default only when the
 * key is absent, and every write is synced at once. Truth and number values are parsed from the
 * stored text, so "True"/"False" and numbers both read back.
 */
#include "shell/Settings.h"

namespace tandrel::shell {

Settings::Settings()
    : store_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pelmora"),
             QStringLiteral("Tandrel")) {}

Settings::Settings(const QString& location) : store_(location, QSettings::NativeFormat) {}

QString Settings::read(const QString& key, const QString& defaultValue) const {
    const QVariant value = store_.value(key);
    // An absent key gives an invalid QVariant and so the default; a key stored with empty text is
    // valid and reads as empty text.
    return value.isValid() ? value.toString() : defaultValue;
}

void Settings::write(const QString& key, const QString& text) {
    store_.setValue(key, text);
    store_.sync(); // a crash or a kill loses nothing that was written
}

bool Settings::readTruth(const QString& key, bool defaultValue) const {
    const QString text = read(key, QString()).trimmed();
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Example: " 1" trims to "1" and reads true, "0" reads false, and "yes" is neither a word
    // above nor a number, so it gives defaultValue.
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber ? number != 0 : defaultValue;
}

void Settings::writeTruth(const QString& key, bool value) {
    write(key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

double Settings::readNumber(const QString& key, double defaultValue) const {
    bool isNumber = false;
    const double number = read(key, QString()).trimmed().toDouble(&isNumber);
    return isNumber ? number : defaultValue;
}

} // namespace tandrel::shell
