#include "TovraCore/Platform/HTTP.h"

#include "TovraCore/Base/Version.h"

#include <curl/curl.h>
#include <memory>

namespace tovra::HTTP {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype longestFailureBody = 16'000;

template <class T, auto release>
using Handle = std::unique_ptr<T, decltype([](T *handle) { release(handle); })>;

TransportError transportError(CURLcode code)
{
    using enum TransportError::Kind;
    const bool noContact = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST;
    return {noContact                          ? unreachable
            : code == CURLE_OPERATION_TIMEDOUT ? timedOut
                                               : other,
            QString(curl_easy_strerror(code)) + '.'};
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
        curl_multi_add_handle(m_multi.get(), m_easy.get());
    }

    ~Transfer() { curl_multi_remove_handle(m_multi.get(), m_easy.get()); }

    Response run(std::stop_token stop)
    {
        const std::stop_callback wake(stop, [this] { curl_multi_wakeup(m_multi.get()); });
        for (int running = 1; running;) {
            if (stop.stop_requested())
                throw TovraError::cancelled();
            if (Clock::now() - m_lastHeard > m_request.idleTimeout)
                throw transportError(CURLE_OPERATION_TIMEDOUT);
            curl_multi_perform(m_multi.get(), &running);
            if (running)
                curl_multi_poll(m_multi.get(), nullptr, 0, 250, nullptr);
        }
        if (m_sinkError)
            std::rethrow_exception(m_sinkError);

        int left = 0;
        const CURLMsg *end = curl_multi_info_read(m_multi.get(), &left);
        if (const CURLcode code = end ? end->data.result : CURLE_FAILED_INIT; code != CURLE_OK && !m_sinkIsDone)
            throw transportError(code);
        m_response.status = status();
        return m_response;
    }

private:
    template <class Value>
    void set(CURLoption option, Value value)
    {
        curl_easy_setopt(m_easy.get(), option, value);
    }

    void addHeader(const QByteArray &name, const QByteArray &value)
    {
        const QByteArray line = name + ": " + value;
        if (line.contains('\n') || line.contains('\r'))
            throw TransportError(TransportError::Kind::other, "The " + name + " header can't hold a line break.");
        m_headers.reset(curl_slist_append(m_headers.release(), line.constData()));
    }

    int status() const
    {
        long code = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &code);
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
    Handle<curl_slist, curl_slist_free_all> m_headers;
    Handle<CURL, curl_easy_cleanup> m_easy{curl_easy_init()};
    Handle<CURLM, curl_multi_cleanup> m_multi{curl_multi_init()};
    Response m_response;
    Clock::time_point m_lastHeard = Clock::now();
    bool m_sinkIsDone = false;
    std::exception_ptr m_sinkError;
};

} // namespace

Response send(const Request &request, std::stop_token stop, const BodySink &sink)
{
    [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    return Transfer(request, sink).run(stop);
}

} // namespace tovra::HTTP
