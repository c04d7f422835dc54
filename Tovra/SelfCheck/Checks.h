#pragma once

#include "Tovra/SelfCheck/UITest.h"

// The checks of the self-check, each in a file of its own.

namespace tovra::UITest {

/// Edits cells of a keyed table, a keyless one, an editable result and a read-only one.
std::optional<int> gridEdit(AppModel &app);

} // namespace tovra::UITest
