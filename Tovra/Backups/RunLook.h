#pragma once

#include "Tovra/Kit/Palette.h"
#include "TovraCore/Store/RunRecord.h"

namespace tovra {

/// The symbol and ink that stand for how a run ended, on a job's card and in the history.
struct RunLook
{
    const char *symbol;
    Ink tint;
};

RunLook runLook(RunRecord::Status status);

} // namespace tovra
