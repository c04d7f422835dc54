#pragma once

#include "Tovra/Model/ExportRequest.h"
#include "TovraCore/Export/Exporter.h"

namespace tovra {

/// One export, from its preview to its file. A table is never held in memory: only its first rows are loaded, and
/// the rest streams when it is written. Destroying the state stops whatever it started. Main thread only.
class ExportState : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype previewRows = 25;

    /// Starts loading at once. `rowLimit` is the most rows read from a table.
    explicit ExportState(ExportRequest request, qint64 rowLimit = Exporter::maxRows);

    const ExportRequest &request() const { return m_request; }

    /// The format and the header row are remembered for the next export.
    ExportFormat format() const;
    void setFormat(ExportFormat format);
    bool includesHeader() const;
    void setIncludesHeader(bool includes);
    qsizetype insertBatch() const { return m_insertBatch; }
    void setInsertBatch(qsizetype rows);

    bool isLoading() const { return m_load.isRunning(); }
    bool isWriting() const { return m_write.isRunning(); }
    bool canWrite() const { return m_rows && !isWriting(); }
    /// Of the load or the last write; empty for none.
    const QString &error() const { return m_error; }
    /// What the output will lack or, once it is written, does lack; empty when nothing.
    QString warning() const;
    /// Whether the format names a table and the rows come from none.
    bool lacksTable() const;

    /// "1,234", or what is known instead.
    QString rowCountText() const;
    QString previewText() const;
    QString suggestedFileName() const;

    qint64 rowsWritten() const { return m_rowsWritten; }
    /// Nothing while the rows are not counted.
    std::optional<double> fractionWritten() const;

    /// These two announce their success with a toast.
    void save(const QString &path) { write(path); }
    void copy() { write(std::nullopt); }

signals:
    void changed();
    void progressed();
    /// The text for the clipboard. `finished` follows.
    void copied(const QString &text);
    void finished(bool isComplete);

private:
    struct Output;

    void loadFirstRows();
    void count();
    Exporter exporter() const;
    void write(const std::optional<QString> &path);
    void finish(const std::optional<QString> &path, ExportFormat format, const Outcome<Output> &output);
    void optionsChanged();

    const ExportRequest m_request;
    const qint64 m_rowLimit;
    std::optional<TableRows> m_rows;
    std::optional<qint64> m_total;
    qsizetype m_insertBatch = 100;
    qint64 m_rowsWritten = 0;
    std::optional<ExportSummary> m_written;
    QString m_error;
    Task m_load;
    Task m_count;
    Task m_write;
};

} // namespace tovra
