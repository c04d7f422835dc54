#include "Tovra/Model/AlertSettingsState.h"

#include "TovraCore/Backup/Alerts.h"

namespace tovra {

AlertSettingsState::AlertSettingsState()
{
    const auto stored = Outcome<AlertSettings>::of([] { return AlertSettings::loadExisting(); });
    if (stored)
        m_settings = *stored;
    else
        m_readError = "The alert settings could not be read, so scheduled backups send only the default alerts: "
                      + stored.error() + " A change here writes them anew and keeps the damaged file beside them.";
}

AlertSettingsState::~AlertSettingsState()
{
    // A test that was sent goes on to its end; only its outcome is no longer shown.
    m_test.detach();
}

void AlertSettingsState::edit(const std::function<void(AlertSettings &)> &change)
{
    AlertSettings edited = m_settings;
    change(edited);
    if (edited == m_settings)
        return;
    m_settings = edited;
    const auto written = Outcome<>::of([&] { m_settings.save(); });
    m_saveError = written ? std::nullopt : std::optional("Couldn't save the alert settings: " + written.error());
    if (written)
        m_readError.reset();
    emit changed();
}

bool AlertSettingsState::canTest() const
{
    return !isTesting() && (m_settings.macNotification || !m_settings.webhookURL.trimmed().isEmpty());
}

void AlertSettingsState::sendTest()
{
    if (!canTest())
        return;
    m_test = runInBackground(
        this, [settings = m_settings](const TaskContext &task) { return Alerts::sendTest(settings, task.stopToken()); },
        [this](Outcome<std::optional<QString>> problem) {
            m_testResult = !problem ? problem.error() : problem->value_or(sent);
            emit changed();
        });
    emit changed();
}

} // namespace tovra
