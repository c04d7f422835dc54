#include "TovraCore/Platform/Settings.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <set>

namespace tovra {

namespace {

std::optional<QJsonObject> readValues(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        return JSON::decode<QJsonObject>(JSON::parse(Files::read(path)));
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace

SettingName::SettingName(const QString &name)
{
    // Never destroyed, like the keys that point into it. A set keeps each name where it was put.
    static auto *kept = new std::set<QString>;
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    m_kept = &*kept->insert(name).first;
}

Settings &Settings::shared()
{
    // Never destroyed: workers may still read it while the process ends.
    static auto *settings = new Settings(TovraPaths::settings());
    return *settings;
}

Settings::Settings(QString path) : m_path(std::move(path))
{
    reload();
}

QJsonValue Settings::value(const QString &name) const
{
    const std::lock_guard lock(m_mutex);
    return m_values.value(name);
}

void Settings::setValue(const QString &name, const QJsonValue &value)
{
    try {
        const std::lock_guard lock(m_mutex);
        if (m_values.value(name) == value)
            return;
        m_values.insert(name, value);
        m_unsaved.insert(name);
        save();
    } catch (const Error &error) {
        emit saveFailed(error.message());
    }
    emit changed(name);
}

void Settings::setValueSoon(const QString &name, const QJsonValue &value)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_values.value(name) == value)
            return;
        m_values.insert(name, value);
        m_unsaved.insert(name);
    }
    // Timed on the application rather than on this object, which may belong to whichever thread first asked for it.
    if (!QCoreApplication::instance())
        flush();
    else if (!std::exchange(m_isSaveDue, true))
        QTimer::singleShot(std::chrono::seconds(1), QCoreApplication::instance(), [self = QPointer(this)] {
            if (self)
                self->flush();
        });
    emit changed(name);
}

void Settings::flush()
{
    m_isSaveDue = false;
    try {
        const std::lock_guard lock(m_mutex);
        if (!m_unsaved.isEmpty())
            save();
    } catch (const Error &error) {
        emit saveFailed(error.message());
    }
}

void Settings::reload()
{
    const std::lock_guard lock(m_mutex);
    m_values = readValues(m_path).value_or(QJsonObject());
    m_unsaved.clear();
}

// Only our own changes go over what is in the file, which another process may have written meanwhile.
void Settings::save()
{
    Files::makeFolder(QFileInfo(m_path).absolutePath(), Files::Access::owner);
    const Files::Lock lock(m_path);
    const std::optional<QJsonObject> stored = readValues(m_path);
    if (!stored && QFileInfo::exists(m_path))
        Files::setAside(m_path);

    QJsonObject merged = stored.value_or(m_values);
    for (const QString &name : std::as_const(m_unsaved))
        merged.insert(name, m_values.value(name));
    Files::writeAtomically(m_path, JSON::pretty(merged), Files::Access::owner);
    m_unsaved.clear();
}

} // namespace tovra
