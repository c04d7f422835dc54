#pragma once

#include "Tovra/Model/ResultState.h"

#include <QPointer>
#include <QWidget>

namespace tovra {

class Button;
class Label;
class Sheet;
struct Confirmation;

/// The controls that review, discard and commit a result's pending edits; without any, it takes no room. While it
/// is on screen it also puts the question of `ResultState::askToDiscard` to the user.
class PendingChangesBar : public QWidget
{
    Q_OBJECT

public:
    explicit PendingChangesBar(ResultState *state = nullptr);

    void setState(ResultState *state);

    /// Commits, after asking where `commitAsks` says, and says so in a toast. The tab binds ⌘S to this.
    void commitWithSafety();
    void review();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *) override { refresh(); }
    void resizeEvent(QResizeEvent *) override { showFormThatFits(); }

private:
    void makeForms();
    void refresh();
    /// Null when there is nothing to show.
    QWidget *form(int width) const;
    void showFormThatFits();
    void commit();
    bool isAsking() const;
    void ask(const Confirmation &question, std::function<void()> onConfirm, std::function<void()> onCancel);
    void confirmCommit();
    void confirmDiscard();

    QPointer<ResultState> m_state;
    QPointer<Sheet> m_question;
    Label *m_count = nullptr;
    Button *m_compactCommit = nullptr;
    QWidget *m_full = nullptr; ///< and the other forms, made for the first change
    QWidget *m_compact = nullptr;
    QWidget *m_saving = nullptr;
};

} // namespace tovra
