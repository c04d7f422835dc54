#pragma once

#include "Tovra/Kit/Choices.h"
#include "Tovra/Library/LibraryActions.h"

namespace tovra {

enum class LibraryTab { saved, history };

constexpr auto enumCases(LibraryTab)
{
    using enum LibraryTab;
    return std::to_array<EnumCase<LibraryTab>>({{saved, "Saved", "Saved"}, {history, "History", "History"}});
}

/// The saved queries or the history: `opening`, else whichever was last chosen in a panel. Each starts afresh when it
/// is shown.
class QueryLibraryPanel : public QWidget
{
    Q_OBJECT

public:
    QueryLibraryPanel(AppModel &app, QueryDocument &document, LibraryActions actions,
                      std::optional<LibraryTab> opening = std::nullopt);

private:
    void showTab(LibraryTab tab);

    AppModel &m_app;
    QueryDocument &m_document;
    const LibraryActions m_actions;
    QWidget *m_content;
};

} // namespace tovra
