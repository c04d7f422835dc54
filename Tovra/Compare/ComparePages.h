#pragma once

#include "Tovra/Model/AppModel.h"

namespace tovra {

/// The pages of the compare tab. Each shows the session's model of it, which outlasts the page.
QWidget *makeSchemaComparePage(AppModel &app, ConnectionSession &session);
QWidget *makeDataComparePage(AppModel &app, ConnectionSession &session);
QWidget *makeTransferPage(AppModel &app, ConnectionSession &session);

/// Opens the text in a new query tab of the connection, which becomes the active one. Runs nothing.
void openInQueryTab(AppModel &app, const ConnectionProfile &profile, const QString &text);

} // namespace tovra
