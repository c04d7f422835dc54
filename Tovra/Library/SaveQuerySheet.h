#pragma once

#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/Task.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/Snippet.h"

namespace tovra {

class AppModel;
class CheckBox;
class Label;
class Picker;
class TextField;

/// Gives a query its name, its folder and its connection. It stores nothing but a new folder: the finished query,
/// under a name that is free in its folder, goes to `save`.
class SaveQuerySheet : public Sheet
{
    Q_OBJECT

public:
    struct Request
    {
        Snippet snippet;
        UIText title;
        ConnectionProfile sessionProfile;
        bool allowSaveAsNew = false;
    };

    SaveQuerySheet(QWidget *owner, AppModel &app, Request request, std::function<void(const Snippet &)> save);
    /// The query's whole text, for a request whose snippet held only its start, which the sheet shows meanwhile.
    void setSQL(const QString &sql);

private:
    void findParameters();
    QWidget *makeFolderRow();
    void setAddingFolder(bool adding);
    Snippet commit();

    AppModel &m_app;
    Request m_request;
    const QStringList m_folders; ///< as the picker lists them
    TextField *m_name;
    Picker *m_folder;
    TextField *m_newFolder;
    QWidget *m_chooser = nullptr;
    QWidget *m_entry = nullptr;
    CheckBox *m_onlyHere;
    CheckBox *m_asNew;
    Label *m_parameters;
    Task m_findingParameters;
};

} // namespace tovra
