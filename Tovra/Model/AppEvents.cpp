#include "Tovra/Model/AppEvents.h"

namespace tovra {

AppEvents &AppEvents::shared()
{
    static AppEvents events;
    return events;
}

} // namespace tovra
