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
};

/// The form of the editor's current section, for the session's open account.
SectionForm *makeSectionForm(ConnectionSession &session);

} // namespace tovra
