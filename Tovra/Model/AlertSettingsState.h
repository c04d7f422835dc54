#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Backup/AlertSettings.h"

namespace tovra {

/// The alert settings being edited, and the test alert. Starts from "alerts.json" and writes it after every change.
/// Main thread only.
class AlertSettingsState : public QObject
{
    Q_OBJECT

public:
    AlertSettingsState();
    ~AlertSettingsState() override;

    const AlertSettings &settings() const { return m_settings; }
    /// Changes and writes the settings. When the write fails the change stays here and `saveError` says why.
    void edit(const std::function<void(AlertSettings &)> &change);
    const std::optional<QString> &saveError() const { return m_saveError; }
    /// Why "alerts.json" could not be read, so that the defaults are shown and scheduled runs use them. The next
    /// change that is written sets the damaged file aside and clears this.
    const std::optional<QString> &readError() const { return m_readError; }

    /// Whether there is something to send, and no test under way. An address of blanks is no address.
    bool canTest() const;
    bool isTesting() const { return m_test.isRunning(); }
    /// "Sent", or why something was not delivered. Stays until the next test ends.
    const std::optional<QString> &testResult() const { return m_testResult; }
    void sendTest();

    static constexpr auto sent = "Sent";

signals:
    void changed();

private:
    AlertSettings m_settings;
    std::optional<QString> m_saveError;
    std::optional<QString> m_readError;
    std::optional<QString> m_testResult;
    Task m_test;
};

} // namespace tovra
