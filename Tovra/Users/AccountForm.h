#pragma once

#include "Tovra/Users/SectionForm.h"

#include <QLineEdit>

namespace tovra {

class Button;
class CheckBox;
class Label;
class NumberField;
class Picker;
class TextField;

/// The password strength bar: four segments and a word, from 0 (nothing) to 4.
class StrengthMeter : public QWidget
{
public:
    StrengthMeter();

    int level() const { return m_level; }
    void setLevel(int level);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_level = 0;
};

/// The Account section: name and host, password, expiry, TLS, lock and note; for a new account also presets of access.
class AccountForm : public SectionForm
{
public:
    explicit AccountForm(ConnectionSession &session);

    void refresh() override;
    void forgetAccount() override { m_reveal = false; }

private:
    void edit(const std::function<void(struct AccountDraft &)> &change);
    /// The host field and its presets, for an account whose name has a host.
    QWidget *hostRow(bool system);
    QWidget *passwordCard();
    QWidget *securityCard();
    QWidget *accessCard();

    ConnectionSession &m_session;
    UsersState &m_users;
    bool m_reveal = false;

    TextField *m_name;
    TextField *m_host = nullptr;
    Label *m_hostHint = nullptr;
    QWidget *m_rename;
    Label *m_renameText;
    QWidget *m_pluginRow = nullptr;
    Picker *m_plugin = nullptr;
    Label *m_pluginHint = nullptr;
    QStringList m_pluginOptions;
    TextField *m_password = nullptr;
    Button *m_revealButton = nullptr;
    Button *m_copy = nullptr;
    StrengthMeter *m_strength = nullptr;
    Label *m_copyNow = nullptr;
    CheckBox *m_noPassword = nullptr;
    Picker *m_expiry = nullptr;
    NumberField *m_days = nullptr;
    QWidget *m_daysRow = nullptr;
    CheckBox *m_expireNow = nullptr;
    Picker *m_ssl = nullptr;
    bool m_offersSpecified = false;
    class Switch *m_locked = nullptr;
    Label *m_lockHint = nullptr;
    QWidget *m_lockWarning = nullptr;
    TextField *m_comment = nullptr;
    Label *m_access = nullptr;
};

} // namespace tovra
