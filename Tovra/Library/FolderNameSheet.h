#pragma once

#include "Tovra/Kit/Sheet.h"

namespace tovra {

/// Asks for the name of a new folder, or for a new name of one. A "/" in it nests folders.
class FolderNameSheet : public Sheet
{
    Q_OBJECT

public:
    /// `save` gets the whole path, normalized, and always below `parent`.
    FolderNameSheet(QWidget *owner, const QString &parent, const std::optional<QString> &oldName,
                    std::function<void(const QString &path)> save);
};

} // namespace tovra
