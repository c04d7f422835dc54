#include "cli/StopOnSignal.h"

#include <csignal>

namespace tovra {

StopOnSignal::StopOnSignal()
{
    sigset_t endings;
    sigemptyset(&endings);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&endings, number);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    m_waiter = std::jthread([this, endings](std::stop_token done) {
        const std::stop_callback wake(done, [waiter = pthread_self()] { pthread_kill(waiter, SIGINT); });
        int number = 0;
        sigwait(&endings, &number);
        m_source.request_stop();
    });
}

} // namespace tovra
