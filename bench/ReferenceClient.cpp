#include "bench/ReferenceClient.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "tests/support/Paths.h"

namespace tovra::bench {

void runReferenceClient(const QStringList &arguments)
{
    runReferenceScript(R"(exec mariadb $server "$@" >/dev/null)", arguments);
}

void runReferenceScript(const QString &script, const QStringList &arguments)
{
    const QString server = "--no-defaults -h127.0.0.1 -P" + test::sandboxVariable("TOVRA_TEST_PORT") + " -u"
                           + test::sandboxVariable("TOVRA_TEST_USER");
    const ProcessResult result =
        runProcess({.program = "bash",
                    .arguments = QStringList{"-o", "pipefail", "-c", script, "bash"} + arguments,
                    .environment = {{"server", server}, {"MYSQL_PWD", test::sandboxVariable("TOVRA_TEST_PASSWORD")}}},
                   std::chrono::minutes(10));
    if (result.exitCode != 0)
        throw Error("mariadb failed: " + QString::fromUtf8(result.errors));
}

} // namespace tovra::bench
