#include "Tovra/Sidebar/TypeToConfirm.h"

#include "Tovra/Kit/Kit.h"

namespace tovra {

TypeToConfirm::TypeToConfirm(QWidget *owner, Request request)
    : ActionSheet(owner, 460, request.actionLabel, Button::Role::destructive), m_request(std::move(request))
{
    named(this, "typeToConfirm", m_request.title);
    const QString &expected = m_request.expected;
    TextField *typed = named(new TextField(expected), "typed", "Type " + expected + " to confirm")->monospaced();
    Label *name = (new Label(expected))->weight(QFont::DemiBold)->eliding(Qt::ElideMiddle);
    setContent(sheetHeader("exclamationmark.triangle.fill", m_request.title, m_request.detail, Palette::danger),
               Column{Row{new Label("Type"), name, new Label("to confirm:"), stretch}.spacing(4), typed});

    connect(typed, &QLineEdit::textChanged, this,
            [this](const QString &text) { setReady(text == m_request.expected); });
    setReady(expected.isEmpty());
}

ActionSheet::Attempt TypeToConfirm::attempt() const
{
    return {m_request.run, m_request.announces ? m_request.actionLabel + ": " + m_request.expected : QString(),
            m_request.refusal};
}

} // namespace tovra
