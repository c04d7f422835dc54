#include "Tovra/Kit/SearchList.h"

#include "Tovra/Kit/Keys.h"
#include "Tovra/Kit/Layout.h"

namespace tovra {

SearchList::SearchList(const UIText &placeholder)
    : m_field(named(new SearchField(placeholder), "search")), m_list(named(new RowList, "results", "Results"))
{
    Column{Row{m_field->bare()}.margins(15, 8, 8, 8), new Hairline, grow(m_list)}.spacing(0).attachTo(this);
    setFocusProxy(m_field);
    m_list->behaveAsMenu();

    connect(m_field, &QLineEdit::textChanged, this, &SearchList::queryChanged);
    connect(m_list, &RowList::chosen, this, &SearchList::pick);
    new ListKeyNavigation(this, {.up = [this] { m_list->step(-1); },
                                 .down = [this] { m_list->step(1); },
                                 .enter = [this] { pick(m_list->currentRow()); },
                                 .escape = [this] { emit cancelled(); }});
}

void SearchList::setRows(std::vector<ListRow> rows)
{
    m_list->setRows(std::move(rows));
    m_list->scrollToTop();
    m_list->step(1);
}

void SearchList::pick(int index)
{
    if (index >= 0 && !m_list->row(index).heading)
        emit picked(index);
}

} // namespace tovra
