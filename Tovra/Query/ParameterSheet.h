#pragma once

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/QueryRunner.h"

namespace tovra {

class SQLView;

/// Asks for the values of `:name` parameters, and shows the SQL that they give. Accepting it remembers them.
class ParameterSheet : public Sheet
{
    Q_OBJECT

public:
    ParameterSheet(QWidget *owner, QueryRunner::ParameterQuestion question, const UIText &action);

    Script::Values values() const;

private:
    struct Entry
    {
        QString name;
        TextField *text;
        Picker *mode;

        SQLParameters::Value value() const;
    };

    Form::Entry addEntry(const QString &name);
    void showPreview();
    void remember() const;

    QueryRunner::ParameterQuestion m_question;
    std::vector<Entry> m_entries;
    SQLView *m_preview;
};

} // namespace tovra
