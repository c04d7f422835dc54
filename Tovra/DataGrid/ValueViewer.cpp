#include "Tovra/DataGrid/ValueViewer.h"

#include "Tovra/DataGrid/ExactTextArea.h"
#include "Tovra/DataGrid/JSONTree.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Catalog/TableInfo.h"
#include "TovraCore/Data/BinarySniffer.h"
#include "TovraCore/Export/Exporter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStackedWidget>

namespace tovra {

namespace {

// Qt lays out a whole line at once, so beyond these lengths the window would stop answering.
constexpr qsizetype longestInField = 100'000, longestEdited = 1'000'000, longestExcerpt = 50'000;
/// A line longer than this is laid out anew for each key typed into it, slower than the keys come.
constexpr qsizetype longestEditedLine = 100'000;
/// Beyond this many bytes a value is looked at, converted and made into a document on a worker.
constexpr qsizetype largestAtOnce = 250'000;
/// Beyond this many characters the text being edited is counted and checked on a worker.
constexpr qsizetype longestJudgedAtOnce = 100'000;

qsizetype longestLine(QStringView text)
{
    qsizetype longest = 0;
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype stop = end < 0 ? text.size() : end;
        longest = std::max(longest, stop - start);
        start = stop + 1;
    }
    return longest;
}

/// The start of UTF-8 text, at most `count` bytes, ending on a whole character.
QByteArrayView wholeCharactersIn(QByteArrayView bytes, qsizetype count)
{
    qsizetype end = std::min(count, bytes.size());
    while (end > 0 && end < bytes.size() && (bytes[end] & 0xC0) == 0x80)
        --end;
    return bytes.first(end);
}

enum Mode { treeMode, textMode };

bool isJSON(const QString &type, const QString &text)
{
    if (type.compare("json", Qt::CaseInsensitive) == 0)
        return true;
    const std::optional<JSONNode> root = JSONNode::parse(text);
    return root && root->isContainer();
}

} // namespace

bool fitsInField(const ResultState &state, qsizetype row, qsizetype column)
{
    const CellView bytes = state.bytes(row, column);
    return !bytes || (bytes->size() <= longestInField && displaysExactly(*bytes, state.type(row, column)));
}

QString binaryDescription(CellView bytes, ValueType type)
{
    if (!bytes || displaysExactly(*bytes, type))
        return {};
    return BinarySniffer::describeBytes(*bytes) + " · " + byteCount(bytes->size());
}

/// What the viewer shows of a value: all of it, or for a long one only its start, converted alone.
/// Pure, and safe on any thread.
struct ValueViewer::Shown
{
    bool isText = true;
    bool isCut = false;
    bool isJSON = false;
    QString original;                 ///< the whole text, unless it is cut
    QString opened;                   ///< what the editor starts with
    ExactTextArea::Document document; ///< of `opened`
};

ValueViewer::Shown ValueViewer::prepare(const Cell &cell, const QString &columnType)
{
    Shown result;
    if (!cell.bytes) {
        result.document = ExactTextArea::made({});
        return result;
    }
    const QByteArrayView bytes = *cell.bytes;
    result.isText = displaysExactly(bytes, cell.type);
    // What isn't text is shown as its bytes in hexadecimal, but for text with a NUL, shown as it is.
    const bool isHex =
        !result.isText
        && (cell.type == ValueType::binary || cell.type == ValueType::bit || cell.type == ValueType::geometry);
    const auto shown = [&](QByteArrayView text) {
        return result.isText ? displayText(text, cell.type) : wholeText(text, cell.type);
    };
    // Each byte gives at most one unit of text, and at least a third of one.
    if (!isHex && bytes.size() <= 3 * longestEdited) {
        result.original = shown(bytes);
        result.isCut = result.original.size() > longestEdited;
    } else if (!isHex) {
        result.isCut = true;
        result.original = shown(wholeCharactersIn(bytes, 3 * longestExcerpt));
    } else if (2 * bytes.size() + 2 > longestExcerpt) {
        // Only the start is turned into text; Copy converts all of it.
        result.isCut = true;
        result.original = "0x" + QString::fromLatin1(bytes.first(longestExcerpt / 2).toByteArray().toHex().toUpper());
    } else {
        result.original = wholeText(bytes, cell.type);
    }
    result.isJSON = !result.isCut && isJSON(columnType, result.original);
    result.opened = result.isJSON ? JSONNode::pretty(result.original).value_or(result.original) : result.original;
    if (!result.isCut && longestLine(result.opened) > longestEditedLine) {
        result.isCut = true;
        result.isJSON = false;
        result.original = result.original.left(longestExcerpt + 1);
        result.opened = result.original;
    }
    if (result.isCut)
        result.opened = firstUnits(result.opened, longestExcerpt) + "…";
    result.document = ExactTextArea::made(result.opened);
    return result;
}

