#include "Tovra/Kit/FileChooser.h"

#include "Tovra/Kit/Font.h"
#include "Tovra/Kit/Symbols.h"

#include <QAbstractFileIconProvider>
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

void present(QWidget *owner, const FileChooser::Options &options, QFileDialog::FileMode mode,
             std::function<void(const QStringList &)> chosen)
{
    const bool saving = mode == QFileDialog::AnyFile;
    auto *dialog = new QFileDialog(owner, options.title, saving ? QString() : options.path, options.filter);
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
        dialog->selectFile(options.path);
    }
    QObject::connect(dialog, &QDialog::accepted, owner, [dialog, chosen = std::move(chosen)] {
        if (const QStringList paths = dialog->selectedFiles(); !paths.isEmpty())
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

} // namespace tovra
