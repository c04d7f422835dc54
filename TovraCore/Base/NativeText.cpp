#include "TovraCore/Base/NativeText.h"

namespace tovra {

namespace {

using Replacement = std::pair<const char *, const char *>;

/// Applied in order, so a phrase stands before the words it contains.
const std::vector<std::pair<QString, QString>> &wording()
{
    static const QString downloads = shellDownloadAddress();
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
constexpr std::pair<char16_t, const char *> keys[] = {{u'↩', "Enter"},     {u'↵', "Enter"},  {u'⏎', "Enter"},
                                                      {u'⌫', "Backspace"}, {u'⌦', "Delete"}, {u'⎋', "Esc"},
                                                      {u'⇥', "Tab"}};

constexpr QStringView modifierGlyphs = u"⌘⌃⌥⇧";

/// Whether a key follows the modifiers that end at `end`: not at the end of the text, before a space, or in "⌘-click".
bool keyFollows(QStringView text, qsizetype end)
{
    if (end == text.size() || text[end].isSpace())
        return false;
    const auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == '_'; };
    return !(text[end] == '-' && end + 1 < text.size() && isWord(text[end + 1]));
}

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
    // Scanned by hand: this runs on the first texts of every start, where a regular expression would be compiled.
    QString result;
    qsizetype copied = 0;
    for (qsizetype start = 0; start < text.size(); ++start) {
        if (!modifierGlyphs.contains(text[start]))
            continue;
        qsizetype end = start;
        while (end < text.size() && modifierGlyphs.contains(text[end]))
            ++end;
        result += QStringView(text).sliced(copied, start - copied);
        result += spelledModifiers(QStringView(text).sliced(start, end - start));
        if (keyFollows(text, end))
            result += '+';
        copied = end;
        start = end - 1;
    }
    result += QStringView(text).sliced(copied);

    // Most texts have none of these: a search for each is far cheaper than a replacement, which readies a matcher.
    for (const auto &[glyph, name] : keys) {
        if (result.contains(QChar(glyph)))
            result.replace(QChar(glyph), QLatin1StringView(name));
    }
    for (const auto &[foreign, native] : wording()) {
        if (result.contains(foreign))
            result.replace(foreign, native);
    }
    return result;
}

} // namespace tovra
