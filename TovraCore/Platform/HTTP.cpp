#include "TovraCore/Platform/HTTP.h"

#include "TovraCore/Base/Version.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <memory>
#include <variant>

namespace tovra::HTTP {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype longestFailureBody = 16'000;

/// libcurl's functions, found when the first request is sent. A program that sends none, such as a command that
/// only lists, doesn't pay at start for loading it and the many libraries it brings.
struct Curl
{
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_perform) multiPerform;
    decltype(&curl_multi_poll) multiPoll;
    decltype(&curl_multi_wakeup) multiWakeup;
    decltype(&curl_multi_info_read) multiInfoRead;
    decltype(&curl_multi_cleanup) multiCleanup;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
};

/// The library, or why it can't be used. Stays loaded for the life of the process.
std::variant<Curl, QString> loadCurl()
{
    void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return "The HTTP library can't be loaded: " + QString::fromLocal8Bit(dlerror()) + '.';
    Curl functions;
    bool complete = true;
    const auto find = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        complete = complete && function;
    };
    find(functions.globalInit, "curl_global_init");
    find(functions.easyInit, "curl_easy_init");
    find(functions.easySetopt, "curl_easy_setopt");
    find(functions.easyGetinfo, "curl_easy_getinfo");
    find(functions.easyStrerror, "curl_easy_strerror");
    find(functions.easyCleanup, "curl_easy_cleanup");
    find(functions.multiInit, "curl_multi_init");
    find(functions.multiAddHandle, "curl_multi_add_handle");
    find(functions.multiRemoveHandle, "curl_multi_remove_handle");
    find(functions.multiPerform, "curl_multi_perform");
    find(functions.multiPoll, "curl_multi_poll");
    find(functions.multiWakeup, "curl_multi_wakeup");
    find(functions.multiInfoRead, "curl_multi_info_read");
    find(functions.multiCleanup, "curl_multi_cleanup");
    find(functions.slistAppend, "curl_slist_append");
    find(functions.slistFreeAll, "curl_slist_free_all");
    if (!complete)
        return QString("The HTTP library is too old for this program.");
    if (functions.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return QString("The HTTP library can't start.");
    return functions;
}

/// Loads the library once, on the first call from any thread.
const Curl &curl()
{
    static const std::variant<Curl, QString> loaded = loadCurl();
    if (const QString *error = std::get_if<QString>(&loaded))
        throw TransportError(TransportError::Kind::other, *error);
    return std::get<Curl>(loaded);
}

template <class T, auto release>
using Handle = std::unique_ptr<T, decltype([](T *handle) { (curl().*release)(handle); })>;

TransportError transportError(CURLcode code)
{
    using enum TransportError::Kind;
    const bool noContact = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST;
    return {noContact                          ? unreachable
            : code == CURLE_OPERATION_TIMEDOUT ? timedOut
                                               : other,
            QString(curl().easyStrerror(code)) + '.'};
}

class Transfer
{
public:
    Transfer(const Request &request, const BodySink &sink) : m_request(request), m_sink(sink)
    {
        for (const auto &[name, value] : request.headers)
            addHeader(name, value);
        addHeader("Expect", "");

        set(CURLOPT_URL, request.url.constData());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_PATH_AS_IS, 1L);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_USERAGENT, qPrintable("Tovra/" + productVersion()));
        set(CURLOPT_HTTPHEADER, m_headers.get());
        set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_CUSTOMREQUEST, request.method.constData());
        set(CURLOPT_NOBODY, long(request.method == "HEAD"));
        if (request.method == "POST" || !request.body.isEmpty()) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            set(CURLOPT_POSTFIELDS, request.body.constData());
        }
        curl().multiAddHandle(m_multi.get(), m_easy.get());
    }

    ~Transfer() { curl().multiRemoveHandle(m_multi.get(), m_easy.get()); }

    Response run(std::stop_token stop)
    {
        const std::stop_callback wake(stop, [this] { curl().multiWakeup(m_multi.get()); });
        for (int running = 1; running;) {
            if (stop.stop_requested())
                throw TovraError::cancelled();
            if (Clock::now() - m_lastHeard > m_request.idleTimeout)
                throw transportError(CURLE_OPERATION_TIMEDOUT);
            curl().multiPerform(m_multi.get(), &running);
            if (running)
                curl().multiPoll(m_multi.get(), nullptr, 0, 250, nullptr);
        }
        if (m_sinkError)
            std::rethrow_exception(m_sinkError);

        int left = 0;
        const CURLMsg *end = curl().multiInfoRead(m_multi.get(), &left);
        if (const CURLcode code = end ? end->data.result : CURLE_FAILED_INIT; code != CURLE_OK && !m_sinkIsDone)
            throw transportError(code);
        m_response.status = status();
        return m_response;
    }

private:
    template <class Value>
    void set(CURLoption option, Value value)
    {
        curl().easySetopt(m_easy.get(), option, value);
    }

    void addHeader(const QByteArray &name, const QByteArray &value)
    {
        const QByteArray line = name + ": " + value;
        if (line.contains('\n') || line.contains('\r'))
            throw TransportError(TransportError::Kind::other, "The " + name + " header can't hold a line break.");
        m_headers.reset(curl().slistAppend(m_headers.release(), line.constData()));
    }

    int status() const
    {
        long code = 0;
        curl().easyGetinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &code);
        return int(code);
    }

    static size_t onBody(char *data, size_t, size_t size, void *transfer)
    {
        return static_cast<Transfer *>(transfer)->take({data, qsizetype(size)}) ? size : 0;
    }

    bool take(QByteArrayView bytes) noexcept
    {
        m_lastHeard = Clock::now();
        m_response.status = status();
        try {
            if (m_sink && m_response.isSuccess()) {
                m_sinkIsDone = !m_sink(bytes);
            } else {
                m_response.body.append(bytes);
                m_sinkIsDone = m_sink && m_response.body.size() > longestFailureBody;
            }
        } catch (...) {
            m_sinkError = std::current_exception();
        }
        return !m_sinkIsDone && !m_sinkError;
    }

    const Request &m_request;
    const BodySink &m_sink;
    Handle<curl_slist, &Curl::slistFreeAll> m_headers;
    Handle<CURL, &Curl::easyCleanup> m_easy{curl().easyInit()};
    Handle<CURLM, &Curl::multiCleanup> m_multi{curl().multiInit()};
    Response m_response;
    Clock::time_point m_lastHeard = Clock::now();
    bool m_sinkIsDone = false;
    std::exception_ptr m_sinkError;
};

} // namespace

Response send(const Request &request, std::stop_token stop, const BodySink &sink)
{
    curl();
    return Transfer(request, sink).run(stop);
}

} // namespace tovra::HTTP
