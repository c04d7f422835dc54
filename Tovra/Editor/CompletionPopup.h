#pragma once

#include "Tovra/Kit/RowList.h"
#include "TovraCore/Completion/Completion.h"

namespace tovra {

/// The list of completions. It lies over the other widgets of its window, and never takes the focus.
class CompletionPopup : public QWidget
{
    Q_OBJECT

public:
    explicit CompletionPopup(QWidget *window);

    /// Shows the items below `word`, an area of the window, or above it when there is more room.
    /// Their labels line up with it, and what they share with `typed` stands out. No row is current.
    void present(std::vector<Completion> items, const QString &typed, const QRect &word);

    const std::vector<Completion> &items() const { return m_items; }
    RowList &list() const { return *m_list; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    class Delegate;

    void paintRow(QPainter &painter, const QRect &area, const Completion &item, bool selected) const;
    int rowHeight() const;
    int naturalWidth() const;

    RowList *m_list;
    std::vector<Completion> m_items;
    QString m_typed;
    QFont m_font;
    QPixmap m_frame;
};

} // namespace tovra
