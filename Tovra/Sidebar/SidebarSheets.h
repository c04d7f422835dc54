#pragma once

#include "Tovra/Model/AppModel.h"

class QWidget;

namespace tovra {

class Sheet;

/// Opens the sheets of the sidebar's actions. Each acts on the database and table it was opened for, whatever becomes
/// current meanwhile, and closes when the session is pointed at another server. A cheap value for menus to capture.
struct SidebarSheets
{
    QWidget *owner;
    AppModel &app;
    ConnectionSession &session;

    void createDatabase() const;
    void dropDatabase(const QString &name) const;

    void exportTable(const TableInfo &table) const;
    void importInto(const TableInfo &table) const;
    void duplicate(const TableInfo &table) const;
    void rename(const TableInfo &table) const;
    void truncate(const TableInfo &table) const;
    void drop(const TableInfo &table) const;

private:
    void present(Sheet *sheet) const;
};

} // namespace tovra
