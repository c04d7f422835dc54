#include "tests/support/ScriptedProvider.h"

#include "TovraCore/Platform/Keychain.h"
#include "tests/support/Paths.h"

namespace tovra::test {

namespace {

QByteArray textEvent(AIWire wire, const QString &text)
{
    const QByteArray quoted = JSON::compact(text);
    if (wire == AIWire::anthropic)
        return "event: content_block_delta\n"
               R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":)"
               + quoted + "}}\n\n";
    if (wire == AIWire::gemini)
        return R"(data: {"candidates":[{"content":{"role":"model","parts":[{"text":)" + quoted + "}]}}]}\r\n\r\n";
    return R"(data: {"choices":[{"index":0,"finish_reason":null,"delta":{"content":)" + quoted + "}}]}\n\n";
}

QByteArray closingEvents(AIWire wire)
{
    if (wire == AIWire::anthropic)
        return R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn"}})"
               "\n\n"
               R"(data: {"type":"message_stop"})"
               "\n\n";
    if (wire == AIWire::gemini)
        return R"(data: {"candidates":[{"finishReason":"STOP"}]})"
               "\r\n\r\n";
    return R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})"
           "\n\ndata: [DONE]\n\n";
}

QByteArray modelList(AIWire wire, const QStringList &models)
{
    QJsonArray list;
    for (const QString &model : models) {
        list << (wire == AIWire::gemini ? QJsonObject{{"name", "models/" + model},
                                                      {"supportedGenerationMethods", QJsonArray{"generateContent"}}}
                                        : QJsonObject{{"id", model}});
    }
    return JSON::compact(QJsonObject{{wire == AIWire::gemini ? "models" : "data", list}});
}

} // namespace

ScriptedProvider::ScriptedProvider(std::vector<Answer> answers, QStringList models)
    : m_answers(std::move(answers)), m_models(std::move(models)),
      m_server([this](const auto &request, auto &reply) { answer(request, reply); })
{}

AIConfig ScriptedProvider::config(AIProvider provider) const
{
    return {.provider = provider, .baseURL = m_server.url() + QUrl(enumCase(provider).defaultBaseURL).path()};
}

std::vector<LoopbackHTTPServer::Request> ScriptedProvider::chats() const
{
    auto requests = m_server.requests();
    std::erase_if(requests, [](const auto &request) { return request.method != "POST"; });
    return requests;
}

QByteArray ScriptedProvider::events(AIWire wire, const QString &text, bool complete)
{
    QByteArray stream = ": connected\n\n";
    for (QString rest = text; !rest.isEmpty();) {
        const QString piece = firstCharacters(rest, 8);
        stream += textEvent(wire, piece);
        rest.remove(0, piece.size());
    }
    return complete ? stream + closingEvents(wire) : stream;
}

void ScriptedProvider::answer(const LoopbackHTTPServer::Request &request, LoopbackHTTPServer::Reply &reply)
{
    const AIWire wire = request.target.startsWith("/v1beta/") ? AIWire::gemini
                        : request.target == "/v1/messages"    ? AIWire::anthropic
                                                              : AIWire::openAICompatible;
    if (request.method != "POST")
        return reply.send(200, modelList(wire, m_models));

    const Answer &next = m_answers.at(std::min(m_answered++, m_answers.size() - 1));
    if (next.status != 200)
        return reply.send(next.status, next.text.toUtf8());
    reply.begin();
    reply.chunk(events(wire, next.text, next.ending == Answer::Ending::complete));
    if (next.ending == Answer::Ending::complete)
        reply.finish();
    else if (next.ending == Answer::Ending::stalled)
        reply.stall();
}

StoredAIKey::StoredAIKey(AIProvider provider, const QString &key)
    : m_provider(provider), m_lock(sandboxVariable("XDG_RUNTIME_DIR") + "/ai-key-" + rawValue(provider))
{
    AIKeys::setKey(key, provider);
}

StoredAIKey::~StoredAIKey()
{
    Keychain::remove(AIKeys::keychainService, rawValue(m_provider));
}

} // namespace tovra::test
