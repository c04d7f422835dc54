#include "Tovra/Model/ERDPositions.h"

#include "TovraCore/Platform/Settings.h"
#include "tests/support/Test.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace tovra;

namespace {

const QUuid profile = QUuid::createUuid();

QJsonObject stored(const QString &schema)
{
    return Settings::shared().value(ERDPositions::key(profile, schema)).toObject();
}

} // namespace

TEST(ERDPositions, IgnoresAMapOfTheWrongShapeAndDropsOddEntriesAlone)
{
    const auto store = [](const QJsonValue &value) {
        Settings::shared().setValue(ERDPositions::key(profile, "shop"), value);
        return ERDPositions::load(profile, "shop");
    };
    EXPECT_TRUE(store(QJsonArray{1, 2}).isEmpty());
    EXPECT_TRUE(store(QJsonObject{{"a", QJsonArray{1, 2}}, {"b", "far"}}).isEmpty());
    EXPECT_TRUE(store(QJsonObject{{"a", QJsonArray{1, 2}}, {"b", QJsonArray{1, "x"}}}).isEmpty());
    const auto kept = store(QJsonObject{{"a", QJsonArray{10, 20}}, {"b", QJsonArray{10, 20, 30}}});
    EXPECT_EQ(kept, (QHash<QString, QPointF>{{"a", {10, 20}}}));
}

TEST(ERDPositions, KeepsEachProfilesDatabasesApartAndMergesWhatAFocusShows)
{
    ERDPositions::save(profile, "shop", {{"orders", {1, 2}}, {"gone", {3, 4}}}, true);
    ERDPositions::save(profile, "Shop", {{"orders", {5, 6}}}, true);
    ERDPositions::save(QUuid::createUuid(), "shop", {{"orders", {7, 8}}}, true);
    EXPECT_EQ(ERDPositions::load(profile, "shop").value("orders"), QPointF(1, 2));
    EXPECT_EQ(ERDPositions::load(profile, "Shop").value("orders"), QPointF(5, 6));

    // A focused diagram shows a few tables: the others keep their places.
    ERDPositions::save(profile, "shop", {{"orders", {9, 9}}}, false);
    EXPECT_EQ(stored("shop").size(), 2);
    // All tables on show: those that are gone leave the map.
    ERDPositions::save(profile, "shop", {{"orders", {9, 9}}, {"lines", {0, 0}}}, true);
    EXPECT_EQ(QStringList(stored("shop").keys()), QStringList({"lines", "orders"}));
    ERDPositions::remove(profile, "shop");
    EXPECT_TRUE(ERDPositions::load(profile, "shop").isEmpty());
    EXPECT_FALSE(ERDPositions::load(profile, "Shop").isEmpty());
}
