#pragma once

#include "Tovra/Model/AlertSettingsState.h"

#include <QWidget>

namespace tovra {

class Button;
class Label;
class Spinner;
class Switch;
class SymbolView;
class TextField;

/// The page of the backup alerts. It starts from "alerts.json" each time it is made, and writes the file after
/// every change.
class AlertSettingsView : public QWidget
{
    Q_OBJECT

public:
    AlertSettingsView();

    AlertSettingsState &state() { return m_state; }

private:
    void showState();

    AlertSettingsState m_state;
    Switch *m_notification;
    TextField *m_webhook;
    Label *m_flavorHint;
    Label *m_saveError;
    Switch *m_onSuccess;
    Switch *m_manualRuns;
    Button *m_test;
    Spinner *m_spinner;
    SymbolView *m_resultSymbol;
    Label *m_result;
};

} // namespace tovra
