#pragma once

#include "Tovra/Model/AppModel.h"

class QWidget;

namespace tovra {

/// A new widget that shows the tab, or null for a kind of tab that has no screen.
///
/// The tab host owns it. It is hidden while another tab is shown, gets `setFocus()` when it comes to the front (so
/// give it a focus proxy), and is deleted before its session or query document is. It may be deleted while its tab
/// stays open, so whatever must last belongs in the model.
QWidget *makeTabContent(AppModel &app, ConnectionSession &session, const WorkspaceTab &tab);

QString tabTitle(const ConnectionSession &session, const WorkspaceTab &tab);
QString tabSymbol(const WorkspaceTab &tab);

} // namespace tovra
