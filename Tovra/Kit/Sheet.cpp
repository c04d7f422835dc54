#include "Tovra/Kit/Sheet.h"

#include "Tovra/Kit/Fields.h"
#include "Tovra/Kit/FocusKeeper.h"
#include "Tovra/Kit/Label.h"
#include "Tovra/Kit/Layout.h"
#include "TovraCore/Base/Text.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace tovra {

namespace {

QWidget *codeView(const QString &code)
{
    constexpr qsizetype longest = 100'000;
    auto *view = (new TextArea)->monospaced()->readOnly();
    view->showText(code.size() > longest ? firstUnits(code, longest) + "…" : code);
    view->setFocusPolicy(Qt::ClickFocus);
    const int lines = int(code.count('\n') + 1 + code.size() / 60);
    view->setFixedHeight(std::min(lines, 10) * view->fontMetrics().lineSpacing() + 16);
    return view;
}

} // namespace

Sheet::Sheet(QWidget *owner, int width) : FloatingWindow(owner, Kind::sheet, width)
{
    setWindowModality(Qt::WindowModal);
    setContentsMargins(20, 20, 20, 20);
    connect(this, &QDialog::finished, owner, [owner] { FocusKeeper::returnFocusTo(owner); });
}

void Sheet::setBusy(bool busy)
{
    if (std::exchange(m_busy, busy) != busy)
        emit busyChanged(busy);
}

void Sheet::showEvent(QShowEvent *event)
{
    FloatingWindow::showEvent(event);
    // A sheet is answered from the keyboard as often as not: its focused button shows before the first Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void Sheet::askBeforeDroppingInput(const UIText &question)
{
    m_dropQuestion = question;
    for (QLineEdit *field : findChildren<QLineEdit *>())
        connect(field, &QLineEdit::textEdited, this, [this] { m_typedInto = true; });
    for (QPlainTextEdit *area : findChildren<QPlainTextEdit *>()) {
        connect(area->document(), &QTextDocument::modificationChanged, this,
                [this](bool changed) { m_typedInto = m_typedInto || changed; });
    }
}

void Sheet::drop()
{
    m_typedInto = false;
    if (m_asking)
        m_asking->FloatingWindow::reject();
    FloatingWindow::reject();
}

void Sheet::reject()
{
    if (m_busy || m_asking)
        return;
    if (!m_typedInto || m_dropQuestion.isEmpty())
        return FloatingWindow::reject();
    m_asking = confirm(
        this, {.title = m_dropQuestion, .message = "What you typed is lost.", .action = "Discard", .destructive = true},
        [this] {
            m_typedInto = false;
            m_asking = nullptr;
            reject();
        });
}

QPoint Sheet::position(const QSize &size, const QRect &bounds) const
{
    const QSize spare = bounds.size() - size;
    const int top = m_atTop ? std::min(bounds.height() / 8, spare.height()) : spare.height() * 2 / 5;
    return bounds.topLeft() + QPoint(spare.width() / 2, top);
}

void Sheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return FloatingWindow::keyPressEvent(event);
    if (!m_returnPressesPrimary)
        return;
    for (Button *button : findChildren<Button *>()) {
        const bool isOurs = button->window() == this && button->isVisible();
        if (isOurs && button->role() == Button::Role::primary && !event->isAutoRepeat())
            return button->click();
    }
}

QWidget *sheetHeader(const QString &symbol, const UIText &title, const UIText &subtitle, Ink ink)
{
    Label *heading = (new Label(title, TextStyle::title3))->weight(QFont::DemiBold)->wrapping();
    Label *explanation = subtitle.isEmpty() ? nullptr : new Label(subtitle, TextStyle::callout, Palette::secondary);
    QWidget *header =
        Row{
            aligned(symbol.isEmpty() ? nullptr : (new SymbolView(symbol, std::move(ink), 18))->tiled(), Qt::AlignTop),
            grow(Column{heading, explanation ? explanation->wrapping() : nullptr}.spacing(3)),
        }
            .spacing(12)
            .widget();
    // Not capped at the height it would like: that is for its text on lines of 80 characters, and a sheet is
    // narrower, so a cap would cut off the first and last lines of a long explanation.
    return header;
}

Button *cancelButton(Sheet *sheet, const UIText &title)
{
    auto *button = named(new Button(title), "cancel")->onClick([sheet] { sheet->reject(); });
    QObject::connect(sheet, &Sheet::busyChanged, button, &QWidget::setDisabled);
    return button;
}

Sheet *confirm(QWidget *owner, const Confirmation &question, std::function<void()> onConfirm,
               std::function<void()> onCancel)
{
    auto *sheet = named(new Sheet(owner, question.code.isEmpty() ? 440 : 520), "confirmation", question.title);
    Button *cancel = cancelButton(sheet);
    Button *action =
        new Button(question.action, question.destructive ? Button::Role::destructive : Button::Role::primary);
    named(action, "confirm")->onClick([sheet] { sheet->accept(); });
    constexpr int alternativeCode = QDialog::Accepted + 1;
    Button *alternative = nullptr;
    if (question.onAlternative)
        alternative = (new Button(question.alternative))->onClick([sheet] { sheet->done(alternativeCode); });
    Column{
        sheetHeader(question.destructive ? "exclamationmark.triangle" : "info.circle", question.title, question.message,
                    question.destructive ? Palette::danger : Palette::accent),
        question.code.isEmpty() ? nullptr : codeView(question.code),
        Row{alternative, stretch, cancel, action},
    }
        .spacing(16)
        .attachTo(sheet);
    const bool cancelFirst = question.destructive || question.writes;
    (cancelFirst ? cancel : action)->setFocus();
    if (cancelFirst)
        sheet->keepReturnToFocus();

    QObject::connect(sheet, &QDialog::accepted, owner, std::move(onConfirm));
    if (onCancel)
        QObject::connect(sheet, &QDialog::rejected, owner, std::move(onCancel));
    QObject::connect(sheet, &QDialog::finished, owner, [run = question.onAlternative](int code) {
        if (code == alternativeCode)
            run();
    });
    sheet->open();
    return sheet;
}

Sheet *askForName(QWidget *owner, const NameRequest &request, std::function<void(const QString &)> onName)
{
    auto *sheet = named(new Sheet(owner, 400), "nameSheet", request.title);
    auto *field = named(new TextField(request.placeholder), "name", "Name");
    auto *action = named(new Button(request.action, Button::Role::primary), "confirm");
    Column{sheetHeader(request.symbol, request.title, request.message), field,
           Row{stretch, cancelButton(sheet), action}}
        .spacing(16)
        .attachTo(sheet);
    sheet->askBeforeDroppingInput("Discard the name you typed?");

    const auto name = [field] { return field->text().trimmed(); };
    field->setText(request.name);
    field->selectAll();
    field->setFocus();
    action->onClick([sheet] { sheet->accept(); })->setDisabled(name().isEmpty());
    QObject::connect(field, &QLineEdit::textChanged, action, [action, name] { action->setDisabled(name().isEmpty()); });
    QObject::connect(sheet, &QDialog::accepted, owner, [name, onName = std::move(onName)] { onName(name()); });
    sheet->open();
    return sheet;
}

} // namespace tovra
