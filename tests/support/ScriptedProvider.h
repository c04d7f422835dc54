#pragma once

#include "TovraCore/AI/AIConfig.h"
#include "tests/support/LoopbackHTTPServer.h"

namespace tovra::test {

/// An AI provider on loopback that gives prepared answers, in the wire format of the path it is asked at.
class ScriptedProvider
{
public:
    struct Answer
    {
        enum class Ending {
            complete,
            brokenOff, ///< the connection closes after the text
            stalled,   ///< nothing follows the text until the client hangs up
        };

        QString text; ///< streamed a few characters at a time; with a failing status, the whole body
        Ending ending = Ending::complete;
        int status = 200;
    };

    /// The last answer is repeated for further requests.
    explicit ScriptedProvider(std::vector<Answer> answers, QStringList models = {"qwen2.5-coder:7b"});

    /// Settings that reach it. The default provider needs no key; for one that does, see StoredAIKey.
    AIConfig config(AIProvider provider = AIProvider::ollama) const;
    /// The chat requests so far.
    std::vector<LoopbackHTTPServer::Request> chats() const;

    /// The event stream that carries the text.
    static QByteArray events(AIWire wire, const QString &text, bool complete = true);

private:
    void answer(const LoopbackHTTPServer::Request &request, LoopbackHTTPServer::Reply &reply);

    const std::vector<Answer> m_answers;
    const QStringList m_models;
    size_t m_answered = 0;
    LoopbackHTTPServer m_server;
};

/// Gives a provider this key, or none if it is empty, and removes it afterwards. Test programs share a keyring and a
/// provider has one item in it, so this waits for any other test that holds the same provider's.
class StoredAIKey
{
public:
    StoredAIKey(AIProvider provider, const QString &key);
    ~StoredAIKey();

private:
    AIProvider m_provider;
    Files::Lock m_lock;
};

} // namespace tovra::test
