#include "tests/support/SmallDisk.h"

#include "TovraCore/Base/Error.h"

namespace tovra::test {

using namespace std::chrono_literals;

SmallDisk::SmallDisk(qint64 bytes)
    : m_holder({"unshare",
                {"--user", "--map-root-user", "--mount", "--propagation=private", "sh", "-c",
                 R"(mount -t tmpfs -o size="$1" tovra-test "$2" && echo mounted && exec sleep 86400)", "sh",
                 QString::number(bytes), m_folder.path()},
                {},
                {},
                true})
{
    QByteArray said;
    while (!said.contains("mounted\n")) {
        if (m_holder.readFor(20ms, [&](QByteArrayView output) { said += output; }))
            throw Error("The small disk wasn't mounted: " + QString::fromUtf8(said));
    }
    m_path = "/proc/" + QString::number(m_holder.id()) + "/root" + m_folder.path();
}

} // namespace tovra::test
