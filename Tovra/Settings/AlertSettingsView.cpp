#include "Tovra/Settings/AlertSettingsView.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Settings/SettingsPages.h"
#include "TovraCore/Backup/Alerts.h"

namespace tovra {

namespace {

UIText flavorHint(const QString &url)
{
    switch (Alerts::flavor(url)) {
    case Alerts::Flavor::slack:
        return "Slack incoming webhook — posts a formatted message.";
    case Alerts::Flavor::discord:
        return "Discord webhook — posts a formatted message.";
    case Alerts::Flavor::generic:
        break;
    }
    return "Slack, Discord, or any HTTPS endpoint that takes JSON (Zapier, Make, n8n, PagerDuty…). Tovra posts event, "
           "job, status, message, size and timestamps.";
}

} // namespace

AlertSettingsView::AlertSettingsView()
    : m_notification(named(new Switch("Show a macOS notification"), "notification")),
      m_webhook(
          named(new TextField("https://hooks.slack.com/services/T0000/B0000/XXXXXXXX"), "webhookURL", "Webhook URL")),
      m_flavorHint(named(new Label({}, TextStyle::caption, Palette::secondary), "flavorHint")->wrapping()),
      m_saveError(named(new Label({}, TextStyle::caption, Palette::danger), "saveError")->wrapping()),
      m_onSuccess(named(new Switch("Also when a backup succeeds"), "onSuccess")),
      m_manualRuns(named(new Switch("Also for backups started by hand"), "manualRuns")),
      m_test(named(new Button("Send Test Alert", Button::Role::secondary, "paperplane"), "sendTest")),
      m_spinner(new Spinner), m_resultSymbol(new SymbolView({}, {}, 14)),
      m_result(named((new Label({}, TextStyle::callout))->wrapping(), "testResult"))
{
    setObjectName("alertSettings");

    Column{
        settingsSection("When a backup fails",
                        Column{
                            m_notification,
                            Form{{"Webhook URL", m_webhook}}.labelWidth(110),
                            m_flavorHint,
                            m_saveError,
                        }
                            .spacing(10)
                            .widget()),
        settingsSection("Also",
                        Column{
                            m_onSuccess,
                            m_manualRuns,
                            settingsCaption("Scheduled backups always alert on failure — even when Tovra is "
                                            "closed, because the background runner reads these settings too."),
                        }
                            .spacing(10)
                            .widget()),
        Row{m_test, m_spinner, m_resultSymbol, grow(m_result)}.spacing(8).margins(2, 0),
        stretch,
    }
        .spacing(20)
        .margins(28, 24)
        .attachTo(this);

    m_notification->onToggle(
        [this](bool on) { m_state.edit([&](AlertSettings &settings) { settings.macNotification = on; }); });
    m_webhook->onEdit(
        [this](const QString &url) { m_state.edit([&](AlertSettings &settings) { settings.webhookURL = url; }); });
    m_onSuccess->onToggle([this](bool on) { m_state.edit([&](AlertSettings &settings) { settings.onSuccess = on; }); });
    m_manualRuns->onToggle(
        [this](bool on) { m_state.edit([&](AlertSettings &settings) { settings.manualRuns = on; }); });
    m_test->onClick([this] { m_state.sendTest(); });
    connect(&m_state, &AlertSettingsState::changed, this, &AlertSettingsView::showState);
    m_webhook->showText(m_state.settings().webhookURL);
    showState();
}

void AlertSettingsView::showState()
{
    const AlertSettings &settings = m_state.settings();
    m_notification->setChecked(settings.macNotification);
    m_onSuccess->setChecked(settings.onSuccess);
    m_manualRuns->setChecked(settings.manualRuns);
    m_flavorHint->setText(flavorHint(settings.webhookURL));
    const std::optional<QString> problem = m_state.saveError() ? m_state.saveError() : m_state.readError();
    m_saveError->setText(problem.value_or(QString()));
    m_saveError->setVisible(problem.has_value());

    m_test->setEnabled(m_state.canTest());
    m_spinner->setVisible(m_state.isTesting());
    const std::optional<QString> &result = m_state.testResult();
    const bool wasSent = result == AlertSettingsState::sent;
    m_resultSymbol->setVisible(result.has_value());
    m_result->setVisible(result.has_value());
    if (result) {
        m_resultSymbol->setSymbol(wasSent ? "checkmark.circle.fill" : "xmark.octagon.fill",
                                  wasSent ? Palette::success : Palette::danger);
        m_result->setInk(wasSent ? Palette::success : Palette::danger);
        m_result->setText(*result);
    }
}

} // namespace tovra
