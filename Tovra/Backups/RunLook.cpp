#include "Tovra/Backups/RunLook.h"

namespace tovra {

RunLook runLook(RunRecord::Status status)
{
    switch (status) {
    case RunRecord::Status::succeeded:
        return {"checkmark.circle.fill", Palette::success};
    case RunRecord::Status::failed:
        return {"xmark.octagon.fill", Palette::danger};
    case RunRecord::Status::cancelled:
        return {"stop.circle", Palette::warning};
    case RunRecord::Status::running:
        break;
    }
    return {"clock", Palette::secondary};
}

} // namespace tovra
