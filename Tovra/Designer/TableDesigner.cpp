#include "Tovra/Designer/TableDesigner.h"

#include "Tovra/Designer/DesignEditors.h"
#include "Tovra/Diagram/TableRelationsView.h"
#include "Tovra/Editor/SQLReviewSheet.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"

#include <QBoxLayout>
#include <QStackedWidget>

namespace tovra {

using Section = DesignState::Section;

TableDesigner::TableDesigner(DesignState &state, bool embedded)
    : m_state(state), m_name(named(new TextField("Table name"), "newTableName")),
      m_sections(named(new SegmentedControl, "sections")), m_spinner(new Spinner), m_content(new QStackedWidget),
      m_columns(new ColumnsEditor(state)), m_status(named(new Label({}, TextStyle::caption), "status")),
      m_revert(new Button("Revert")), m_preview(new Button("Preview SQL")),
      m_apply(named(new Button("Apply", Button::Role::primary), "apply"))
{
    setObjectName("tableDesigner");
    // A narrow window takes from the name before the sections.
    withWidth(m_name, 220, 120)->setFont(Font::kStyle(TextStyle::headline));
    m_name->onEdit([this](const QString &text) {
        m_state.editDesign([&](TableDesign &design) { return std::exchange(design.name, text) != text; });
    });
    m_sections->onPick([this](int section) { m_state.setSection(Section(section)); });
    m_content->addWidget(m_columns);
    m_content->addWidget(new IndexesEditor(state));
    m_content->addWidget(new ForeignKeysEditor(state));
    m_content->addWidget(new OptionsEditor(state));
    m_status->selectable();
    m_status->wrapping();

    m_revert->small()->onClick([this] { m_state.revert(); });
    m_preview->small()->onClick([this] { showReview(); });
    m_apply->small()->onClick([this] { requestApply(); });
    if (!embedded)
        addShortcut(this, "⌘S", [this] { requestApply(); });

    m_header = Row{grow(m_name, 100), m_sections, stretch, m_spinner}.spacing(12).margins(12, 8).widget();
    Column{
        m_header,
        new Hairline,
        grow(m_content),
        new Hairline,
        Row{grow(m_status), m_revert, m_preview, m_apply}.spacing(10).margins(12, 7).on(Surface::Level::panel),
    }
        .spacing(0)
        .attachTo(this);
    setFocusProxy(m_columns);

    connect(&state, &DesignState::changed, this, &TableDesigner::refresh);
    connect(&state.session(), &ConnectionSession::catalogChanged, this, &TableDesigner::refresh);
    refresh();
}

void TableDesigner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_state.isLoaded() && !m_state.isLoading())
        m_state.load();
    else if (m_state.engines().isEmpty())
        m_state.load(); // a new table reads only the engines
}

void TableDesigner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeader();
}

