#include "TovraCore/AI/AIClient.h"

#include "TovraCore/AI/AIStreamParser.h"

namespace tovra::AIClient {

namespace {

constexpr int maxTokens = 8000;

HTTP::Request chatRequest(const AIConfig &config, const QString &system, const std::vector<AIMessage> &messages)
{
    const auto key = AIKeys::key(config.provider);
    if (enumCase(config.provider).needsKey && key.value_or(QString()).isEmpty())
        throw AIError::missingKey(config.provider);
    return AIRequestBuilder::request(config, key, system, messages, maxTokens);
}

} // namespace

void stream(const AIConfig &config, const QString &system, const std::vector<AIMessage> &messages,
            const PieceSink &onPiece, std::stop_token stop)
{
    const HTTP::Request request = chatRequest(resolveLocal(config, stop), system, messages);
    AIStreamParser parser(enumCase(config.provider).wire);
    bool began = false;
    const auto deliver = [&](const QStringList &pieces) {
        for (const QString &piece : pieces) {
            if (stop.stop_requested())
                throw TovraError::cancelled();
            began = true;
            onPiece(piece);
        }
        return !parser.error();
    };

    HTTP::Response response;
    try {
        response = HTTP::send(request, stop, [&](QByteArrayView bytes) { return deliver(parser.feed(bytes)); });
    } catch (const HTTP::TransportError &error) {
        if (began)
            throw AIError::brokenOff(error.message());
        throw;
    }
    if (!response.isSuccess())
        throw AIError::http(response.status, QString::fromUtf8(response.body).remove(u'\r').remove(u'\n'));
    if (!deliver(parser.finish()))
        throw parser.stopReason() == "refusal" ? AIError::refused(*parser.error())
                                               : AIError::http(response.status, *parser.error());
    if (!began)
        throw AIError::empty();
}

QStringList listModels(const AIConfig &config, std::stop_token stop)
{
    const auto response = HTTP::send(AIRequestBuilder::modelsRequest(config, AIKeys::key(config.provider)), stop);
    if (!response.isSuccess())
        throw AIError::http(response.status, QString::fromUtf8(response.body));
    return AIRequestBuilder::parseModels(response.body, enumCase(config.provider).wire);
}

AIConfig resolveLocal(AIConfig config, std::stop_token stop)
{
    if (config.provider != AIProvider::ollama && config.provider != AIProvider::lmstudio)
        return config;

    QStringList installed;
    try {
        installed = listModels(config, stop);
    } catch (const HTTP::TransportError &) {
        throw AIError::localServerDown(config.provider);
    } catch (const AIError &error) {
        throw error.kind() == AIError::Kind::badURL ? error : AIError::localServerDown(config.provider);
    }
    const auto match = bestLocalMatch(config.model, installed);
    if (!match)
        throw AIError::noLocalModels(config.provider);
    config.model = *match;
    return config;
}

std::optional<QString> bestLocalMatch(const QString &wanted, const QStringList &installed)
{
    if (installed.contains(wanted))
        return wanted;
    const QString base = wanted.split(':', Qt::SkipEmptyParts).value(0, wanted);
    for (const QString &name : installed) {
        if (name == base || name.startsWith(base + ':'))
            return name;
    }
    const QStringList candidates = installed.filter("coder", Qt::CaseInsensitive) + installed;
    return candidates.isEmpty() ? std::nullopt : std::optional(candidates.first());
}

} // namespace tovra::AIClient
