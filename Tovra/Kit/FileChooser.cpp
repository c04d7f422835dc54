#include "Tovra/Kit/FileChooser.h"

#include "Tovra/Kit/Font.h"
#include "Tovra/Kit/Symbols.h"
#include "Tovra/Model/AppEvents.h"
#include "TovraCore/Platform/FileManager.h"
#include "TovraCore/Platform/Settings.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>

namespace tovra {

namespace {

/// For desktops without a file dialog of their own, where Qt's stands in.
class SymbolProvider : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override { return Symbols::icon(type == Computer ? "laptopcomputer" : "folder"); }

    QIcon icon(const QFileInfo &file) const override
    {
        return file.isDir() ? Symbols::icon("folder.fill", Palette::accent) : Symbols::icon("doc.text");
    }
};

SettingKey<QString> lastFolder(const FileChooser::Options &options)
{
    return {"files.lastFolder." + (options.kind.isEmpty() ? options.filter : options.kind), {}};
}

/// The last folder of that sort that still exists, else the one given, else the home folder.
QString startFolder(const FileChooser::Options &options, bool saving)
{
    const QString remembered = Settings::shared().get(lastFolder(options));
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    const QFileInfo given(options.path);
    if (!options.path.isEmpty() && given.isAbsolute()) {
        const QString folder = saving ? given.absolutePath() : given.absoluteFilePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void present(QWidget *owner, const FileChooser::Options &options, QFileDialog::FileMode mode,
             std::function<void(const QStringList &)> chosen)
{
    const bool saving = mode == QFileDialog::AnyFile;
    const QString folder = startFolder(options, saving);
    auto *dialog = new QFileDialog(owner, options.title, folder, options.filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    static SymbolProvider symbols;
    dialog->setIconProvider(&symbols);
    dialog->setSizeGripEnabled(false);
    dialog->resize(scaled(820), scaled(500));
    dialog->setFileMode(mode);
    dialog->setOption(QFileDialog::ShowDirsOnly, mode == QFileDialog::Directory);
    if (options.showsHidden)
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    if (saving) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QFileInfo(options.path).suffix());
        dialog->selectFile(QDir(folder).filePath(QFileInfo(options.path).fileName()));
    }
    QObject::connect(
        dialog, &QDialog::accepted, owner,
        [dialog, key = lastFolder(options), isFolder = mode == QFileDialog::Directory, chosen = std::move(chosen)] {
            const QStringList paths = dialog->selectedFiles();
            if (paths.isEmpty())
                return;
            const QFileInfo first(paths.first());
            Settings::shared().set(key, isFolder ? first.absoluteFilePath() : first.absolutePath());
            chosen(paths);
        });
    dialog->open();
}

auto first(FileChooser::OnPath chosen)
{
    return [chosen = std::move(chosen)](const QStringList &paths) { chosen(paths.first()); };
}

} // namespace

void FileChooser::openFile(QWidget *owner, const Options &options, OnPath chosen)
{
    present(owner, options, QFileDialog::ExistingFile, first(std::move(chosen)));
}

void FileChooser::openFiles(QWidget *owner, const Options &options, std::function<void(const QStringList &)> chosen)
{
    present(owner, options, QFileDialog::ExistingFiles, std::move(chosen));
}

void FileChooser::saveFile(QWidget *owner, const Options &options, OnPath chosen)
{
    present(owner, options, QFileDialog::AnyFile, first(std::move(chosen)));
}

void FileChooser::openFolder(QWidget *owner, const Options &options, OnPath chosen)
{
    present(owner, options, QFileDialog::Directory, first(std::move(chosen)));
}

void openOutside(const QString &pathOrAddress, const UIText &what)
{
    FileManager::open(pathOrAddress, [what = QString(what)](const QString &why) {
        emit AppEvents::shared().toast("Couldn't open " + what + ": " + why);
    });
}

} // namespace tovra