void TableDesigner::fitHeader()
{
    // A window too narrow for the name beside the sections puts the name above them.
    auto *row = static_cast<QBoxLayout *>(m_header->layout());
    const QMargins margins = row->contentsMargins();
    const int beside = margins.left() + m_name->minimumWidth() + row->spacing() + m_sections->minimumSizeHint().width()
                       + margins.right();
    row->setDirection(m_state.isNew() && width() < beside ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

QString TableDesigner::reviewTitle() const
{
    return m_state.isNew() ? "Create " + m_state.design().name : "Alter " + m_state.table().value_or(QString());
}

void TableDesigner::refresh()
{
    const bool isNew = m_state.isNew();
    const TableDesign &design = m_state.design();
    const QStringList &statements = m_state.statements();

    m_name->setVisible(isNew);
    m_name->showText(design.name);
    m_name->setEnabled(!m_state.isLoading() && !m_state.isApplying());
    QStringList sections{"Columns (" + QString::number(design.columns.size()) + ')',
                         "Indexes (" + QString::number(design.indexes.size()) + ')',
                         "Foreign Keys (" + QString::number(design.foreignKeys.size()) + ')', "Options"};
    if (!isNew)
        sections << "Relations";
    if (m_sections->items() != sections)
        m_sections->setItems(sections);
    int section = int(m_state.section());
    if (section >= sections.size())
        section = int(Section::options);
    m_sections->setCurrentIndex(section);
    showSection(section);
    fitHeader();
    m_spinner->setVisible(m_state.isLoading() || m_state.isApplying());
    // Nothing can be edited while the design is being read or applied.
    m_content->setEnabled(!m_state.isLoading() && !m_state.isApplying());

    if (!m_state.error().isEmpty()) {
        m_status->setText(m_state.error());
        m_status->setInk(Palette::danger);
        m_status->weight(QFont::Normal);
    } else if (m_state.isApplying()) {
        m_status->setText("Applying…");
        m_status->setInk(Palette::secondary);
    } else if (!m_state.note().isEmpty()) {
        m_status->setText(m_state.note());
        m_status->setInk(Palette::secondary);
        m_status->weight(QFont::Normal);
    } else if (isNew) {
        m_status->setText("New table");
        m_status->setInk(Palette::warning);
        m_status->weight(QFont::Medium);
    } else if (!statements.isEmpty()) {
        m_status->setText(QString::number(statements.size())
                          + (statements.size() == 1 ? " statement pending" : " statements pending"));
        m_status->setInk(Palette::warning);
        m_status->weight(QFont::Medium);
    } else {
        m_status->setText("No changes");
        m_status->setInk(Palette::secondary);
        m_status->weight(QFont::Normal);
    }
    m_revert->setVisible(!isNew);
    m_revert->setEnabled(!statements.isEmpty() && !m_state.isApplying() && !m_state.isLoading());
    m_preview->setEnabled(isNew || !statements.isEmpty());
    m_apply->setTitle(isNew ? "Create Table" : "Apply");
    m_apply->setEnabled(m_state.canApply());
}

void TableDesigner::showSection(int section)
{
    if (section == int(Section::relations)) {
        const QString table = m_state.table().value_or(m_state.design().name);
        if (!m_relations) {
            m_relations = new TableRelationsView(m_state.session(), table);
            m_content->addWidget(m_relations);
        } else {
            m_relations->setTable(table);
        }
        m_content->setCurrentWidget(m_relations);
    } else {
        m_content->setCurrentIndex(section);
    }
}

void TableDesigner::requestApply()
{
    if (!m_state.canApply())
        return;
    const DesignState::Review review = m_state.review();
    const QStringList losses = m_state.dataLosses();
    const bool isNew = m_state.isNew();
    Confirmation question{
        .title = isNew ? "Create table " + m_state.design().name + '?'
                       : "Apply changes to " + m_state.table().value_or(QString()) + '?',
        .message = isNew ? "Runs CREATE TABLE on " + m_state.session().profile().displayName() + '.'
                         : QString("ALTER TABLE may take a while and lock large tables."),
        .action = isNew ? "Create" : "Apply",
        .destructive = !losses.isEmpty(),
        .alternative = "Review SQL…",
        .onAlternative = [this] { showReview(); },
    };
    showDataLosses(confirm(this, question, [this, review] { apply(review); }), losses);
}

void TableDesigner::showDataLosses(Sheet *sheet, const QStringList &losses)
{
    if (losses.isEmpty())
        return;
    auto *lines = named(new Label(losses.join('\n'), TextStyle::callout, Palette::danger), "dataLosses");
    lines->wrapping();
    static_cast<QBoxLayout *>(sheet->layout())->insertWidget(1, lines);
    m_state.countDataLosses([lines = QPointer(lines)](const QStringList &counted) {
        if (lines)
            lines->setText(counted.join('\n'));
    });
}

void TableDesigner::showReview()
{
    const DesignState::Review review = m_state.review();
    auto *sheet = new SQLReviewSheet(this, reviewTitle(), review.statements, [this, review] { apply(review); });
    if (auto *run = sheet->findChild<QWidget *>("confirm"))
        run->setEnabled(m_state.canApply());
    // Its Run applies without the confirmation, so it says the same.
    showDataLosses(sheet, m_state.dataLosses());
    sheet->open();
}

void TableDesigner::apply(const DesignState::Review &review)
{
    // The screen may be gone by then: a rename replaces the tab that shows it.
    m_state.apply(review, [state = QPointer(&m_state)](bool applied) {
        if (applied && state)
            emit AppEvents::shared().notice("Saved " + state->design().name);
    });
}

} // namespace tovra
