#include "Tovra/Backups/ProgressCard.h"

#include "Tovra/Backups/RunLook.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/Operation.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

QString elapsedText(qint64 seconds)
{
    const QString minutes = QString::number(seconds / 60 % 60).rightJustified(2, '0');
    const QString rest = QString::number(seconds % 60).rightJustified(2, '0');
    return seconds >= 3600 ? QString::number(seconds / 3600) + ':' + minutes + ':' + rest
                           : QString::number(seconds / 60) + ':' + rest;
}

/// How the run ended, in one word: no record means the engine never made one, which is a failure.
QString outcomeWord(RunRecord::Status status)
{
    return status == RunRecord::Status::succeeded   ? "Finished"
           : status == RunRecord::Status::cancelled ? "Stopped"
                                                    : "Failed";
}

Label *caption()
{
    return new Label({}, TextStyle::caption, Palette::secondary);
}

} // namespace

ProgressCard::ProgressCard()
    : m_phase((new Label({}, TextStyle::callout))->weight(QFont::Medium)->eliding()),
      m_percent((new Label({}, TextStyle::callout))->monospaced()), m_bar(new ProgressBar), m_threads(caption()),
      m_throughput(caption()), m_detail(caption()->wrapping()), m_elapsed(caption()->monospaced()),
      m_stop(named((new Button("Stop"))->small(), "stop")), m_outcome(new SymbolView("clock", Palette::secondary, 13))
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
        Row{m_outcome, grow(m_phase), m_percent}.spacing(6),
        m_bar,
        // On a line of its own, so that "0 / 6 tables done" or a failure is read whole.
        m_detail,
        Row{m_threadsBox, m_throughputBox, stretch, m_elapsed, m_stop}.spacing(10),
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
    // Once the run has ended, its outcome takes the place of the phase and the percentage it last reported.
    m_outcome->setVisible(finished);
    if (finished) {
        const auto status = m_operation->record() ? m_operation->record()->status : RunRecord::Status::failed;
        const RunLook look = runLook(status);
        m_outcome->setSymbol(look.symbol, look.tint);
        // As in the history, only a failure's words are red.
        m_phase->setInk(status == RunRecord::Status::failed ? Ink(Palette::danger) : Ink(Palette::text));
        m_phase->setText(outcomeWord(status));
    } else {
        m_phase->setInk(Palette::text);
        m_phase->setText(progress.phase);
    }
    m_percent->setVisible(!finished && progress.fraction.has_value());
    if (progress.fraction)
        m_percent->setText(QString::number(qRound(*progress.fraction * 100)) + '%');
    // An ended run is no longer working, so its bar stops moving even if it never learnt how far it got.
    m_bar->setFraction(finished ? std::optional(progress.fraction.value_or(0)) : progress.fraction);
    m_threadsBox->setVisible(progress.threads.has_value());
    m_threads->setText(progress.threads ? counted(*progress.threads, "thread") : QString());
    m_throughputBox->setVisible(progress.throughput.has_value());
    m_throughput->setText(progress.throughput.value_or(QString()));
    // The record's message says more about an ended run than the last progress report.
    const auto message = finished && m_operation->record() ? m_operation->record()->message : std::nullopt;
    m_detail->setText(message.value_or(progress.detail.value_or(QString())));
    m_detail->setVisible(!m_detail->text().isEmpty());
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
