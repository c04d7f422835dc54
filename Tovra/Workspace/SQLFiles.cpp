#include "Tovra/Workspace/SQLFiles.h"

#include "Tovra/Kit/FileChooser.h"
#include "TovraCore/Platform/Files.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace tovra {

namespace {

struct SQLFile
{
    QString name;
    std::optional<QString> text; ///< nothing when it is unreadable or not UTF-8
};

std::vector<SQLFile> readAll(const QStringList &paths)
{
    std::vector<SQLFile> files;
    for (const QString &path : paths) {
        SQLFile &file = files.emplace_back(QFileInfo(path).fileName());
        if (const auto bytes = Outcome<QByteArray>::of([&] { return Files::read(path); })) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            if (const QString text = utf8(*bytes); !utf8.hasError())
                file.text = text;
        }
    }
    return files;
}

void openInTab(ConnectionSession &session, const QString &name, const QString &text)
{
    QueryDocument *document = session.selectedQueryDoc();
    if (document && document->isBlank())
        document->setText(text);
    else
        document = &session.newQuery(text);
    document->setSaved(std::nullopt, name);
}

} // namespace

void openSQLFiles(QWidget *window, AppModel &app)
{
    const FileChooser::Options options{
        .title = "Open SQL File", .filter = "SQL and text (*.sql *.txt);;All files (*)", .kind = "sql"};
    FileChooser::openFiles(window, options, [&app](const QStringList &paths) {
        ConnectionSession *session = app.activeSession();
        if (!session)
            return app.showError("Open a connection first, then open the SQL file");

        const auto openAll = [&app, session](Outcome<std::vector<SQLFile>> files) {
            if (!files)
                return app.showError(files.error());
            for (const SQLFile &file : *files)
                file.text ? openInTab(*session, file.name, *file.text) : app.showError("Couldn't read " + file.name);
        };
        runInBackground(
            session, [paths] { return readAll(paths); }, openAll)
            .detach();
    });
}

} // namespace tovra
