#pragma once

#include "Tovra/Users/SectionForm.h"
#include "TovraCore/Users/AccountDraft.h"

#include <vector>

namespace tovra {

class Label;
class NumberField;

/// The Limits section: the four resource limits of the account, where 0 is no limit.
class LimitsForm : public SectionForm
{
public:
    explicit LimitsForm(ConnectionSession &session);

    void refresh() override;

private:
    struct Limit
    {
        qint64 AccountDetails::*field;
        NumberField *value;
        Label *unlimited;
    };

    UsersState &m_users;
    std::vector<Limit> m_limits;
};

} // namespace tovra
