#pragma once

#include "TovraCore/Schema/ERDModel.h"

#include <QHash>
#include <QPointF>

#include <functional>

/// The size of a diagram's cards and their automatic places. Pure.
namespace tovra::ERDLayout {

/// The narrowest a card is; one whose texts need more is wider.
constexpr double cardWidth = 230;
constexpr double headerHeight = 30;
constexpr double rowHeight = 19;
/// Further columns share one more row.
constexpr int maxRows = 14;
constexpr double gapX = 90;
constexpr double gapY = 40;

double height(const TableInfo &table);

/// How wide a table's card is; none means `cardWidth` for all.
using WidthOf = std::function<double(const TableInfo &)>;

/// Each card's top left corner, by table name. Linked tables spread out from the one with the most links, group below
/// group, and the others follow in a grid; each column as wide as its widest card. Of tables whose names differ only
/// in case, the first gets a place.
QHash<QString, QPointF> layout(const ERDModel &model, const WidthOf &width = {});

} // namespace tovra::ERDLayout
