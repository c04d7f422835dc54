#include "tests/support/FakeProgram.h"

#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/Platform/Files.h"

namespace tovra::test {

namespace {

void assign(const char *name, const std::optional<QString> &value)
{
    if (value)
        qputenv(name, value->toLocal8Bit());
    else
        qunsetenv(name);
}

} // namespace

ScopedVariable::ScopedVariable(const char *name, const std::optional<QString> &value) : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_earlier = qEnvironmentVariable(name);
    assign(name, value);
}

ScopedVariable::~ScopedVariable()
{
    assign(m_name, m_earlier);
}

FakeProgram::FakeProgram(const QString &name, const QString &script)
    : m_path(m_folder.filePath(name)), m_searchPath("PATH", m_folder.path() + ':' + qEnvironmentVariable("PATH"))
{
    Files::writeAtomically(file("calls"), "");
    const QByteArray start = R"(#!/bin/sh
here=$(dirname "$0")
echo "$*" >>"$here/calls"
call=$(wc -l <"$here/calls")
)";
    Files::writeAtomically(m_path, start + script.toUtf8(), Files::Access::ownerExecutable);
}

QStringList FakeProgram::calls() const
{
    return QString::fromUtf8(Files::read(file("calls"))).split('\n', Qt::SkipEmptyParts);
}

FakeShell::FakeShell(const QString &script)
    : FakeProgram("mysqlsh", "for script; do :; done\ncp \"$script\" \"$here/script$call\" 2>/dev/null\n" + script)
{
    Settings::shared().set(MySQLShell::pathSetting, path());
}

FakeShell::~FakeShell()
{
    Settings::shared().remove(MySQLShell::pathSetting.name);
}

QString FakeShell::script(int call) const
{
    return Files::read(file("script" + QString::number(call)));
}

} // namespace tovra::test
