#include "Tovra/Backups/ProgressCard.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/Operation.h"

namespace tovra {

namespace {

QString elapsedText(qint64 seconds)
{
    const QString minutes = QString::number(seconds / 60 % 60).rightJustified(2, '0');
    const QString rest = QString::number(seconds % 60).rightJustified(2, '0');
    return seconds >= 3600 ? QString::number(seconds / 3600) + ':' + minutes + ':' + rest
                           : QString::number(seconds / 60) + ':' + rest;
}

Label *caption()
{
    return new Label({}, TextStyle::caption, Palette::secondary);
}

} // namespace

ProgressCard::ProgressCard()
    : m_phase((new Label({}, TextStyle::callout))->weight(QFont::Medium)->eliding()),
      m_percent((new Label({}, TextStyle::callout))->monospaced()), m_bar(new ProgressBar), m_threads(caption()),
      m_throughput(caption()), m_detail(caption()->eliding()), m_elapsed(caption()->monospaced()),
      m_stop(named((new Button("Stop"))->small(), "stop"))
{
    setObjectName("progressCard");
    m_stop->onClick([this] {
        if (m_operation)
            m_operation->cancel();
    });
    const auto withSymbol = [](const QString &symbol, Label *label) {
        return Row{new SymbolView(symbol, Palette::secondary, 11), label}.spacing(3).widget();
    };
    m_threadsBox = withSymbol("cpu", m_threads);
    m_throughputBox = withSymbol("speedometer", m_throughput);
    Column{
        Row{grow(m_phase), m_percent},
        m_bar,
        Row{m_threadsBox, m_throughputBox, grow(m_detail), m_elapsed, m_stop}.spacing(10),
    }
        .spacing(6)
        .attachTo(this);
    connect(&m_clock, &QTimer::timeout, this, &ProgressCard::refresh);
}

void ProgressCard::show(Operation *operation)
{
    if (m_operation == operation)
        return;
    if (m_operation)
        disconnect(m_operation, nullptr, this, nullptr);
    m_operation = operation;
    if (operation)
        connect(operation, &Operation::changed, this, &ProgressCard::refresh);
    refresh();
}

void ProgressCard::refresh()
{
    if (!m_operation) {
        m_clock.stop();
        return;
    }
    const ShellProgress &progress = m_operation->progress();
    const bool finished = m_operation->isFinished();
    m_phase->setText(progress.phase);
    m_percent->setVisible(progress.fraction.has_value());
    if (progress.fraction)
        m_percent->setText(QString::number(qRound(*progress.fraction * 100)) + '%');
    m_bar->setFraction(progress.fraction);
    m_threadsBox->setVisible(progress.threads.has_value());
    m_threads->setText(progress.threads ? QString::number(*progress.threads) + " threads" : QString());
    m_throughputBox->setVisible(progress.throughput.has_value());
    m_throughput->setText(progress.throughput.value_or(QString()));
    m_detail->setText(progress.detail.value_or(QString()));
    const QDateTime end = finished && m_operation->record() && m_operation->record()->finishedAt
                              ? *m_operation->record()->finishedAt
                              : QDateTime::currentDateTimeUtc();
    m_elapsed->setText(elapsedText(std::max<qint64>(0, m_operation->startedAt.secsTo(end))));
    m_stop->setVisible(!finished);
    m_stop->tip(m_operation->kind == RunRecord::Kind::restore ? "Stops safely; you can resume later"
                                                              : "Stops and removes the partial backup");
    if (finished)
        m_clock.stop();
    else if (!m_clock.isActive())
        m_clock.start(1000);
}

} // namespace tovra
