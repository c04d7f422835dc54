#include "TovraCore/Export/XLSXWriter.h"

#include "TovraCore/Export/ZipWriter.h"

#include <QRegularExpression>

namespace tovra {

namespace {

#define DECLARATION R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
#define SPREADSHEET "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define PACKAGE "http://schemas.openxmlformats.org/package/2006/"
#define RELATIONSHIPS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define CONTENT_TYPE "application/vnd.openxmlformats-officedocument.spreadsheetml."

// clang-format off
constexpr char contentTypes[] = DECLARATION "\n"
    R"(<Types xmlns=")" PACKAGE R"(content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType=")" CONTENT_TYPE R"(sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" CONTENT_TYPE R"(worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType=")" CONTENT_TYPE R"(styles+xml"/>)"
    "</Types>";

constexpr char packageRelationships[] = DECLARATION "\n"
    R"(<Relationships xmlns=")" PACKAGE R"(relationships">)"
    R"(<Relationship Id="rId1" Type=")" RELATIONSHIPS R"(/officeDocument" Target="xl/workbook.xml"/>)"
    "</Relationships>";

constexpr char workbookRelationships[] = DECLARATION "\n"
    R"(<Relationships xmlns=")" PACKAGE R"(relationships">)"
    R"(<Relationship Id="rId1" Type=")" RELATIONSHIPS R"(/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type=")" RELATIONSHIPS R"(/styles" Target="styles.xml"/>)"
    "</Relationships>";

/// Style 0 is for data and style 1 for the header.
constexpr char styles[] = DECLARATION "\n"
    R"(<styleSheet xmlns=")" SPREADSHEET R"(">)"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>)"
    R"(<font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="3"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FFE8F5F2"/><bgColor indexed="64"/></patternFill></fill>)"
    R"(</fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    "</styleSheet>";

constexpr char workbookStart[] = DECLARATION "\n"
    R"(<workbook xmlns=")" SPREADSHEET R"(" xmlns:r=")" RELATIONSHIPS R"(">)";

constexpr char worksheetStart[] = DECLARATION R"(<worksheet xmlns=")" SPREADSHEET R"(">)";

constexpr char frozenHeader[] =
    R"(<sheetViews><sheetView workbookViewId="0">)"
    R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"
    "</sheetView></sheetViews>";
// clang-format on

constexpr qint64 measuredRows = 200;
constexpr qsizetype narrowest = 8, widest = 60;
constexpr qsizetype chunkSize = 1 << 20;

/// Drops what XML can't hold, and counts it in `dropped`. A bare carriage return would be read back as a line feed.
QByteArray escaped(QStringView text, qint64 *dropped = nullptr)
{
    QString xml;
    xml.reserve(text.size());
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code == '"')
            xml += u"&quot;";
        else if (code == '&')
            xml += u"&amp;";
        else if (code == '<')
            xml += u"&lt;";
        else if (code == '>')
            xml += u"&gt;";
        else if (code == '\r')
            xml += u"&#13;";
        else if (code == '\t' || code == '\n' || (code >= 0x20 && code < 0xFFFE))
            xml += character;
        else if (dropped)
            ++*dropped;
    }
    return xml.toUtf8();
}

/// Spreadsheets count their limits in UTF-16 code units.
QString cut(const QString &text, qsizetype length)
{
    return text.left(text.size() > length && text[length].isLowSurrogate() ? length - 1 : length);
}

} // namespace

XLSXWriter::XLSXWriter(const QString &sheetName, QStringList columns, bool includeHeader)
    : m_sheetName(sanitizeSheetName(sheetName)), m_columns(std::move(columns)), m_includeHeader(includeHeader),
      m_lastRow(includeHeader ? 1 : 0)
{
    for (const QString &name : m_columns) {
        m_widths.push_back(name.size() + 2);
        qint64 dropped = 0;
        escaped(name, &dropped);
        m_cellsStripped += includeHeader && dropped > 0;
    }
}

void XLSXWriter::addRow(RowView row)
{
    if (m_lastRow == maxRows) {
        ++m_rowsLeftOut;
        return;
    }
    if (m_lastRow - m_includeHeader < measuredRows)
        measure(row);
    const QByteArray number = QByteArray::number(++m_lastRow);
    m_chunk.append("<row r=\"").append(number).append("\">");
    for (qsizetype column = 0; column < std::ssize(row); ++column) {
        if (row[column])
            appendCell(*row[column], columnLetter(column) + number);
    }
    m_chunk += "</row>";
    if (m_chunk.size() >= chunkSize) {
        ZipWriter::requireSize(m_fullSize += m_chunk.size());
        m_chunk.squeeze();
        m_fullChunks << std::exchange(m_chunk, {});
    }
}

