#pragma once

#include "Tovra/Kit/Fields.h"
#include "Tovra/Kit/RowList.h"

namespace tovra {

/// A search row over a list, for popovers and palettes. The focus stays in the field, from where Up, Down and Return
/// work the list. The owner does the searching.
class SearchList : public QWidget
{
    Q_OBJECT

public:
    explicit SearchList(const UIText &placeholder);

    QString query() const { return m_field->text(); }
    RowList &list() const { return *m_list; }
    /// Makes the first row that is no heading current.
    void setRows(std::vector<ListRow> rows);

signals:
    void queryChanged();
    /// A click or Return on a row that is no heading.
    void picked(int index);
    void cancelled();

private:
    void pick(int index);

    SearchField *m_field;
    RowList *m_list;
};

} // namespace tovra
