#include "tests/support/Certificate.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/Files.h"
#include "tests/support/TestDatabase.h"

#include <QDir>

namespace tovra::test {

QString throwAwayCertificate(const QString &folder, const QString &names)
{
    const auto made = runProcess({"openssl",
                                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Test", "-addext",
                                   "subjectAltName=" + names, "-keyout", "-"}});
    if (made.exitCode != 0)
        throw Error("Couldn't make a certificate: " + QString::fromUtf8(made.errors));
    const QString path = QDir(folder).filePath(uniqueName("certificate") + ".pem");
    Files::writeAtomically(path, made.output);
    return path;
}

} // namespace tovra::test
