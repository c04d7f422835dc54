#pragma once

#include "TovraCore/AI/AIProvider.h"
#include "TovraCore/Base/Error.h"

namespace tovra {

class AIError : public Error
{
public:
    enum class Kind {
        missingKey,
        http,
        refused,
        noLocalModels,
        localServerDown,
        notConfigured,
        badURL,
        empty,
        brokenOff
    };

    static AIError missingKey(AIProvider provider);
    static AIError http(int status, const QString &body);
    static AIError refused(const QString &explanation);
    static AIError noLocalModels(AIProvider provider);
    static AIError localServerDown(AIProvider provider);
    static AIError notConfigured();
    static AIError badURL();
    static AIError empty();
    /// The connection failed after the reply had begun.
    static AIError brokenOff(const QString &reason);

    Kind kind() const { return m_kind; }

private:
    AIError(Kind kind, QString sentence) : Error(std::move(sentence)), m_kind(kind) {}

    Kind m_kind;
};

} // namespace tovra
