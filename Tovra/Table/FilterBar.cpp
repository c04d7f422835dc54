#include "Tovra/Table/FilterBar.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/RecordList.h"
#include "Tovra/Table/FKBreadcrumb.h"
#include "TovraCore/Base/Text.h"

#include <QKeyEvent>

namespace tovra {

using Filter = TableQuery::Filter;
using Op = TableQuery::FilterOp;

namespace {

QString description(const TableInfo *table)
{
    if (!table)
        return {};
    const QString columns = counted(table->columns.size(), "column");
    return table->estimatedRows ? columns + " · ~" + counted(*table->estimatedRows, "row") : columns;
}

Button *removeButton(const UIText &toolTip)
{
    Button *button = iconButton("xmark.circle.fill", toolTip)->small();
    button->setInk(Palette::tertiary);
    return button;
}

} // namespace

class FilterBar::FilterRow : public QWidget
{
public:
    explicit FilterRow(TableState &state) : m_state(state)
    {
        for (const Op op : allCases<Op>())
            m_op->addItem(rawValue(op));
        m_column->onPick([this](int) { change(&Filter::column, m_column->currentText()); });
        m_op->onPick([this](int index) { change(&Filter::op, allCases<Op>()[index]); });
        m_value->onEdit([this](const QString &text) { change(&Filter::value, text); });
        QSizePolicy policy = m_value->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_value->setSizePolicy(policy);
        Theme::follow(this, [this] {
            m_column->setMaximumWidth(scaled(160));
            m_op->setMaximumWidth(scaled(110));
        });

        Row{
            grow(named(m_column, "filterColumn", "Column"), 3),
            grow(named(m_op, "filterOperator", "Operator"), 2),
            grow(named(m_value, "filterValue", "Value"), 3),
            removeButton("Remove filter")->onClick([this] { remove(); }),
        }
            .spacing(6)
            .attachTo(named(this, "filterRow"));
        setFocusProxy(m_value);
    }

    void showFilter(const Filter &filter, const QStringList &columns)
    {
        m_filter = filter;
        if (std::exchange(m_columns, columns) != columns)
            m_column->setItems(columns);
        m_column->setCurrentIndex(int(columns.indexOf(filter.column)));
        m_column->setEnabled(filter.op != Op::raw);
        m_op->setCurrentText(rawValue(filter.op));
        m_value->setVisible(filter.op != Op::isNull && filter.op != Op::isNotNull);
        m_value->setPlaceholderText(filter.op == Op::raw ? "SQL condition, e.g. total > 100" : "Value");
        m_value->showText(filter.value);
    }

private:
    template <class Field>
    void change(Field Filter::*field, const std::type_identity_t<Field> &value)
    {
        m_filter.*field = value;
        TableState::Filters filters = m_state.query().filters;
        replaceOrAppend(filters, m_filter);
        m_state.setFilters(std::move(filters));
    }

    void remove()
    {
        TableState::Filters filters = m_state.query().filters;
        removeByID(filters, m_filter.id);
        m_state.applyFilters(std::move(filters));
    }

