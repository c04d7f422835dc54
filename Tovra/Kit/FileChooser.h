#pragma once

#include "Tovra/Kit/UIText.h"

#include <QStringList>

#include <functional>

class QWidget;

/// The desktop's file dialogs. Each returns at once, and calls back only if the user chose and `owner` still lives.
namespace tovra::FileChooser {

struct Options
{
    UIText title;
    QString filter; ///< "SQL (*.sql);;All files (*)"; all files when empty
    QString path;   ///< the folder to start in or, for saving, the suggested name, whose suffix is the default
    bool showsHidden = false;
};

using OnPath = std::function<void(const QString &)>;

void openFile(QWidget *owner, const Options &options, OnPath chosen);
void openFiles(QWidget *owner, const Options &options, std::function<void(const QStringList &)> chosen);
/// Asks before it names a file that exists.
void saveFile(QWidget *owner, const Options &options, OnPath chosen);
void openFolder(QWidget *owner, const Options &options, OnPath chosen);

} // namespace tovra::FileChooser
