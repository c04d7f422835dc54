#include "bench/ReferenceClient.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "tests/support/Paths.h"

namespace tovra::bench {

void runReferenceClient(const QStringList &arguments)
{
    const QString script =
        R"(exec mariadb --no-defaults -h127.0.0.1 -P"$TOVRA_TEST_PORT" -u"$TOVRA_TEST_USER" "$@" >/dev/null)";
    const ProcessResult result =
        runProcess({.program = "sh",
                    .arguments = QStringList{"-c", script, "sh"} + arguments,
                    .environment = {{"MYSQL_PWD", test::sandboxVariable("TOVRA_TEST_PASSWORD")}}});
    if (result.exitCode != 0)
        throw Error("mariadb failed: " + QString::fromUtf8(result.errors));
}

} // namespace tovra::bench
