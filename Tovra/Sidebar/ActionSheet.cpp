#include "Tovra/Sidebar/ActionSheet.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"

namespace tovra {

ActionSheet::ActionSheet(QWidget *owner, int width, const UIText &actionLabel, Button::Role role)
    : Sheet(owner, width), m_action(named(new Button(actionLabel, role), "confirm"))
{
    m_action->onClick([this] { start(); });
}

void ActionSheet::setContent(QWidget *header, const Box &fields)
{
    Button *stop = (new Button("Stop", Button::Role::plain))->onClick([this] { m_stop.request_stop(); });
    m_fields = fields.widget();
    m_progress = Row{new Spinner, stop}.spacing(4).widget();
    m_reason = named(new Label({}, TextStyle::caption, Palette::secondary), "reason")->wrapping();
    m_reason->hide();
    Column{header, m_fields, Column{m_error, m_reason}.spacing(8), Row{m_progress, stretch, m_cancel, m_action}}
        .spacing(16)
        .attachTo(this);
    setRunning(false);
}

void ActionSheet::setReady(bool ready)
{
    m_isReady = ready;
    m_action->setEnabled(m_isReady && !m_isRunning && !m_isRetired);
}

void ActionSheet::setRunning(bool running)
{
    m_isRunning = running;
    // Otherwise the focus would pass to a button, which a second Return would press.
    if (running)
        setFocus();
    m_fields->setDisabled(running || m_isRetired);
    m_progress->setVisible(running);
    m_cancel->setTitle(running || m_isRetired ? "Close" : "Cancel");
    setReady(m_isReady);
    if (auto *field = m_fields->findChild<TextField *>(); field && !running && !m_isRetired)
        field->setFocus();
}

void ActionSheet::retire(const QString &reason)
{
    m_isRetired = true;
    m_reason->setText(reason);
    m_reason->show();
    m_action->hide();
    m_cancel->setRole(Button::Role::primary);
    m_cancel->setFocus();
    setRunning(false);
}

void ActionSheet::start()
{
    const Attempt next = attempt();
    m_error->setText({});
    m_stop = {};
    setRunning(true);
    next.action(m_stop.get_token(), [sheet = QPointer(this), toast = next.toast,
                                     refusal = next.refusal](const std::optional<QString> &error) {
        const bool isOpen = sheet && sheet->isVisible();
        if (error && isOpen) {
            sheet->m_error->setText(*error);
            if (const QString reason = refusal ? refusal() : QString(); !reason.isEmpty())
                sheet->retire(reason);
            else
                sheet->setRunning(false);
        } else if (error) {
            emit AppEvents::shared().toast(*error);
        } else {
            if (isOpen)
                sheet->accept();
            if (!toast.isEmpty())
                emit AppEvents::shared().notice(toast);
        }
    });
}

} // namespace tovra
