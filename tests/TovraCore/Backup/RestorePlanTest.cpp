#include "TovraCore/Backup/RestorePlan.h"

#include "tests/support/Test.h"

using namespace tovra;
using namespace testing;
using test::Has;
using enum RestoreTargetMode;
using enum RestoreConflict;

namespace {

/// A dump of `shop` with three tables, a server that holds `shop` with two of them and another, and `Shop` beside
/// it on a server that tells the two apart.
struct Scene
{
    RestorePlan plan() const { return RestorePlan::make(request()); }

    RestoreRequest request() const
    {
        return {.dump = dump ? &*dump : nullptr,
                .target = target ? &*target : nullptr,
                .schemas = &schemas,
                .listingError = listingError,
                .choices = choices,
                .options = options,
                .safetyFolder = "/backups/Safety backups",
                .savedProgress = [this](const QString &targetSchema) -> std::optional<RestoreOptions> {
                    return saved.contains(targetSchema) ? std::optional(saved.value(targetSchema)) : std::nullopt;
                }};
    }

    std::optional<DumpInfo> dump =
        DumpInfo{.location = {"/d/shop"}, .schemas = {"shop"}, .tables = {{"shop", {"items", "orders", "users"}}}};
    std::optional<ConnectionProfile> target =
        ConnectionProfile{.name = "Orders", .environment = ConnectionEnvironment::production};
    TargetSchemas schemas{{{"Shop", 4, 4000, {"a", "b", "c", "d"}},
                           {"shop", 3, 3000, {"orders", "users", "zeta"}},
                           {"empty"},
                           {"mysql", 30, 1, {}}}};
    std::optional<QString> listingError;
    RestoreChoices choices;
    RestoreOptions options{.threads = 3};
    QMap<QString, RestoreOptions> saved;
};

class Plan : public Test, public Scene
{};

DumpInfo severalDatabases()
{
    return {.location = {"/d/all"},
            .schemas = {"shop", "crm", "empty", "new"},
            .tables = {{"shop", {"orders"}}, {"crm", {"leads", "deals"}}, {"empty", {"t"}}, {"new", {"t"}}}};
}

} // namespace

TEST_F(Plan, ReportsTheFirstThingThatStopsIt)
{
    struct Case
    {
        std::function<void(Scene &)> set;
        QString problem;
    };
    const std::vector<Case> cases{
        {[](Scene &p) { p.dump.reset(); }, "Choose a backup"},
        {[](Scene &p) { p.listingError = "Access denied"; },
         "Couldn't read the databases on Orders (Production): Access denied"},
        {[](Scene &p) { p.choices.mode = existing; }, "Choose a database"},
        {[](Scene &p) { p.choices = {.mode = existing, .existingName = "SHOP"}; }, "Choose a database"},
        {[](Scene &p) { p.choices.newName = QString(65, 'a'); }, "Enter a valid database name"},
        {[](Scene &p) { p.choices.newName = "a.b"; }, "Enter a valid database name"},
        {[](Scene &p) { p.choices.newName = " a"; }, "Enter a valid database name"},
        {[](Scene &) {}, "`shop` already exists — pick another name or choose Existing database"},
        {[](Scene &p) { p.choices.newName = "Shop"; },
         "`Shop` already exists — pick another name or choose Existing database"},
        {[](Scene &p) { p.dump = severalDatabases(); }, "Select at least one database"},
        {[](Scene &p) {
             p.dump = severalDatabases();
             p.choices = {.conflict = skip, .selected = {"shop", "crm", "mysql"}};
             p.schemas.all.push_back({"crm", 2, 20, {"leads"}});
         },
         "Nothing left to restore — every selected database already exists"},
    };
    for (const Case &c : cases) {
        Scene p;
        c.set(p);
        const RestorePlan made = p.plan();
        EXPECT_EQ(made.problem, c.problem);
        EXPECT_EQ(made.summary, "") << c.problem;
        EXPECT_FALSE(made.destructive) << c.problem;
    }
}

TEST_F(Plan, ANewDatabaseTakesTheTypedNameOrTheDumpsOwn)
{
    schemas.all.erase(schemas.all.begin() + 1);
    EXPECT_EQ(plan().summary, "Creates a new database `shop` on Orders (Production) from this backup.");
    EXPECT_EQ(plan().options.targetSchema, "shop");

    choices.newName = QString(64, u'é');
    target->environment = ConnectionEnvironment::none;
    EXPECT_EQ(plan().problem, std::nullopt);
    EXPECT_EQ(plan().options.targetSchema, choices.newName);
    EXPECT_EQ(plan().confirmPhrase(request()), "Orders");

    target.reset();
    EXPECT_THAT(plan().summary, Has("on the server from"));
}

