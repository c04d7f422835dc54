#include "Tovra/Model/GuideState.h"

namespace tovra {

void GuideState::setPage(const QString &page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

void GuideState::setTourStep(int step)
{
    step = std::clamp(step, 0, tourLength - 1);
    if (step == m_tourStep)
        return;
    m_tourStep = step;
    emit tourStepChanged();
}

void GuideState::presented()
{
    Settings::shared().set(seen, true);
    setTourStep(0);
}

} // namespace tovra
