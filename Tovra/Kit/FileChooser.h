#pragma once

#include "Tovra/Kit/UIText.h"

#include <QStringList>

#include <functional>

class QWidget;

/// The desktop's file dialogs. Each returns at once, and calls back only if the user chose and `owner` still lives.
/// None starts in the program's working folder.
namespace tovra::FileChooser {

struct Options
{
    UIText title;
    QString filter; ///< "SQL (*.sql);;All files (*)"; all files when empty
    QString path;   ///< the folder to start in or, for saving, the suggested name, whose suffix is the default
    bool showsHidden = false;
    /// The sort of file, such as "sql": the chooser starts in the folder last used for that sort, else in `path`'s
    /// folder, else in the home folder. The filter stands for it when it is empty.
    QString kind;
};

using OnPath = std::function<void(const QString &)>;

void openFile(QWidget *owner, const Options &options, OnPath chosen);
void openFiles(QWidget *owner, const Options &options, std::function<void(const QStringList &)> chosen);
/// Asks before it names a file that exists.
void saveFile(QWidget *owner, const Options &options, OnPath chosen);
void openFolder(QWidget *owner, const Options &options, OnPath chosen);

} // namespace tovra::FileChooser

namespace tovra {

/// Has the desktop open a file, a folder or a web address in its own program. When no program takes it, an error
/// toast says so: "Couldn't open <what>: <the desktop's reason>".
void openOutside(const QString &pathOrAddress, const UIText &what);

} // namespace tovra