TEST_F(Plan, NamesMatchByLetterCaseOnlyWhereTheServerFoldsIt)
{
    EXPECT_EQ(nameStatus("SHOP", schemas), NameStatus::available);
    EXPECT_EQ(nameStatus("shop", schemas), NameStatus::taken);
    EXPECT_EQ(nameStatus("", schemas), NameStatus::invalid);
    choices = {.mode = existing, .existingName = "shop", .conflict = replace};
    EXPECT_EQ(plan().options.targetSchema, "shop");
    EXPECT_EQ(plan().confirmPhrase(request()), "shop");

    schemas.foldsCase = true;
    schemas.all.erase(schemas.all.begin() + 1);
    EXPECT_EQ(nameStatus("SHOP", schemas), NameStatus::taken);
    choices.existingName = "SHOP";
    EXPECT_EQ(plan().options.targetSchema, "Shop");
    EXPECT_EQ(plan().confirmPhrase(request()), "Shop");
}

TEST_F(Plan, AMergeLeavesTheTablesThatAreThereOutOfTheLoad)
{
    for (const RestoreConflict conflict : {skip, merge}) {
        choices = {.mode = existing, .existingName = "shop", .conflict = conflict};
        const RestorePlan made = plan();
        EXPECT_EQ(made.summary, "Adds 1 table from the backup into `shop` on Orders (Production); its 3 existing "
                                "tables are left untouched.");
        EXPECT_TRUE(made.options.ignoreExistingObjects);
        EXPECT_THAT(made.options.excludeTables, ElementsAre("`shop`.`orders`", "`shop`.`users`"));
        EXPECT_FALSE(made.destructive);
    }

    // Into another database, the exclusions still name the dump's own.
    choices.existingName = "Shop";
    dump->tables["shop"] = QStringList{"a", "orders"};
    EXPECT_THAT(plan().options.excludeTables, ElementsAre("`shop`.`a`"));

    choices.existingName = "empty";
    EXPECT_EQ(plan().summary, "Restores into the empty database `empty` on Orders (Production).");
    EXPECT_EQ(plan().options, (RestoreOptions{.threads = 3, .targetSchema = "empty"}));
}

TEST_F(Plan, AMergeMatchesTableNamesByLetterCaseOnlyWhereTheServerFoldsIt)
{
    dump->tables["shop"] = {"ORDERS", "Users", "zeta", "İtems"};
    schemas.all.erase(schemas.all.begin()); // `Shop`, which folds together with `shop`
    choices = {.mode = existing, .existingName = "shop", .conflict = merge};
    for (const auto &[folds, excluded] :
         {std::pair(false, QStringList{"`shop`.`zeta`"}),
          std::pair(true, QStringList{"`shop`.`ORDERS`", "`shop`.`Users`", "`shop`.`zeta`"})}) {
        schemas.foldsCase = folds;
        EXPECT_EQ(plan().options.excludeTables, excluded) << folds;
    }
}

TEST_F(Plan, AReplaceSaysWhatGoesAndWhetherACopyIsKept)
{
    choices = {.mode = existing, .existingName = "shop", .conflict = replace};
    RestorePlan made = plan();
    EXPECT_TRUE(made.destructive);
    EXPECT_EQ(made.summary, "Replaces `shop` on Orders (Production) (3 tables) with the backup. The current data is "
                            "backed up first, and put back if the load fails.");
    EXPECT_EQ(made.options, (RestoreOptions{.threads = 3,
                                            .targetSchema = "shop",
                                            .replaceExisting = true,
                                            .safetyBackupFolder = "/backups/Safety backups"}));

    choices.backupFirst = false;
    made = plan();
    EXPECT_TRUE(made.summary.endsWith("The current data will be permanently deleted. A load that fails leaves "
                                      "`shop` empty."))
        << made.summary;
    EXPECT_EQ(made.options.safetyBackupFolder, "");

    dump->dumpType = "dumpTables";
    dump->tables["shop"] = QStringList{"orders", "users"};
    choices.backupFirst = true;
    EXPECT_EQ(plan().summary, "Replaces 2 tables of `shop` on Orders (Production) (orders, users) with the backup; "
                              "its other tables stay. The current data is backed up first, and put back if the "
                              "load fails.");
}

