#include "Tovra/Model/AppEvents.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/S3Client.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/Keychain.h"

#include <QPointer>

namespace tovra::UITest {

namespace {

QString statusWord(RunRecord::Status status)
{
    return rawValue(status);
}

} // namespace

std::optional<int> cloudBackups(AppModel &app)
{
    const std::optional<QString> folder = optionalOutputFolder();
    const auto shoot = [&](const char *name) {
        if (folder)
            Snapshots::capture(name, *folder);
    };
    const QStringList bucket = qEnvironmentVariable("TOVRA_UITEST_S3").split('|', Qt::SkipEmptyParts);
    if (bucket.size() != 4)
        return 2;
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    app.open(profile);
    pause(2.0);
    ConnectionSession &session = openedSession(app, profile);

    CloudTarget target{.provider = CloudTarget::Provider::custom,
                       .bucket = bucket[1],
                       .prefix = "ui-demo",
                       .endpoint = bucket[0],
                       .accessKeyID = bucket[2]};
    awaitWork([target, secret = bucket[3]] { target.setSecret(secret); });
    BackupJob job;
    job.name = "Shop to R2";
    job.connectionID = profile.id;
    job.scope.content = BackupScope::Schemas{{"shop2"}};
    job.destination = "/tmp";
    job.retention.keepLast = 7;
    job.cloud = target;
    job = app.save(job);
    session.open({.kind = WorkspaceTab::Kind::backups}, true);
    app.runBackup(job);

    // The outcome is the operation's own, not whatever the history holds last.
    QPointer<Operation> operation = app.operation(job);
    auto record = std::make_shared<std::optional<RunRecord>>();
    if (operation)
        QObject::connect(operation, &Operation::finished, qApp, [record](const RunRecord &final) { *record = final; });
    (void)drive::waitFor([&] { return record->has_value() || !operation; }, std::chrono::seconds(30));
    if (*record) {
        const RunRecord &run = **record;
        log("cloud backup: " + statusWord(run.status) + ' ' + run.path + ' ' + QString::number(run.bytes.value_or(0))
            + " bytes " + run.message.value_or(""));
    } else {
        log("cloud backup: -  0 bytes ");
    }
    pause(0.5);
    shoot("cloud-job");

    session.open({.kind = WorkspaceTab::Kind::restore}, true);
    pause(3.0);
    shoot("cloud-restore-list");
    const auto dumps = awaitWork([job] { return CloudCatalog::dumps(job); });
    if (dumps && *dumps && !(**dumps).empty()) {
        emit AppEvents::shared().openRestore((**dumps).front().location, profile.id);
        pause(3.0);
        shoot("cloud-restore");
    }

    // Only what this run put there goes: its dump, and the target's secret.
    const QString ownPrefix = "s3://" + target.bucket + '/';
    if (*record && (**record).path.startsWith(ownPrefix)) {
        const QString key = (**record).path.mid(ownPrefix.size());
        awaitWork([target, key] { S3Client(target).deleteAll(key.endsWith('/') ? key : key + '/'); });
    }
    awaitWork([target] { Keychain::remove(CloudTarget::keychainService, uuidText(target.id)); });
    app.remove(job);
    return 0;
}

} // namespace tovra::UITest
