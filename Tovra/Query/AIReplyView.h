#pragma once

#include <QWidget>

#include <functional>

namespace tovra {

/// A reply as plain paragraphs and highlighted blocks of SQL. It grows in place while the reply streams in.
class AIReplyView : public QWidget
{
    Q_OBJECT

public:
    AIReplyView();

    /// Once the reply is final, each whole block of SQL gets its buttons. `replaces` tells which of them can stand in
    /// for the query that was asked about.
    void setReply(const QString &reply, bool isFinal, const std::function<bool(const QString &sql)> &replaces);

signals:
    void insertChosen(const QString &sql);
    void replaceChosen(const QString &sql);

private:
    class Section;

    std::vector<Section *> m_sections;
};

} // namespace tovra
