#pragma once

#include <QString>

#include <optional>
#include <vector>

// The guide's fixed texts. They are our own: show them through `nativeText`, which also spells out the key glyphs.

namespace tovra {

struct GuideFeature
{
    QString title;
    QString detail; ///< may be empty
    std::optional<QString> example;
    std::optional<QString> shortcut;

    bool operator==(const GuideFeature &) const = default;
};

struct GuideSection
{
    QString id; ///< the page key; never "tour" or "compare"
    QString title;
    QString icon;
    QString intro;
    std::vector<GuideFeature> features;

    bool operator==(const GuideSection &) const = default;
};

struct TourStep
{
    int id; ///< its position
    QString icon;
    QString title;
    QString body;
    QString tip;

    bool operator==(const TourStep &) const = default;
};

/// "✓" is a feature that is there, "—" one that is not; any other text is shown as written.
struct ComparisonRow
{
    QString feature;
    QString tovra;
    std::vector<QString> others; ///< one per competitor

    bool operator==(const ComparisonRow &) const = default;
};

struct ComparisonGroup
{
    QString title;
    std::vector<ComparisonRow> rows;

    bool operator==(const ComparisonGroup &) const = default;
};

namespace GuideContent {

const std::vector<GuideSection> &sections();
const std::vector<TourStep> &tour();
const std::vector<ComparisonGroup> &comparison();
/// The kinds of tool that the comparison sets beside this one.
const std::vector<QString> &competitors();
const std::vector<QString> &othersAhead();

/// The section with that id, or null.
const GuideSection *section(const QString &id);

} // namespace GuideContent

} // namespace tovra
