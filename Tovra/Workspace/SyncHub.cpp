#include "Tovra/Compare/ComparePages.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Workspace/Hub.h"

namespace tovra {

namespace {

QWidget *syncPage(AppModel &app, ConnectionSession &session, SyncSection section)
{
    switch (section) {
    case SyncSection::structure:
        return makeSchemaComparePage(app, session);
    case SyncSection::data:
        return makeDataComparePage(app, session);
    case SyncSection::transfer:
        return makeTransferPage(app, session);
    }
    return missingPage(rawValue(section));
}

QString caption(SyncSection section)
{
    switch (section) {
    case SyncSection::structure:
        return "Tables, views and routines that differ";
    case SyncSection::data:
        return "Rows that differ in tables both databases have";
    case SyncSection::transfer:
        return "Copy tables to another database or connection";
    }
    return {};
}

} // namespace

QWidget *makeSyncHub(AppModel &app, ConnectionSession &session)
{
    auto *text = named(new Label({}, TextStyle::caption, Palette::secondary), "sectionCaption");
    auto showCaption = [text, &session] { text->setText(nativeText(caption(session.sections().sync))); };
    showCaption();
    QObject::connect(&session, &ConnectionSession::tabsChanged, text, showCaption);
    return makeHub<SyncSection>(
        session, &HubSections::sync, [&app, &session](SyncSection section) { return syncPage(app, session, section); },
        text);
}

} // namespace tovra
