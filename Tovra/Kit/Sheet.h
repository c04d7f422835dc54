#pragma once

#include "Tovra/Kit/Button.h"
#include "Tovra/Kit/FloatingWindow.h"

namespace tovra {

/// A dialog that blocks its owner's window but not the program. Make it with `new`, attach its content and call
/// `open()`; `accept()` and `reject()` close and delete it. Escape rejects it and Return presses the focused button,
/// else its primary button unless `keepReturnToFocus` said not to. Its focus shows from the start.
/// It has margins of 20 pixels; for content from edge to edge, call `setContentsMargins({})`.
class Sheet : public FloatingWindow
{
    Q_OBJECT

public:
    explicit Sheet(QWidget *owner, int width = 440);

    /// While it is busy, Escape and the cancel button do nothing: for work that cannot be stopped.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    /// Hangs it near the top of the window, so that it stays put while its height changes.
    void hangFromTop() { m_atTop = true; }
    /// Return presses only a focused button, never the primary one from elsewhere: for answers that write.
    void keepReturnToFocus() { m_returnPressesPrimary = false; }
    /// For a form: once the user has typed into one of its fields, Cancel and Escape first ask `question` (such as
    /// "Discard the new backup job?"), and the sheet stays unless they agree. Call after its content is attached.
    void askBeforeDroppingInput(const UIText &question);
    /// Closes it as rejected without asking: for a sheet whose subject went away.
    void drop();

    void reject() override;

signals:
    void busyChanged(bool busy);

protected:
    QPoint position(const QSize &size, const QRect &bounds) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_busy = false;
    bool m_atTop = false;
    bool m_returnPressesPrimary = true;
    UIText m_dropQuestion;
    bool m_typedInto = false;
    QPointer<Sheet> m_asking;
};

/// The symbol, title and explanation at the top of a sheet.
QWidget *sheetHeader(const QString &symbol, const UIText &title, const UIText &subtitle = {},
                     Ink ink = Palette::accent);
/// Rejects the sheet. Its object name is "cancel".
Button *cancelButton(Sheet *sheet, const UIText &title = "Cancel");

struct Confirmation
{
    UIText title;
    UIText message;
    QString code;            ///< SQL or the like, shown below the message
    UIText action;           ///< the title of the button that goes ahead; its object name is "confirm"
    bool destructive = true; ///< the button is red
    /// Going ahead changes what the user keeps (rows, a server's setting, files), so Cancel has the focus and Return
    /// presses only the button that has it. A destructive question always keeps Cancel first.
    bool writes = true;
    UIText alternative; ///< the title of a third button, at the left
    std::function<void()> onAlternative;
};

/// Asks, and returns at once. One of the functions is called after the sheet has closed, unless `owner` is gone.
Sheet *confirm(QWidget *owner, const Confirmation &question, std::function<void()> onConfirm,
               std::function<void()> onCancel = {});

struct NameRequest
{
    QString symbol;
    UIText title;
    UIText message;
    UIText placeholder;
    QString name; ///< what the field, whose object name is "name", starts with
    UIText action;
};

/// Asks for a name, and returns at once. `onName` gets it trimmed, and never empty.
Sheet *askForName(QWidget *owner, const NameRequest &request, std::function<void(const QString &)> onName);

} // namespace tovra