void XLSXWriter::appendCell(QByteArrayView value, const QByteArray &reference)
{
    m_chunk.append("<c r=\"").append(reference);
    if (isSafeNumber(value)) {
        m_chunk.append("\"><v>").append(value).append("</v></c>");
        return;
    }
    const QString text = QString::fromUtf8(value);
    m_cellsCut += text.size() > maxCellLength;
    qint64 dropped = 0;
    m_chunk.append(R"(" t="inlineStr"><is><t xml:space="preserve">)")
        .append(escaped(cut(text, maxCellLength), &dropped))
        .append("</t></is></c>");
    m_cellsStripped += dropped > 0;
}

void XLSXWriter::measure(RowView row)
{
    for (size_t column = 0; column < std::min(row.size(), m_widths.size()); ++column)
        m_widths[column] = std::max(m_widths[column], row[column] ? QString::fromUtf8(*row[column]).size() + 2 : 0);
}

void XLSXWriter::finish(const Files::Sink &sink)
{
    ZipWriter zip(sink);
    zip.add("[Content_Types].xml", {contentTypes});
    zip.add("_rels/.rels", {packageRelationships});
    zip.add("xl/workbook.xml", {workbook()});
    zip.add("xl/_rels/workbook.xml.rels", {workbookRelationships});
    zip.add("xl/styles.xml", {styles});
    zip.add("xl/worksheets/sheet1.xml", QByteArrayList{sheetStart()} << m_fullChunks << m_chunk << sheetEnd());
    zip.finish();
}

QByteArray XLSXWriter::sheetStart() const
{
    QByteArray widths, header;
    for (qsizetype column = 0; column < m_columns.size(); ++column) {
        widths += QString(R"(<col min="%1" max="%1" width="%2" customWidth="1"/>)")
                      .arg(column + 1)
                      .arg(std::clamp(m_widths[column], narrowest, widest))
                      .toUtf8();
        header += "<c r=\"" + columnLetter(column) + R"(1" t="inlineStr" s="1"><is><t>)" + escaped(m_columns[column])
                  + "</t></is></c>";
    }
    QByteArray xml = worksheetStart;
    if (m_includeHeader)
        xml += frozenHeader;
    if (!m_columns.isEmpty())
        xml += "<cols>" + widths + "</cols>";
    xml += "<sheetData>";
    if (m_includeHeader)
        xml += "<row r=\"1\">" + header + "</row>";
    return xml;
}

QByteArray XLSXWriter::sheetEnd() const
{
    QByteArray xml = "</sheetData>";
    if (hasFilter())
        xml += "<autoFilter ref=\"A1:" + columnLetter(m_columns.size() - 1) + QByteArray::number(m_lastRow) + "\"/>";
    return xml + "</worksheet>";
}

QByteArray XLSXWriter::workbook() const
{
    QByteArray name = escaped(m_sheetName);
    QByteArray xml = workbookStart + ("<sheets><sheet name=\"" + name + R"(" sheetId="1" r:id="rId1"/></sheets>)");
    if (hasFilter()) {
        xml += R"(<definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">')"
               + name.replace('\'', "''") + "'!$A$1:$" + columnLetter(m_columns.size() - 1) + '$'
               + QByteArray::number(m_lastRow) + "</definedName></definedNames>";
    }
    return xml + "</workbook>";
}

bool XLSXWriter::isSafeNumber(QByteArrayView value)
{
    if (value.size() > 17)
        return false;
    const auto isDigits = [](QByteArrayView text, qsizetype most) {
        return !text.isEmpty() && text.size() <= most
               && std::ranges::all_of(text, [](char byte) { return byte >= '0' && byte <= '9'; });
    };
    const QByteArrayView digits = value.startsWith('-') ? value.sliced(1) : value;
    const qsizetype point = digits.indexOf('.');
    const QByteArrayView whole = point < 0 ? digits : digits.first(point);
    return isDigits(whole, 15) && (whole.size() == 1 || whole[0] != '0')
           && (point < 0 || isDigits(digits.sliced(point + 1), 10));
}

QByteArray XLSXWriter::columnLetter(qsizetype index)
{
    QByteArray letters;
    for (qsizetype number = index + 1; number > 0; number = (number - 1) / 26)
        letters.prepend(char('A' + (number - 1) % 26));
    return letters;
}

QString XLSXWriter::sanitizeSheetName(const QString &name)
{
    static const QRegularExpression forbidden(R"([\[\]:*?/\\\x01-\x1F])"), edges(R"(\A[' ]+|[' ]+\z)");
    const QString clean = cut(QString(name).replace(forbidden, "_"), 31).remove(edges);
    return clean.isEmpty() ? "Sheet1" : clean;
}

} // namespace tovra