TEST_F(Plan, SeveralDatabasesRestoreWhatIsTickedInTheDumpsOrder)
{
    dump = severalDatabases();
    schemas.all.push_back({"crm", 2, 20, {"leads", "other"}});
    target->name = "Orders";
    const auto planFor = [&](RestoreConflict conflict, QStringList selected) {
        choices = {.conflict = conflict, .selected = std::move(selected)};
        return plan();
    };

    RestorePlan made = planFor(merge, {"crm", "shop", "empty", "new"});
    EXPECT_EQ(made.summary, "Restores 4 databases (shop, crm, empty, new) to Orders (Production). Existing tables in "
                            "shop, crm are left untouched; 1 missing table is added.");
    EXPECT_TRUE(made.options.includeSchemas.isEmpty());
    EXPECT_THAT(made.options.excludeTables, ElementsAre("`shop`.`orders`", "`crm`.`leads`"));

    made = planFor(skip, {"new", "crm", "empty"});
    EXPECT_EQ(made.summary, "Restores 2 databases (empty, new) to Orders (Production). Skips crm (already there).");
    EXPECT_THAT(made.options.includeSchemas, ElementsAre("empty", "new"));

    made = planFor(replace, {"new"});
    EXPECT_EQ(made.summary, "Restores 1 database (new) to Orders (Production).");
    EXPECT_FALSE(made.destructive);

    made = planFor(replace, {"crm", "new"});
    EXPECT_EQ(made.summary, "Restores 2 databases (crm, new) to Orders (Production). Replaces crm after backing "
                            "them up, and puts them back if the load fails.");
    EXPECT_TRUE(made.destructive);
    EXPECT_EQ(made.confirmPhrase(request()), "REPLACE");
    EXPECT_EQ(made.options.safetyBackupFolder, "/backups/Safety backups");
}

TEST_F(Plan, AnInterruptedRestoreResumesWithItsOwnOptions)
{
    const RestoreOptions interrupted{
        .threads = 8, .targetSchema = "shop", .ignoreExistingObjects = true, .excludeTables = {"`shop`.`users`"}};
    saved.insert("shop", interrupted);
    choices = {.mode = existing, .existingName = "shop", .conflict = merge};
    RestorePlan made = plan();
    EXPECT_TRUE(made.resumes);
    EXPECT_EQ(made.summary, "Resumes the interrupted restore into `shop` on Orders (Production).");
    RestoreOptions expected = interrupted;
    expected.threads = 3;
    EXPECT_EQ(made.options, expected);

    // Under a new name, what the first attempt created is no obstacle.
    choices = {.newName = "shop"};
    EXPECT_EQ(plan().problem, std::nullopt);
    EXPECT_TRUE(plan().resumes);

    options.startOver = true;
    EXPECT_FALSE(plan().resumes);
    EXPECT_THAT(plan().problem, Optional(Has("already exists")));
}

TEST_F(Plan, AnInterruptedReplaceIsFinishedWithoutASecondBackup)
{
    // The half-loaded database is the restore's own: finishing it drops nothing and backs nothing up.
    saved.insert("shop", {.targetSchema = "shop",
                          .replaceExisting = true,
                          .safetyBackupFolder = "/backups/Safety backups/before-restore-shop/2026-01-01_02-00-00"});
    choices = {.mode = existing, .existingName = "shop", .conflict = replace};
    const RestorePlan made = plan();
    EXPECT_TRUE(made.resumes);
    EXPECT_FALSE(made.destructive);
    EXPECT_EQ(made.summary, "Finishes the interrupted replacing restore into `shop` on Orders (Production). The data "
                            "that was there before is in /backups/Safety backups/before-restore-shop/"
                            "2026-01-01_02-00-00.");
    EXPECT_EQ(made.options, (RestoreOptions{.threads = 3, .targetSchema = "shop"}));

    saved["shop"].safetyBackupFolder.clear();
    EXPECT_THAT(plan().summary, Has("The data that was there before was deleted without a copy."));
}

TEST_F(Plan, AReplaceOfADatabaseThatAnInterruptedReplaceLeftAloneBacksItUp)
{
    dump = severalDatabases();
    schemas.all.push_back({"crm", 2, 20, {"leads", "other"}});
    saved.insert("", {.includeSchemas = {"crm"},
                      .replaceExisting = true,
                      .safetyBackupFolder = "/backups/Safety backups/before-restore-crm/2026-01-01_02-00-00"});
    options.startOver = true;
    choices = {.conflict = replace, .selected = {"shop", "crm"}};
    RestorePlan made = plan();
    EXPECT_EQ(made.options.safetyBackupFolder, "/backups/Safety backups");
    EXPECT_THAT(made.summary, Has("Replaces shop, crm after backing them up"));

    choices.selected = {"crm"};
    made = plan();
    EXPECT_EQ(made.options.safetyBackupFolder, "");
    EXPECT_THAT(made.summary, Has("nothing is backed up again"));
}

TEST_F(Plan, NothingToAddCannotBeStarted)
{
    choices = {.mode = existing, .existingName = "shop", .conflict = merge};
    dump->tables["shop"] = QStringList{"orders", "users"};
    EXPECT_EQ(plan().problem, "Nothing to add — every table of the backup is already in `shop`");

    dump = severalDatabases();
    schemas.all.push_back({"crm", 2, 20, {"leads", "deals"}});
    choices = {.conflict = merge, .selected = {"shop", "crm"}};
    dump->tables["shop"] = QStringList{"orders", "users"};
    EXPECT_EQ(plan().problem, "Nothing to add — every table of the backup is already on Orders (Production)");
    choices.selected << "new";
    EXPECT_EQ(plan().problem, std::nullopt);
}