void ValueViewer::open(QWidget *owner, ResultState &state, qsizetype row, qsizetype column)
{
    state.finishEditing();
    // The viewer reads the bytes where they are, in rows that it keeps.
    const auto rows = std::make_shared<const ResultState::Snapshot>(state.snapshot());
    const CellView bytes = rows->bytes(row, column);
    const ColumnInfo *info = state.columnInfo(column);
    const Value value{
        .name = state.rows().result.columns[column].name,
        .type = info ? info->type : QString(),
        .original = {bytes ? std::optional(QByteArray::fromRawData(bytes->data(), bytes->size())) : std::nullopt,
                     rows->type(row, column)},
        .editable = state.canEdit(row, column),
        .source = rows,
    };
    const auto stage = [=, state = QPointer(&state), generation = state.generation()](const auto &text) {
        if (state && state->generation() == generation && state->canEdit(row, column))
            state->edit(row, column, text);
        else
            emit AppEvents::shared().toast("The value wasn't changed: the rows were loaded again meanwhile.");
    };
    (new ValueViewer(owner, value, stage))->open();
}

ValueViewer::ValueViewer(QWidget *owner, Value value, Commit commit)
    : Sheet(owner), m_value(std::move(value)), m_commit(std::move(commit)), m_editor(new ExactTextArea),
      m_tree(new JSONTree), m_invalid(new StateView), m_pages(new QStackedWidget),
      m_mode(new SegmentedControl({"Tree", "Text"})),
      m_length(new Label({}, TextStyle::subheadline, Palette::tertiary)), m_error(new Banner),
      m_format(new Button("Format")), m_minify(new Button("Minify")), m_save(new Button("Save", Button::Role::primary)),
      m_limit(note(""))
{
    m_editor->setReadOnly(true);
    Theme::follow(m_editor, [this] { m_editor->setFont(EditorFont::current()); });

    m_pages->addWidget(Column{m_tree}.margins(2, 6).on(Surface::Level::well));
    m_pages->addWidget(named(m_editor, "valueText", "Value"));
    m_pages->addWidget(m_invalid);
    Column{header(), grow(m_pages), m_limit, m_error, footer()}.spacing(12).attachTo(this);
    setPreferredSize(720, 560);
    named(this, "valueViewer", m_value.name);
    // Copying a long text out of the document takes longer than a key may, so that waits for a pause in typing.
    m_pause.setSingleShot(true);
    m_pause.setInterval(300);
    connect(&m_pause, &QTimer::timeout, this, &ValueViewer::refresh);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        m_isEdited = true;
        m_judging = {};
        if (m_editor->document()->characterCount() > longestJudgedAtOnce)
            m_pause.start();
        else
            refresh();
    });
    addShortcut(this, "⌘↩", [this] {
        if (m_save->isEnabled() || m_judging.isRunning() || m_pause.isActive())
            save();
    });
    m_mode->onPick([this](int) { showMode(); });

    const Cell &cell = m_value.original;
    if (!cell.bytes || cell.bytes->size() <= largestAtOnce) {
        present(prepare(cell, m_value.type));
        return;
    }
    m_editor->setPlaceholderText("Reading the value…");
    m_pages->setCurrentWidget(m_editor);
    for (QWidget *control : std::initializer_list<QWidget *>{m_mode, m_format, m_minify, m_save, m_limit})
        control->hide();
    m_length->setText(byteCount(cell.bytes->size()));
    m_preparing = runInBackground(
        this, [cell, source = m_value.source, type = m_value.type] { return prepare(cell, type); },
        [this](Outcome<Shown> prepared) {
            m_editor->setPlaceholderText({});
            if (prepared)
                present(std::move(*prepared));
            else
                m_error->setText(prepared.error());
        });
}

void ValueViewer::present(Shown shown)
{
    const Cell &cell = m_value.original;
    m_isText = shown.isText;
    m_isCut = shown.isCut;
    m_isJSON = shown.isJSON;
    m_original = shown.original;
    m_opened = shown.opened;
    // Before the text, which is then laid out only once.
    if (!m_isText || m_isCut)
        m_editor->setWordWrapMode(QTextOption::WrapAnywhere);
    const bool isExact = m_editor->show(std::move(shown.document));
    m_pause.stop();
    m_isEdited = !isExact;
    const bool isEditableText = isExact && m_isText && !m_isCut;
    m_editor->setReadOnly(!m_value.editable || !isEditableText);
    m_editor->setPlaceholderText(cell.bytes ? "" : "NULL");

    const char *limit = m_isCut ? "Only the start of this value is shown. Copy takes all of it."
                        : m_value.editable && !isEditableText ? "This value can't be edited as text."
                                                              : nullptr;
    m_limit->setText(limit ? limit : "");
    m_limit->setVisible(limit);
    for (QWidget *control : std::initializer_list<QWidget *>{m_mode, m_format, m_minify})
        control->setVisible(m_isJSON);
    m_save->setVisible(!m_editor->isReadOnly());
    m_mode->setCurrentIndex(m_isJSON ? treeMode : textMode);
    refresh();
    showMode();
}

