#pragma once

#include <QWidget>

namespace tovra {

class ConnectionSession;
class UsersState;

/// One section of the account editor. It is built for one open account and shows its draft; `refresh` follows edits
/// of that draft in place. Every change goes through `UsersState::editDraft`.
class SectionForm : public QWidget
{
public:
    virtual void refresh() {}
    /// Another account of the same shape is open in the form that was built for the last one.
    virtual void forgetAccount() {}
};

/// The form of the editor's current section, for the session's open account.
SectionForm *makeSectionForm(ConnectionSession &session);
/// What the form of the current section is built for. A form stays while this stays the same, and follows the draft.
QString formShape(const UsersState &users);

} // namespace tovra
