#pragma once

#include "TovraCore/Base/JSON.h"

#include <QObject>

#include <mutex>

namespace tovra {

/// The name of a setting. One written as a literal is held as it stands, so that a key declared at namespace scope is
/// constant-initialised; one made at run time, such as one that holds a database's name, is kept for the rest of the
/// process. Safe on any thread.
class SettingName
{
public:
    template <std::size_t size>
    constexpr SettingName(const char (&literal)[size]) : m_literal(literal)
    {}
    SettingName(const QString &name);

    QString text() const { return m_kept ? *m_kept : QString::fromLatin1(m_literal); }
    operator QString() const { return text(); }

private:
    const char *m_literal = nullptr;
    const QString *m_kept = nullptr;
};

/// A key's default as the key holds it: a literal for text, and for a type that can't be held as a constant only
/// the type's empty value.
struct NoSettingDefault
{};
template <class T>
using SettingDefault = std::conditional_t<std::is_same_v<T, QString>, const char *,
                                          std::conditional_t<std::is_trivially_destructible_v<T>, T, NoSettingDefault>>;

/// The name, type and default of one setting. Declare each once, beside the code that owns it; one at namespace
/// scope as `inline constexpr`.
template <class T>
struct SettingKey
{
    SettingName name;
    SettingDefault<T> stored{};

    T fallback() const
    {
        if constexpr (std::is_same_v<T, QString>)
            return stored ? QString::fromUtf8(stored) : QString();
        else if constexpr (std::is_same_v<SettingDefault<T>, NoSettingDefault>)
            return T{};
        else
            return stored;
    }
};

/// The user's preferences: one private JSON file that both programs read. Safe on any thread.
class Settings : public QObject
{
    Q_OBJECT

public:
    static Settings &shared();
    explicit Settings(QString path);

    /// The stored value, or the key's default when there is none or it is of another type.
    template <class T>
    T get(const SettingKey<T> &key) const
    {
        const QJsonValue stored = value(key.name.text());
        try {
            return stored.isUndefined() ? key.fallback() : JSON::decode<T>(stored);
        } catch (const JSON::DecodingError &) {
            return key.fallback();
        }
    }

    template <class T>
    void set(const SettingKey<T> &key, const std::type_identity_t<T> &value)
    {
        setValue(key.name.text(), JSON::encode(value));
    }

    /// For a value that only records where the user is, such as the active connection, and changes as often as
    /// the user moves: the file is written once things are quiet, along with any other change. Main thread only.
    template <class T>
    void setSoon(const SettingKey<T> &key, const std::type_identity_t<T> &value)
    {
        setValueSoon(key.name.text(), JSON::encode(value));
    }

    void toggle(const SettingKey<bool> &key) { set(key, !get(key)); }

    /// Calls `onChange` on the thread of `context` whenever the key changes.
    template <class T, class Function>
    void watch(const SettingKey<T> &key, const QObject *context, Function onChange) const
    {
        connect(this, &Settings::changed, context, [name = key.name.text(), onChange](const QString &changed) {
            if (changed == name)
                onChange();
        });
    }

    bool contains(const QString &name) const { return !value(name).isUndefined(); }
    void remove(const QString &name) { setValue(name, QJsonValue::Undefined); }

    /// Undefined when nothing is stored.
    QJsonValue value(const QString &name) const;
    /// Writes the file at once. If that fails the value lasts for the process, and `saveFailed` is emitted.
    void setValue(const QString &name, const QJsonValue &value);
    /// As `setSoon`.
    void setValueSoon(const QString &name, const QJsonValue &value);
    /// Writes at once what `setSoon` left to write later, if anything.
    void flush();

    /// Forgets what is in memory and reads the file again.
    void reload();

signals:
    void changed(const QString &name);
    void saveFailed(const QString &message);

private:
    void save();

    const QString m_path;
    mutable std::mutex m_mutex;
    QJsonObject m_values;
    QSet<QString> m_unsaved;
    bool m_isSaveDue = false;
};

} // namespace tovra