    TableState &m_state;
    Filter m_filter;
    QStringList m_columns;
    Picker *m_column = new Picker;
    Picker *m_op = new Picker;
    TextField *m_value = (new TextField)->monospaced();
};

FilterBar::FilterBar(TableState &state)
    : Surface(Level::panel), m_state(state), m_filters(Column{}.spacing(4).margins(2, 2, 0, 0).widget()),
      m_back(new Button({}, Button::Role::plain, "chevron.left")), m_divider(new Hairline(Qt::Vertical, 14)),
      m_apply(new Button("Apply")), m_clear(new Button("Clear", Button::Role::plain)),
      m_description(new Hint({}, Palette::secondary))
{
    ConnectionSession &session = state.session();
    auto *branch = new SymbolView("arrow.triangle.branch", Palette::secondary, 12);
    branch->setToolTip("Foreign-key path");
    m_trail =
        Row{
            gap(6),
            branch,
            new FKBreadcrumb(state),
            removeButton("Clear the path")->onClick([&session, tab = state.tab()] { session.clearTrail(tab); }),
        }
            .spacing(2)
            .widget();
    named(m_back, "back")->small()->eliding()->tip("Return to the row you came from")->onClick([this] {
        m_state.session().open(*m_state.backTab(), false);
    });

    auto *stop = new Button("Stop", Button::Role::plain, "stop.fill");
    stop->small()->tip("Stop loading (⌘.)")->onClick([this] { m_state.stop(); })->setInk(Palette::danger);
    addShortcut(stop, "⌘.", [this] { m_state.stop(); });
    m_loading = Row{new Spinner(12), stop}.spacing(2).widget();

    auto *add = new Button("Filter", Button::Role::plain, "line.3.horizontal.decrease");
    auto *tools =
        Row{
            m_trail,
            m_back,
            m_divider,
            add->small()->onClick([this] { addFilter(); }),
            m_apply->small()->onClick([this] { apply(); }),
            m_clear->small()->onClick([this] { m_state.applyFilters({}); }),
            grow(named(m_description, "description")),
            m_loading,
        }
            .spacing(4)
            .margins(0, 0, 4, 0)
            .widget();
    Theme::follow(tools, [tools] { tools->setFixedHeight(Metrics::controlHeight()); });
    Column{m_filters, tools}.spacing(4).margins(8, 4).attachTo(named(this, "filterBar"));

    connect(&state, &ResultState::changed, this, &FilterBar::refresh);
    connect(&session, &ConnectionSession::trailChanged, this, &FilterBar::showWayBack);
    connect(&session, &ConnectionSession::tabsChanged, this, &FilterBar::showWayBack);
    refresh();
}

void FilterBar::refresh()
{
    showFilters();
    showWayBack();
    m_loading->setVisible(m_state.isLoading());
    m_description->setText(description(m_state.session().catalog().table(m_state.table(), m_state.schema())));
}

void FilterBar::showFilters()
{
    const TableState::Filters &filters = m_state.query().filters;
    for (; m_rows.size() > filters.size(); m_rows.pop_back()) {
        m_rows.back()->hide();
        m_rows.back()->deleteLater();
    }
    while (m_rows.size() < filters.size())
        m_filters->layout()->addWidget(m_rows.emplace_back(new FilterRow(m_state)));
    for (size_t index = 0; index < filters.size(); ++index) {
        m_rows[index]->showFilter(filters[index], m_state.columns());
        m_rows[index]->show();
    }
    for (QWidget *control : std::initializer_list<QWidget *>{m_filters, m_apply, m_clear})
        control->setVisible(!filters.empty());
}

void FilterBar::showWayBack()
{
    const ConnectionSession &session = m_state.session();
    const bool isOnTrail = session.fkTrail(m_state.tab()).crumbs.size() > 1;
    const bool leadsBack = !isOnTrail && m_state.backTab() && session.hasTab(*m_state.backTab());
    if (leadsBack)
        m_back->setTitle("Back to " + FKCrumb{*m_state.backTab()}.title());
    m_trail->setVisible(isOnTrail);
    m_back->setVisible(leadsBack);
    m_divider->setVisible(isOnTrail || leadsBack);
}

void FilterBar::addFilter()
{
    if (m_state.columnCount() == 0)
        return;
    TableState::Filters filters = m_state.query().filters;
    filters.push_back({m_state.columns().first(), Op::contains});
    m_state.setFilters(std::move(filters));
    m_rows.back()->setFocus();
}

void FilterBar::apply()
{
    m_state.applyFilters(m_state.query().filters);
}

void FilterBar::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_rows.empty())
        apply();
    else
        Surface::keyPressEvent(event);
}

} // namespace tovra
