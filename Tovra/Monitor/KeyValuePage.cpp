#include "Tovra/Monitor/KeyValuePage.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Server/ServerFlavor.h"

namespace tovra {

KeyValuePage::KeyValuePage(ConnectionSession &session, const QString &sql, bool editable)
    : m_session(session), m_state(session, sql, editable), m_search(named(new SearchField("Filter"), "filter")),
      m_error(named((new Label({}, TextStyle::caption, Palette::danger))->eliding(), "keyValueError")),
      m_count(named(new Label({}, TextStyle::caption, Palette::secondary), "count")),
      m_edit(named(new Button("Edit…"), "edit")), m_list(named(new RowList, "pairs"))
{
    m_search->onEdit([this](const QString &text) { m_state.setSearch(text); });
    m_edit->small()->onClick([this] { edit(m_list->currentRow()); });
    m_edit->setVisible(m_state.isEditable());
    m_list->setUniformItemSizes(true);
    m_list->setPlaceholder("Nothing matches the filter");
    if (m_state.isEditable())
        connect(m_list, &RowList::doubleChosen, this, &KeyValuePage::edit);
    connect(m_list, &RowList::currentRowChanged, this, &KeyValuePage::refresh);
    auto *bar =
        Row{
            withWidth(m_search, 300),
            gap(8),
            grow(m_error),
            m_count,
            m_edit,
            iconButton("arrow.clockwise", "Load again")->small()->onClick([this] { m_state.load(); }),
        }
            .spacing(8)
            .margins(8)
            .on(Surface::Level::panel);
    Column{bar, new Hairline, grow(m_list)}.spacing(0).attachTo(named(this, "keyValues"));
    connect(&m_state, &KeyValueState::changed, this, &KeyValuePage::refresh);
    refresh();
}

void KeyValuePage::refresh()
{
    m_error->setText(m_state.error().value_or(QString()));
    m_count->setText(grouped(std::ssize(m_state.shown())) + " of " + grouped(std::ssize(m_state.items())));
    // A filter or a reload moves the rows, so the choice follows the name; Edit never opens another one.
    const int current = m_list->currentRow();
    const QString chosen = current >= 0 && current < std::ssize(m_shownNames) ? m_shownNames[current] : QString();
    m_shownNames.clear();
    for (qsizetype item : m_state.shown())
        m_shownNames << m_state.items()[size_t(item)].name;
    m_list->setRows(int(m_state.shown().size()), [this](int row) {
        const KeyValueState::Pair &pair = m_state.items()[size_t(m_state.shown()[size_t(row)])];
        return ListRow{.title = pair.name, .trailing = pair.value, .monospaced = true, .toolTip = pair.value};
    });
    m_list->setCurrentRow(chosen.isEmpty() ? -1 : int(m_shownNames.indexOf(chosen)));
    m_edit->setEnabled(m_list->currentRow() >= 0 && !m_state.isSetting());
}

void KeyValuePage::edit(qsizetype shownRow)
{
    if (!m_state.isEditable() || shownRow < 0 || shownRow >= std::ssize(m_state.shown()))
        return;
    const KeyValueState::Pair pair = m_state.items()[size_t(m_state.shown()[size_t(shownRow)])];
    auto *sheet = new Sheet(this, 460);
    auto *value = named((new TextField("Value"))->monospaced(), "value");
    value->setText(pair.value);
    auto *set = named(new Button("Set", Button::Role::primary), "set");
    Column{
        named((new Label("SET GLOBAL " + pair.name, TextStyle::headline))->monospaced(), "title"),
        value,
        named(note("Takes effect immediately and lasts until restart. Requires "
                   + ServerFlavor::parse(m_session.serverVersion()).setGlobalPrivilege() + "."),
              "privilegeNote"),
        Row{stretch, cancelButton(sheet), set},
    }
        .spacing(12)
        .attachTo(sheet);
    sheet->askBeforeDroppingInput("Discard the value you typed?");
    set->onClick([this, sheet, set, value, name = pair.name] {
        set->setEnabled(false);
        sheet->setBusy(true);
        const QPointer<Sheet> open(sheet);
        m_state.set(name, value->text(), [open](const std::optional<QString> &) {
            if (open)
                open->accept();
        });
        if (!m_state.isSetting()) // refused before it ran
            sheet->accept();
    });
    sheet->open();
    value->setFocus();
    value->selectAll();
}

} // namespace tovra