QWidget *ValueViewer::header()
{
    return Row{
        (new Label(m_value.name, TextStyle::title3))->weight(QFont::DemiBold)->eliding(),
        (new Label(m_value.type, TextStyle::subheadline, Palette::secondary))->monospaced()->eliding(),
        stretch,
        named(m_length, "length"),
        named(m_mode, "mode", "View"),
    }
        .spacing(10)
        .widget();
}

QWidget *ValueViewer::footer()
{
    return Row{
        m_format->onClick([this] { rewrite(JSONNode::pretty); }),
        m_minify->onClick([this] { rewrite(JSONNode::minified); }),
        (new Button("Copy"))->onClick([this] { copy(); }),
        stretch,
        cancelButton(this, m_value.editable ? "Cancel" : "Close"),
        m_value.editable ? (new Button("Set NULL"))->onClick([this] { finish(std::nullopt); }) : nullptr,
        m_save->onClick([this] { save(); }),
    }
        .widget();
}

void ValueViewer::copy()
{
    if (!m_isCut)
        return QGuiApplication::clipboard()->setText(text());
    // The viewer converted only the start.
    const Cell &cell = m_value.original;
    m_copying = runInBackground(
        this, [cell, source = m_value.source] { return wholeText(*cell.bytes, cell.type); },
        [](Outcome<QString> whole) {
            if (whole)
                QGuiApplication::clipboard()->setText(*whole);
        });
}

QString ValueViewer::text() const
{
    return m_editor->isReadOnly() && !m_wasRewritten ? m_opened : m_editor->exactText();
}

void ValueViewer::rewrite(std::optional<QString> (*formatter)(const QString &))
{
    if (const std::optional<QString> rewritten = formatter(text())) {
        m_wasRewritten = true;
        m_editor->setExactText(*rewritten);
        m_mode->setCurrentIndex(textMode);
        showMode();
    }
}

void ValueViewer::showMode()
{
    if (m_mode->currentIndex() == textMode) {
        m_pages->setCurrentWidget(m_editor);
        m_editor->setFocus();
    } else if (std::optional<JSONNode> root = JSONNode::parse(text())) {
        m_tree->setRoot(std::move(*root));
        m_pages->setCurrentWidget(m_tree->parentWidget());
        m_tree->setFocus();
    } else {
        m_invalid->showError("Not valid JSON", m_error->text());
        m_pages->setCurrentWidget(m_invalid);
    }
}

void ValueViewer::refresh()
{
    const Cell &cell = m_value.original;
    if (!m_isText || m_isCut) {
        // Neither can be edited, and the bytes are not read again.
        const QString size = byteCount(cell.bytes->size());
        m_length->setText(m_isText ? size : BinarySniffer::describeBytes(*cell.bytes) + " · " + size);
        return;
    }
    // The document's text is copied here, and a long one is turned back into the value's and judged on a worker.
    const bool isOpened = !m_isEdited || (m_editor->isReadOnly() && !m_wasRewritten);
    const QString raw = isOpened ? m_opened : m_editor->document()->toRawText();
    auto judge = [raw, restore = isOpened ? std::optional<ExactTextArea::Restoring>() : m_editor->restoring(),
                  isJSON = m_isJSON, original = m_original, opened = m_opened, rewritten = m_wasRewritten] {
        const QString now = restore ? (*restore)(raw) : raw;
        // JSON opens formatted, which is no change of the user's.
        return Judgement{.characters = characterCount(now),
                         .error = isJSON && !now.isEmpty() ? JSONNode::validationError(now) : std::nullopt,
                         .isChange = now != original && (rewritten || now != opened)};
    };
    if (raw.size() <= longestJudgedAtOnce)
        return showJudgement(judge());
    // Each key replaces the judgement of the text before it.
    m_judging = runInBackground(this, std::move(judge), [this](Outcome<Judgement> judged) {
        if (judged)
            showJudgement(*judged);
    });
}

void ValueViewer::showJudgement(const Judgement &judged)
{
    m_error->setText(judged.error.value_or(QString()));
    m_format->setEnabled(!judged.error);
    m_minify->setEnabled(!judged.error);
    m_save->setEnabled(!m_editor->isReadOnly() && !judged.error && judged.isChange);
    m_length->setText(counted(judged.characters, "character"));
}

void ValueViewer::save()
{
    // A judgement still to come may be of an earlier text.
    if (m_judging.isRunning() || m_pause.isActive()) {
        m_judging = {};
        m_pause.stop();
        const QString now = text();
        const bool isValid = !m_isJSON || now.isEmpty() || !JSONNode::validationError(now);
        if (!isValid || now == m_original || (!m_wasRewritten && now == m_opened))
            return refresh();
    }
    if (m_save->isVisible())
        finish(text());
}

void ValueViewer::finish(const std::optional<QString> &text)
{
    if (isVisible() && m_commit)
        m_commit(text);
    accept();
}

} // namespace tovra
