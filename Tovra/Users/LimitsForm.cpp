#include "Tovra/Users/LimitsForm.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/FormCard.h"

namespace tovra {

LimitsForm::LimitsForm(ConnectionSession &session) : m_users(session.users())
{
    struct Row
    {
        const char *label;
        const char *hint;
        qint64 AccountDetails::*field;
        const char *name;
    };
    constexpr Row rows[] = {
        {"Queries per hour", "Every statement counts.", &AccountDetails::maxQueries, "maxQueries"},
        {"Updates per hour", "Statements that change data or structure.", &AccountDetails::maxUpdates, "maxUpdates"},
        {"Connections per hour", "New logins in any one hour.", &AccountDetails::maxConnections, "maxConnections"},
        {"Simultaneous connections", "Open at the same time. 0 uses the server's max_user_connections.",
         &AccountDetails::maxUserConnections, "maxUserConnections"},
    };
    Column content{(new Label("0 means unlimited. Limits protect a shared server from one runaway app or script.",
                              TextStyle::caption, Palette::secondary))
                       ->wrapping()};
    for (const Row &row : rows) {
        auto *value = named(withWidth(new NumberField(0, std::numeric_limits<int>::max()), 110), row.name, row.label);
        auto *unlimited = new Label("unlimited", TextStyle::caption, Palette::secondary);
        const auto field = row.field;
        connect(value, &QSpinBox::valueChanged, this, [this, field](int entered) {
            m_users.editDraft([&](AccountDraft &draft) { draft.details.*field = std::max(entered, 0); });
        });
        content.add(labeledRow(row.label, tovra::Row{value, unlimited, stretch}, row.hint).widget);
        m_limits.push_back({field, value, unlimited});
    }
    Column{formCard("Resource limits", std::move(content))}.attachTo(this);
    alignLabels(this);
    refresh();
}

void LimitsForm::refresh()
{
    if (!m_users.draft())
        return;
    for (const Limit &limit : m_limits) {
        const qint64 value = m_users.draft()->details.*limit.field;
        if (limit.value->value() != value) {
            const QSignalBlocker quiet(limit.value);
            limit.value->setValue(int(std::min<qint64>(value, std::numeric_limits<int>::max())));
        }
        limit.unlimited->setText(value == 0 ? "unlimited" : "");
    }
}

} // namespace tovra
