#include "tests/support/TestBucket.h"

#include "TovraCore/Platform/Keychain.h"
#include "tests/support/Paths.h"

#include <QDirIterator>

namespace tovra::test {

TestBucket::TestBucket()
    : m_target{.provider = CloudTarget::Provider::custom,
               .bucket = "backups",
               .region = "test-1",
               .accessKeyID = "TESTKEY"},
      m_secret("s/+" + uuidText(QUuid::createUuid())), m_server({.program = sourcePath("tests/support/bucket-server"),
                                                                 .arguments = {m_folder.path()},
                                                                 .environment = {{"BUCKET", m_target.bucket},
                                                                                 {"REGION", m_target.region},
                                                                                 {"ACCESS_KEY", m_target.accessKeyID},
                                                                                 {"SECRET_KEY", m_secret}}})
{
    // Outside the sandbox the secret would land in the user's own keyring.
    sandboxVariable("TOVRA_TEST_PORT");
    QByteArray port, errors;
    while (!port.endsWith('\n')) {
        if (m_server.readFor(
                {}, [&](QByteArrayView bytes) { port.append(bytes); },
                [&](QByteArrayView bytes) { errors.append(bytes); }))
            throw Error("The bucket server didn't start: " + errors);
    }
    m_target.endpoint = "http://127.0.0.1:" + port.trimmed();
    m_target.setSecret(m_secret);
}

TestBucket::~TestBucket()
{
    Keychain::remove(CloudTarget::keychainService, uuidText(m_target.id));
}

QStringList TestBucket::keys() const
{
    const QDir objects(m_folder.filePath("objects"));
    QStringList keys;
    for (QDirIterator files(objects.path(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();)
        keys << objects.relativeFilePath(files.next());
    keys.sort();
    return keys;
}

void TestBucket::put(const QString &key, const QByteArray &content)
{
    const QFileInfo file(m_folder.filePath("objects/" + key));
    Files::makeFolder(file.path());
    Files::writeAtomically(file.filePath(), content);
}

QStringList TestBucket::requests() const
{
    return QString::fromUtf8(Files::read(m_folder.filePath("requests"))).split('\n', Qt::SkipEmptyParts);
}

void TestBucket::refuse(const QString &pattern)
{
    Files::writeAtomically(m_folder.filePath("refused"), pattern.toUtf8());
}

} // namespace tovra::test
