#include "TovraCore/Platform/Settings.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "tests/support/Test.h"

using namespace tovra;

TEST(Settings, TwoWritersKeepEachOthersKeysInAPrivateFile)
{
    const SettingKey<QString> awkward{"erd.positions.a/b\\c", "default"};
    const SettingKey<int> number{"number", 7};
    Settings first(TovraPaths::settings()), second(TovraPaths::settings());
    int changes = 0;
    first.watch(awkward, &first, [&] { ++changes; });

    first.set(awkward, "");
    first.set(awkward, "");
    second.set(number, 8);

    const Settings reread(TovraPaths::settings());
    EXPECT_EQ(reread.get(awkward), "");
    EXPECT_EQ(reread.get(number), 8);
    EXPECT_EQ(reread.get(SettingKey<bool>{"number", true}), true) << "a value of another type reads as the default";
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(QFile::permissions(TovraPaths::settings()) & (QFile::ReadGroup | QFile::ReadOther));
    EXPECT_FALSE(QFile::permissions(TovraPaths::root()) & (QFile::ExeGroup | QFile::ExeOther));
}

TEST(Settings, AFailedWriteIsReportedAndMadeUpForByTheNext)
{
    const SettingKey<int> a{"a"}, b{"b"};
    TovraPaths::ensure();
    Files::writeAtomically(TovraPaths::child("folder"), "a file in the way");
    Settings settings(TovraPaths::child("folder/settings.json"));
    QString failure;
    QObject::connect(&settings, &Settings::saveFailed, [&](const QString &message) { failure = message; });

    settings.set(a, 1);
    EXPECT_THAT(failure, test::Has("Couldn't create"));
    EXPECT_EQ(settings.get(a), 1);

    QFile::remove(TovraPaths::child("folder"));
    settings.set(b, 2);
    settings.reload();
    EXPECT_EQ(settings.get(a), 1);
}

TEST(Settings, AValueSetSoonIsReadAtOnceAndWrittenOnceQuietOrWithTheNextWrite)
{
    const SettingKey<QString> place{"place"};
    const SettingKey<int> other{"other"};
    Settings settings(TovraPaths::settings());
    const auto stored = [] { return Settings(TovraPaths::settings()).get(SettingKey<QString>{"place"}); };

    settings.setSoon(place, "a");
    EXPECT_EQ(settings.get(place), "a");
    EXPECT_EQ(stored(), "");
    settings.set(other, 1);
    EXPECT_EQ(stored(), "a") << "a write at once takes it along";

    settings.setSoon(place, "b");
    EXPECT_TRUE(test::eventually([&] { return stored() == "b"; }));
    settings.setSoon(place, "c");
    settings.flush();
    EXPECT_EQ(stored(), "c");
}
