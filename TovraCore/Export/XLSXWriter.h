#pragma once

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Server/QueryResult.h"

namespace tovra {

/// Builds a workbook of one sheet in memory, row by row.
class XLSXWriter
{
public:
    /// The header counts as a row.
    static constexpr qint64 maxRows = 1'048'576;
    static constexpr qsizetype maxCellLength = 32'767;

    XLSXWriter(const QString &sheetName, QStringList columns, bool includeHeader);

    /// Takes UTF-8 texts. Throws once the workbook outgrows its format.
    void addRow(RowView row);
    /// Writes the file. Call it once.
    void finish(const Files::Sink &sink);

    qint64 rowsLeftOut() const { return m_rowsLeftOut; }
    qint64 cellsCut() const { return m_cellsCut; }
    /// Values that lost characters XML can't hold, such as NUL and the other controls.
    qint64 cellsStripped() const { return m_cellsStripped; }

    /// Whether a spreadsheet keeps the value as it is when it becomes a number: 12.5, but not 007.
    static bool isSafeNumber(QByteArrayView value);
    /// 0 is "A", 26 is "AA".
    static QByteArray columnLetter(qsizetype index);
    static QString sanitizeSheetName(const QString &name);

private:
    void appendCell(QByteArrayView value, const QByteArray &reference);
    void measure(RowView row);
    bool hasFilter() const { return m_includeHeader && !m_columns.isEmpty(); }
    QByteArray sheetStart() const;
    QByteArray sheetEnd() const;
    QByteArray workbook() const;

    QString m_sheetName;
    QStringList m_columns;
    bool m_includeHeader;
    std::vector<qsizetype> m_widths;
    QByteArrayList m_fullChunks;
    QByteArray m_chunk;
    qint64 m_fullSize = 0;
    qint64 m_lastRow;
    qint64 m_rowsLeftOut = 0;
    qint64 m_cellsCut = 0;
    qint64 m_cellsStripped = 0;
};

} // namespace tovra
