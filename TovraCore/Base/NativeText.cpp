#include "TovraCore/Base/NativeText.h"

#include <QRegularExpression>

namespace tovra {

namespace {

using Replacement = std::pair<const char *, const char *>;

/// Applied in order, so a phrase stands before the words it contains.
const std::vector<std::pair<QString, QString>> &wording()
{
    const QString downloads = shellDownloadAddress();
    static const std::vector<std::pair<QString, QString>> table{
        {"is built for Intel", "is built for another processor"},
        {"Install the Apple silicon build: brew install --cask mysql-shell",
         "Get the build for this processor from " + downloads + ", or point the setting mysqlshPath at one."},
        {"Install it with: brew install --cask mysql-shell",
         "Get it from " + downloads
             + " (Debian itself has no package of it), then point the setting mysqlshPath in settings.json, or "
               "$TOVRA_MYSQLSH, at the mysqlsh program unless it is in /usr/bin."},
        {"the Apple silicon build", "the build for this one"},
        {"Install MySQL Shell once: brew install --cask mysql-shell", "Install MySQL Shell once, from " + downloads},
        {"brew install --cask mysql-shell", "the download at " + downloads},
        {"~/Library/Application Support/Tovra", "~/.local/share/Tovra"},
        {"Show in Finder", "Show in Folder"},
        {"in Finder", "in its folder"},
        {"Keychain error", "Keyring error"},
        {"Keychain", "keyring"},
        {"macOS notification", "desktop notification"},
        {"macOS", "Linux"},
        {"This Mac", "This computer"},
        {"this Mac", "this computer"},
        {"your Mac", "your computer"},
        {"native Mac", "native Linux"},
        {"Native Mac", "Native Linux"},
    };
    return table;
}

constexpr Replacement modifiers[] = {{"⌘", "Ctrl"}, {"⌃", "Meta"}, {"⌥", "Alt"}, {"⇧", "Shift"}};
constexpr Replacement keys[] = {{"↩", "Enter"},  {"↵", "Enter"}, {"⏎", "Enter"}, {"⌫", "Backspace"},
                                {"⌦", "Delete"}, {"⎋", "Esc"},   {"⇥", "Tab"}};

QString spelledModifiers(QStringView glyphs)
{
    QStringList names;
    for (const auto &[glyph, name] : modifiers) {
        if (glyphs.contains(QString(glyph)))
            names << name;
    }
    return names.join('+');
}

} // namespace

QString nativeText(const QString &text)
{
    static const QRegularExpression chord("([⌘⌃⌥⇧]+)(?=(-\\w|\\s|$)?)");
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch &match : chord.globalMatch(text)) {
        result += QStringView(text).sliced(copied, match.capturedStart() - copied);
        result += spelledModifiers(match.capturedView(1));
        const bool keyFollows = match.capturedStart(2) < 0;
        if (keyFollows)
            result += '+';
        copied = match.capturedEnd();
    }
    result += QStringView(text).sliced(copied);

    for (const auto &[glyph, name] : keys)
        result.replace(glyph, name);
    for (const auto &[foreign, native] : wording())
        result.replace(foreign, native);
    return result;
}

} // namespace tovra
