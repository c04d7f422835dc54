#pragma once

#include "Tovra/Sidebar/ActionSheet.h"

namespace tovra {

/// Stands in front of what cannot be undone: its button, which Return does not press, works only once the expected
/// text is typed exactly. A success is announced as "<actionLabel>: <expected>".
class TypeToConfirm : public ActionSheet
{
    Q_OBJECT

public:
    struct Request
    {
        UIText title;
        UIText detail;
        QString expected;
        UIText actionLabel;
        SidebarAction run;
        /// Whether a success is announced; off for work that tells how it ends in its own time.
        bool announces = true;
        /// After a failure, why `run` can't be tried again; none when it can.
        std::function<QString()> refusal = {};
    };

    /// The field's object name is "typed".
    TypeToConfirm(QWidget *owner, Request request);

private:
    Attempt attempt() const override;

    const Request m_request;
};

} // namespace tovra
