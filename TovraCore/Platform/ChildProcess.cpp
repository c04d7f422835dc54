#include "TovraCore/Platform/ChildProcess.h"

#include "TovraCore/Base/Error.h"

#include <QProcessEnvironment>
#include <QStandardPaths>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovra {

using namespace std::chrono_literals;
using Files::Descriptor;

namespace {

/// The parent-death signal fires when the forking *thread* ends, so all forks happen on one that never does.
class Spawner
{
public:
    static pid_t run(std::function<pid_t()> spawn)
    {
        static auto *spawner = new Spawner;
        std::packaged_task<pid_t()> task(std::move(spawn));
        auto result = task.get_future();
        {
            const std::lock_guard lock(spawner->m_mutex);
            spawner->m_tasks.push_back(std::move(task));
        }
        spawner->m_wake.notify_one();
        return result.get();
    }

private:
    Spawner() { std::thread(&Spawner::serve, this).detach(); }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;; m_tasks.pop_front()) {
            m_wake.wait(lock, [this] { return !m_tasks.empty(); });
            m_tasks.front()();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<pid_t()>> m_tasks;
};

/// A null-terminated list of C strings, built before the fork since the child may not allocate.
class CStrings
{
public:
    explicit CStrings(const QStringList &texts)
    {
        for (const QString &text : texts)
            m_bytes.push_back(text.toLocal8Bit());
        for (QByteArray &bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }

    char *const *get() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char *> m_pointers;
};

struct Channel
{
    Descriptor ours, theirs;
};

Channel outputPipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw systemError("Couldn't create a pipe");
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

// A socket, because writing to one can fail without raising SIGPIPE.
Channel inputSocket()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw systemError("Couldn't create a pipe");
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

QStringList environmentOf(const Command &command)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : command.environment.asKeyValueRange())
        environment.insert(name, value);
    return environment.toStringList();
}

/// Runs in the child. If the program cannot be started, errno is written to `failures`.
[[noreturn]] void becomeProgram(const CStrings &arguments, const CStrings &environment, std::array<int, 3> streams,
                                int failures, pid_t parent)
{
    // Without a terminal of its own, ssh would ask for passwords on ours.
    setsid();
    // A program may take SIGTERM as a request to finish what it is doing, and one that has lost its parent has
    // nobody left to read its output.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : {SIGINT, SIGTERM, SIGPIPE})
        signal(number, SIG_DFL);
    for (int number = 0; number < 3; ++number)
        dup2(streams[number], number);
    // Libraries open sockets without O_CLOEXEC, and a child holding one would keep that connection alive.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

    if (getppid() == parent)
        execve(arguments.get()[0], arguments.get(), environment.get());
    const int reason = errno;
    [[maybe_unused]] const auto written = write(failures, &reason, sizeof reason);
    _exit(127);
}

void readInto(Descriptor &stream, const ChildProcess::Sink &sink)
{
    char buffer[65536];
    const ssize_t count = read(stream.number(), buffer, sizeof buffer);
    if (count > 0 && sink)
        sink(QByteArrayView(buffer, count));
    else if (count == 0 || (count < 0 && errno != EINTR))
        stream.close();
}

} // namespace

ChildProcess::ChildProcess(const Command &command) : m_pendingInput(command.input)
{
    const QString failure = "Couldn't start " + command.program;
    const QString path =
        command.program.contains('/') ? command.program : QStandardPaths::findExecutable(command.program);
    const CStrings arguments(QStringList{path} + command.arguments), environment(environmentOf(command));
    Channel input = inputSocket(), output = outputPipe(), errors = outputPipe(), failures = outputPipe();
    const std::array streams{input.theirs.number(), output.theirs.number(),
                             (command.mergeErrors ? output : errors).theirs.number()};

    m_id = Spawner::run([&, parent = getpid()] {
        const pid_t child = fork();
        if (child == 0)
            becomeProgram(arguments, environment, streams, failures.theirs.number(), parent);
        return child < 0 ? -errno : child;
    });
    if (m_id < 0)
        throw systemError(failure, -m_id);

    failures.theirs.close();
    if (int reason = 0; TEMP_FAILURE_RETRY(read(failures.ours.number(), &reason, sizeof reason)) > 0) {
        waitpid(m_id, nullptr, 0);
        throw systemError(failure, reason);
    }
    if (!m_pendingInput.isEmpty())
        m_input = std::move(input.ours);
    m_output = std::move(output.ours);
    m_errors = std::move(errors.ours);
}

ChildProcess::~ChildProcess()
{
    terminate();
    if (readFor(1s))
        return;
    kill();
    waitpid(m_id, nullptr, 0);
}

std::optional<int> ChildProcess::readFor(std::chrono::milliseconds duration, const Sink &output, const Sink &errors)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    do {
        if (const auto code = exitCode()) {
            // Not until the pipes close: a grandchild may hold them open, or go on writing, for ever.
            for (int round = 0; round < 64 && exchange(0, output, errors); ++round) {
            }
            return code;
        }
        exchange(m_output.isOpen() ? 10 : 1, output, errors);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool ChildProcess::exchange(int timeoutMilliseconds, const Sink &output, const Sink &errors)
{
    pollfd streams[] = {{m_input.number(), POLLOUT}, {m_output.number(), POLLIN}, {m_errors.number(), POLLIN}};
    if (TEMP_FAILURE_RETRY(poll(streams, 3, timeoutMilliseconds)) <= 0)
        return false;

    if (streams[0].revents) {
        const ssize_t sent =
            send(m_input.number(), m_pendingInput.constData(), m_pendingInput.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        const bool refused = sent < 0 && errno != EAGAIN && errno != EINTR;
        m_pendingInput.remove(0, std::max<ssize_t>(sent, 0));
        if (refused || m_pendingInput.isEmpty())
            m_input.close();
    }
    if (streams[1].revents)
        readInto(m_output, output);
    if (streams[2].revents)
        readInto(m_errors, errors);
    return true;
}

std::optional<int> ChildProcess::exitCode()
{
    const std::lock_guard lock(m_mutex);
    if (m_exitCode)
        return m_exitCode;
    int status = 0;
    if (const pid_t ended = waitpid(m_id, &status, WNOHANG); ended > 0)
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else if (ended < 0)
        m_exitCode = -1;
    return m_exitCode;
}

void ChildProcess::interrupt()
{
    sendSignal(SIGINT);
}

void ChildProcess::terminate()
{
    sendSignal(SIGTERM);
}

void ChildProcess::kill()
{
    sendSignal(SIGKILL);
}

void ChildProcess::sendSignal(int number)
{
    // Until it is reaped the id stays ours, so the signal cannot reach a stranger.
    const std::lock_guard lock(m_mutex);
    if (!m_exitCode)
        ::kill(m_id, number);
}

ProcessResult runProcess(const Command &command, std::chrono::seconds timeout)
{
    ProcessResult result;
    const auto code = ChildProcess(command).readFor(
        timeout, [&](QByteArrayView bytes) { result.output.append(bytes); },
        [&](QByteArrayView bytes) { result.errors.append(bytes); });
    if (!code)
        throw Error(command.program + " didn't finish in time.");
    result.exitCode = *code;
    return result;
}

} // namespace tovra
