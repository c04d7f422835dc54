#include "Tovra/Designer/DesignEditors.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/Assign.h"
#include "TovraCore/Schema/DatabaseDDL.h"

namespace tovra {

namespace {

/// The list with `current` in it, so that a value from the server shows as chosen.
QStringList withCurrent(QStringList items, const QString &current)
{
    if (!current.isEmpty() && !items.contains(current, Qt::CaseInsensitive))
        items << current;
    return items;
}

void showChoice(Picker *picker, const QStringList &items, const QString &current)
{
    picker->setItems(items);
    picker->setCurrentIndex(int(items.indexOf(current)));
}

} // namespace

OptionsEditor::OptionsEditor(DesignState &state)
    : m_state(state), m_name(named(new TextField, "tableName")), m_engine(named(new Picker, "engine")),
      m_charset(named(new Picker, "charset")), m_collation(named(new Picker, "collation")),
      m_comment(named(new TextField, "tableComment"))
{
    const auto edit = [this](auto change) { m_state.editDesign(change); };
    m_name->onEdit([=](const QString &text) { edit([&](TableDesign &design) { return assign(design.name, text); }); });
    m_comment->onEdit(
        [=](const QString &text) { edit([&](TableDesign &design) { return assign(design.comment, text); }); });
    m_engine->onPick(
        [=, this](int) { edit([&](TableDesign &design) { return assign(design.engine, m_engine->currentText()); }); });
    m_charset->onPick([=, this](int) {
        // The collation belongs to the character set: it goes back to the server's default for the new one.
        edit([&](TableDesign &design) {
            return bool(assign(design.charset, m_charset->currentText()) | assign(design.collation, QString()));
        });
    });
    m_collation->onPick([=, this](int index) {
        const QString collation = index == 0 ? QString() : m_collation->currentText();
        edit([&](TableDesign &design) { return assign(design.collation, collation); });
    });

    auto *form =
        Form{
            {"Name", m_name},           {"Engine", m_engine},   {"Charset", m_charset},
            {"Collation", m_collation}, {"Comment", m_comment},
        }
            .widget();
    // At most 560 wide and centred; a narrow window narrows the fields instead of cutting them.
    withWidth(form, 560, 280);
    Column{Row{stretch, grow(form, 100), stretch}.spacing(0), stretch}.margins(24).attachTo(this);
    connect(&state, &DesignState::changed, this, &OptionsEditor::refresh);
    refresh();
}

void OptionsEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void OptionsEditor::refresh()
{
    if (!isVisible())
        return;
    const TableDesign &design = m_state.design();
    m_name->showText(design.name);
    m_comment->showText(design.comment);
    showChoice(m_engine, withCurrent(m_state.engines(), design.engine), design.engine);
    showChoice(m_charset, withCurrent(DatabaseDDL::charsets(), design.charset), design.charset);

    QStringList collations{"Default"};
    for (const QString &collation : DatabaseDDL::collations(design.flavor)) {
        if (collation.startsWith(design.charset + '_', Qt::CaseInsensitive))
            collations << collation;
    }
    collations = withCurrent(collations, design.collation);
    showChoice(m_collation, collations, design.collation.isEmpty() ? "Default" : design.collation);
    const bool editable = !m_state.isLoading() && !m_state.isApplying();
    for (QWidget *field : std::initializer_list<QWidget *>{m_name, m_engine, m_charset, m_collation, m_comment})
        field->setEnabled(editable);
}

} // namespace tovra
