#pragma once

#include "TovraCore/Platform/Files.h"

#include <QMap>

namespace tovra {

/// A program that prints a secret once, for a child that asks for it by running a program, as ssh does. The secret
/// reaches it through a named pipe in the data folder, so it is in no file and in no process's environment. Both the
/// program and the pipe go with this object. One thread at a time.
class Askpass
{
public:
    /// Throws the file error when the program or the pipe can't be made.
    explicit Askpass(const QString &secret);
    ~Askpass();
    Q_DISABLE_COPY_MOVE(Askpass)

    const QString &program() const { return m_program.path(); }
    /// What the child's environment needs beside the program: where the pipe is, and not what it holds.
    QMap<QString, QString> environment() const;

    /// Hands the secret to the program once it has started reading. Never blocks; true once it was handed over,
    /// after which the pipe is gone and a second run of the program prints nothing.
    bool deliver();

private:
    Files::ScriptFile m_program;
    QString m_pipe;
    QByteArray m_secret;
    bool m_delivered = false;
};

} // namespace tovra
