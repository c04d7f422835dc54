#pragma once

#include <QTemporaryDir>

#include <optional>

namespace tovra::test {

/// Sets an environment variable, or with no value removes it, until it is destroyed.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const std::optional<QString> &value);
    ~ScopedVariable();
    Q_DISABLE_COPY_MOVE(ScopedVariable)

private:
    const char *m_name;
    std::optional<QString> m_earlier;
};

/// A shell script that records its calls, and is first in $PATH while it lives.
class FakeProgram
{
public:
    /// In `script`, $here is a folder of the program's own and $call counts its calls from 1.
    explicit FakeProgram(const QString &name, const QString &script = {});

    const QString &path() const { return m_path; }
    QString file(const QString &name) const { return m_folder.filePath(name); }
    /// The arguments of each call, joined by blanks.
    QStringList calls() const;

private:
    QTemporaryDir m_folder;
    QString m_path;
    ScopedVariable m_searchPath;
};

/// Takes the place of MySQL Shell through the setting, so also for a tovra-cli that the test starts.
/// $script is the file that it is given.
class FakeShell : public FakeProgram
{
public:
    explicit FakeShell(const QString &script);
    ~FakeShell();

    /// What the file held in that call.
    QString script(int call) const;
};

} // namespace tovra::test
