#include "TovraCore/AI/AIError.h"

#include "TovraCore/Base/NativeText.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

AIError AIError::missingKey(AIProvider provider)
{
    return {Kind::missingKey, "Add your " + label(provider) + " API key in Settings → AI."};
}

AIError AIError::http(int status, const QString &body)
{
    return {Kind::http, "AI request failed (" + QString::number(status) + "): " + firstCharacters(body, 400)};
}

AIError AIError::refused(const QString &explanation)
{
    return {Kind::refused, "The model declined this request. " + explanation};
}

AIError AIError::noLocalModels(AIProvider provider)
{
    return {Kind::noLocalModels,
            provider == AIProvider::ollama
                ? nativeText("Ollama has no models installed. In Terminal run: ollama pull qwen2.5-coder:1.5b (small, "
                             "~1 GB) or ollama pull qwen2.5-coder:7b (better, ~4.7 GB).")
                : label(provider) + " has no models loaded. Load a model in it, then try again."};
}

AIError AIError::localServerDown(AIProvider provider)
{
    return {Kind::localServerDown,
            provider == AIProvider::ollama
                ? nativeText("Ollama isn't running. Open the Ollama app (or run: ollama serve), then try again.")
                : label(provider) + "'s local server isn't running. Start it, then try again."};
}

AIError AIError::notConfigured()
{
    return {Kind::notConfigured, "Set up an AI provider in Settings → AI."};
}

AIError AIError::badURL()
{
    return {Kind::badURL, "The AI base URL is invalid."};
}

AIError AIError::empty()
{
    return {Kind::empty, "The model returned no text."};
}

AIError AIError::brokenOff(const QString &reason)
{
    return {Kind::brokenOff, "The reply broke off before its end: " + reason};
}

} // namespace tovra
