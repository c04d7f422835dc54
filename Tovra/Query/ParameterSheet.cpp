#include "Tovra/Query/ParameterSheet.h"

#include "Tovra/Editor/SQLView.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Redaction.h"

namespace tovra {

namespace {

using Mode = SQLParameters::Value::Mode;

constexpr qsizetype previewLength = 20'000;
constexpr int rowsWithoutScrolling = 5;

SettingKey<QString> textKey(const QString &name)
{
    return {"param." + name + ".text"};
}

SettingKey<Mode> modeKey(const QString &name)
{
    return {"param." + name + ".mode", Mode::automatic};
}

/// Whether the parameter stands where a password does, which is no value to keep in the settings.
bool isSecret(const QString &name, const QStringList &statements)
{
    const QString marker = uuidText(QUuid::createUuid());
    return std::ranges::any_of(statements, [&](const QString &statement) {
        const QString sql = SQLParameters::substitute(statement, {{name, {marker, Mode::text}}});
        return SQL::redactingSecrets(sql).count(marker) < sql.count(marker);
    });
}

} // namespace

SQLParameters::Value ParameterSheet::Entry::value() const
{
    return {text->text(), allCases<Mode>().at(mode->currentIndex())};
}

ParameterSheet::ParameterSheet(QWidget *owner, QueryRunner::ParameterQuestion question, const UIText &action)
    : Sheet(owner, 560), m_question(std::move(question)), m_preview(named(new SQLView, "preview", "Preview"))
{
    Form form;
    for (const QString &name : std::as_const(m_question.names))
        form.add(addEntry(name));
    QWidget *fields = form.widget();
    if (std::ssize(m_entries) > rowsWithoutScrolling) {
        fields = new ScrollArea(fields);
        fields->setFixedHeight(rowsWithoutScrolling * (Metrics::controlHeight() + 10));
    }
    Column{
        sheetHeader("curlybraces", "Query parameters",
                    "Auto writes numbers and NULL as they are, and quotes the rest."),
        fields,
        m_preview,
        Row{stretch, cancelButton(this),
            named(new Button(action, Button::Role::primary), "confirm")->onClick([this] { accept(); })},
    }
        .spacing(16)
        .attachTo(named(this, "parameters", "Query parameters"));
    askBeforeDroppingInput("Discard the values you typed?");
    connect(this, &QDialog::accepted, this, &ParameterSheet::remember);
    showPreview();
    m_preview->fitLines(6);
    m_entries.front().text->setFocus();
    m_entries.front().text->selectAll();
}

Form::Entry ParameterSheet::addEntry(const QString &name)
{
    const Entry &entry = m_entries.emplace_back(
        name, named((new TextField("Value"))->monospaced(), "param." + name, ':' + name),
        named(new Picker({"Auto", "Text", "Raw SQL", "NULL"}), "mode." + name, "How :" + name + " is written"));
    entry.text->setText(Settings::shared().get(textKey(name)));
    entry.mode->setCurrentIndex(int(Settings::shared().get(modeKey(name))));
    entry.text->onEdit([this](const QString &) { showPreview(); });
    entry.mode->onPick([this](int) { showPreview(); });
    return {':' + shortened(name, 24), Row{grow(entry.text), withWidth(entry.mode, 104)}};
}

Script::Values ParameterSheet::values() const
{
    Script::Values values;
    for (const Entry &entry : m_entries)
        values.insert(entry.name, entry.value());
    return values;
}

void ParameterSheet::showPreview()
{
    for (const Entry &entry : m_entries)
        entry.text->setEnabled(entry.value().mode != Mode::null);
    const Script::Values given = values();
    QString preview;
    for (const QString &statement : std::as_const(m_question.statements)) {
        if (preview.size() > previewLength)
            break;
        preview += (preview.isEmpty() ? "" : ";\n")
                   + SQLParameters::substitute(shortened(statement, previewLength), given, m_question.backslashEscapes);
    }
    m_preview->setText(preview);
}

void ParameterSheet::remember() const
{
    for (const Entry &entry : m_entries) {
        if (isSecret(entry.name, m_question.statements))
            continue;
        Settings::shared().set(textKey(entry.name), entry.value().text);
        Settings::shared().set(modeKey(entry.name), entry.value().mode);
    }
}

} // namespace tovra
