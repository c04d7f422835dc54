#pragma once

#include "TovraCore/Server/ServerError.h"

#include <variant>

namespace tovra {

/// What work on another thread returned, or what it threw.
template <class T = void>
class Outcome
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    template <class Work>
    static Outcome of(Work &&work)
    {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                outcome.m_value.emplace();
            } else {
                outcome.m_value.emplace(work());
            }
        } catch (const std::exception &error) {
            outcome.m_exception = std::current_exception();
            outcome.m_error = &error;
        }
        return outcome;
    }

    explicit operator bool() const { return m_value.has_value(); }
    Value &operator*() { return m_value.value(); }
    const Value &operator*() const { return m_value.value(); }
    Value *operator->() { return &**this; }
    const Value *operator->() const { return &**this; }

    /// The text to show; empty after a success.
    QString error() const { return m_error ? errorText(*m_error) : QString(); }

    template <class E>
    const E *errorAs() const
    {
        return dynamic_cast<const E *>(m_error);
    }

    /// Whether the work ended because it was asked to.
    bool wasStopped() const { return m_error && tovra::wasStopped(*m_error); }

private:
    std::optional<Value> m_value;
    std::exception_ptr m_exception;
    const std::exception *m_error = nullptr; ///< kept alive by m_exception
};

} // namespace tovra
