#pragma once

#include "Tovra/Editor/CompletionPopup.h"
#include "Tovra/Editor/SQLView.h"
#include "TovraCore/Completion/CompletionEngine.h"

#include <QPointer>

namespace tovra {

/// Offers completions while the user types, and on Ctrl+Space.
///
/// Tab takes the current item or the first. Return takes only a current one, and none is current while the typed word
/// may well be finished, so that Return after an alias or a whole name starts a new line.
class Completer : public QObject
{
public:
    /// The view owns it.
    explicit Completer(SQLView &view);
    ~Completer() override;

    void setCatalog(const SchemaCatalog &catalog) { m_engine.catalog = catalog; }
    bool isOpen() const { return m_popup && !m_popup->isHidden(); }
    void close();

    /// Whether the key was the list's.
    bool takeKey(const QKeyEvent &event);
    /// Lets `edit` handle any other key, and then opens, narrows or closes the list.
    void follow(const QKeyEvent &event, const std::function<void()> &edit);

protected:
    bool eventFilter(QObject *, QEvent *event) override;

private:
    enum class Reason { typing, asked };

    void offer(Reason reason);
    bool expectsCode() const;
    bool isSure(const CompletionResult &result, const QString &typed) const;
    bool mayBeAlias(const CompletionResult &result, const QString &typed) const;
    CompletionPopup &popup();
    void accept(int index);

    SQLView &m_view;
    CompletionEngine m_engine;
    QPointer<CompletionPopup> m_popup;
    TextSpan m_replaced;
    bool m_isFollowing = false;
    /// For a list asked for, until the script is read up to the caret.
    SliceTurn m_readingAhead{[this] { offer(Reason::asked); }};
};

} // namespace tovra
