#pragma once

#include "TovraCore/Platform/Settings.h"

#include <QObject>

namespace tovra {

/// Which page of the guide is shown, and where the tour is. Lives as long as the application model. Main thread only.
class GuideState : public QObject
{
    Q_OBJECT

public:
    static constexpr int tourLength = 6;
    /// The page keys of the tour and of the comparison; any other key is a section's id.
    static constexpr auto tourPage = "tour";
    static constexpr auto comparisonPage = "compare";
    /// True once the guide has been shown; the tour then no longer opens by itself.
    static inline constexpr SettingKey<bool> seen{"guide.seen", false};

    /// The page last chosen in this run; the tour at first.
    const QString &page() const { return m_page; }
    void setPage(const QString &page);

    /// From 0 to `tourLength` - 1.
    int tourStep() const { return m_tourStep; }
    void setTourStep(int step);

    /// Each time the guide is shown: the tour starts again from its first step, and it counts as seen.
    void presented();

signals:
    void pageChanged();
    void tourStepChanged();

private:
    QString m_page = tourPage;
    int m_tourStep = 0;
};

} // namespace tovra
