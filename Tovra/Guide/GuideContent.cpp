#include "Tovra/Guide/GuideContent.h"

#include "TovraCore/Base/BuildInfo.h"

namespace tovra::GuideContent {

namespace {

constexpr auto none = std::nullopt;

std::vector<GuideSection> makeSections()
{
    return {
        {"connections",
         "Connections",
         "network",
         "Everything about reaching your servers safely and knowing which one you're on.",
         {
             {"Connection manager",
              "Add, edit, test, duplicate and delete connections. Switch any of them inactive to hide it and pause its "
              "scheduled backups.",
              none, "⌘N  ·  ⌥⌘C"},
             {"Projects",
              "Group connections into projects with a colour of their own; the sidebar of the manager and the "
              "switcher show them by project.",
              "▾ Acme (purple)  ·  Production, Staging\n▾ Side projects (orange)  ·  Blog", none},
             {"Paste a URL", "Fill host, port, user, password and database in one go.",
              "mysql://app:s3cret@db.example.internal:3306/shop", none},
             {"Environment, location and colour",
              "Tag a connection Local, Development, Staging or Production and give it a colour. The tag and colour "
              "follow it into the tab strip, the top bar and every sheet that asks before a write.",
              none, none},
             {"Read-only connections",
              "Mark a connection read-only and Tovra refuses every statement that could write, before it reaches "
              "the server — from the editor, the grid, the sidebar and the scripts alike.",
              none, none},
             {"Safe mode",
              "With safe mode on, a production connection asks before every statement that writes, however small.",
              none, none},
             {"SSH tunnels",
              "Reach a server that only a bastion host can see. Tovra opens the tunnel itself, with a password or a "
              "key, and checks the host key.",
              "SSH: bastion.example.net\nDatabase: 10.0.4.12:3306 (as seen from the bastion)", none},
             {"Pinned tabs",
              "Pin a tab to keep it, with its text, across restarts. A pinned tab can't be closed by accident.", none,
              "⌥⌘P"},
             {"Tab names and renaming",
              "Tabs are named after their table or first statement. Double-click a query tab to give it a name of "
              "your own.",
              none, none},
             {"Instant tab switching",
              "Recently shown tabs keep their grids and editors alive, so switching back is immediate.", none, none},
             {"Tabs follow their connection",
              "Each tab belongs to its connection and wears its colour; choosing a tab of another connection makes "
              "that "
              "connection the active one.",
              none, none},
         }},
        {"query",
         "Query editor",
         "text.cursor",
         "Write SQL fast, run it safely, and understand why it's slow.",
         {
             {"Context-aware autocomplete",
              "Completion knows the databases, tables, columns and functions of the server, and what fits where the "
              "cursor is.",
              "SELECT na|  → name, national_id (customers)", none},
             {"Smart joins",
              "After a table, type j (or le for LEFT) and pick a whole JOIN … ON clause — ranked by foreign keys, "
              "then naming conventions (customer_id → customers.id), then matching column names.",
              "SELECT * FROM orders o\nj|  → JOIN customers c ON c.id = o.customer_id", none},
             {"Query-aware completion",
              "Aliases and the tables of the statement come first, so o. lists the columns of orders.",
              "SELECT o.|  FROM orders o  → id, customer_id, total", none},
             {"Run one or many", "Run the statement under the cursor, or all of them, each in its own result tab.",
              none, "⌘↩  ·  ⇧⌘↩"},
             {"From the text to its result", "Tab indents in the editor; these keys move to the result and back.", none,
              "⌥⌘↓  ·  ⌥⌘↑"},
             {"Stop a running query",
              "While a query runs, Run turns into a red Stop with a timer. Stop asks the server to abort just that "
              "statement (KILL QUERY from a second connection, through the same SSH tunnel) — your connection, "
              "database and session settings stay as they were, and it works on read-only connections. With Run "
              "All, statements that already finished keep their result tabs and the rest are skipped. Procedures "
              "(CALL) are stopped in MySQL Shell and on the server.",
              "SELECT … a slow report …   ⌘.  →  “Stopped after 4.2 s”", "⌘."},
             {"Stored procedure results", "CALL a procedure and every result set it returns gets its own tab.",
              "CALL monthly_report(2026)  →  Result 1 · Result 2", none},
             {"Select a statement",
              "Triple-click selects the whole statement under the pointer, however many lines it spans.", none, none},
             {"Semicolons optional",
              "Statements separated by an empty line count as separate statements, with or without semicolons.",
              "select * from users limit 100\n\nselect * from orders where total > 50   ← ⌘↩ runs just this", none},
             {"Find and replace", "Search the editor's text, replace one or all, and step through the matches.", none,
              "⌘F  ·  ⌥⌘F  ·  ⌘G"},
             {"Saved queries in folders",
              "Save a query with a name and a folder; the library lists them in nested folders and opens one in a "
              "click.",
              "▾ Reports\n   ▾ Monthly  ·  Revenue by country\n   Orders for customer  :customer_id", "⇧⌘S"},
             {"Parameters",
              "Write :name placeholders and Tovra asks for their values before it runs, and remembers them.",
              "SELECT * FROM orders WHERE customer_id = :customer_id", none},
             {"Visual EXPLAIN and index advice",
              "Explain draws the plan, marks full scans and large row estimates, and suggests an index that would "
              "help.",
              "type ALL · rows 1.2M  →  CREATE INDEX idx_orders_status ON orders (status)", none},
             {"Automatic LIMIT",
              "SELECTs without a LIMIT get one (1,000 by default), so a stray SELECT * can't pull a billion rows. "
              "Change it from the toolbar.",
              none, none},
             {"Format and history",
              "Format lays out the SQL; the history keeps every statement you ran, to search and run again.", none,
              "⌘I"},
             {"Open SQL files", "Open .sql files into query tabs.", none, "⌘O"},
             {"Zoom", "Make the editor and the results bigger or smaller, or go back to the usual size.", none,
              "⌘+  ⌘−  ⌘0"},
         }},
        {"data",
         "Data & grid",
         "tablecells",
         "Browse and edit like a spreadsheet, with staged, transactional changes.",
         {
             {"Grid editing",
              "Double-click or Return edits a cell; Tab moves on. Changes are highlighted and only written when you "
              "commit — all in one transaction. Query results from one table are editable too.",
              none, "⌘S commit"},
             {"Foreign-key navigation",
              "Click the arrow in a foreign-key cell to open the row it points to; the trail above the grid leads "
              "back.",
              "orders › customers (id = 8) › countries (id = 2)", none},
             {"Copy a value", "Copy a cell's exact value, or rows as text with or without headers.", none, "⌥⌘C"},
             {"Quick filters",
              "Filter a table by any column from the bar above the grid; the filter runs on the server.", none, none},
             {"Row inspector and JSON viewer",
              "The inspector shows the selected row field by field; JSON values open as a tree.", none, "⌥⌘I"},
             {"Export", "Export a table or a result as CSV, TSV, JSON, Markdown, SQL statements or an Excel workbook.",
              none, none},
             {"Charts", "Turn a result into a bar, line or pie chart; Tovra suggests the columns to use.",
              "SELECT country, SUM(total) … GROUP BY country  →  bar chart", none},
             {"Import CSV/TSV/JSON", "Load a file into a new or existing table, with a preview of the columns.", none,
              none},
         }},
        {"structure",
         "Structure",
         "tablecells.badge.ellipsis",
         "Design and compare schemas without writing DDL by hand.",
         {
             {"Table designer",
              "Edit columns, indexes and foreign keys in a form; Tovra shows the ALTER TABLE before it runs.", none,
              none},
             {"Databases, views, routines, triggers, events",
              "Create, edit and drop every kind of object from the sidebar, with its definition in the editor.", none,
              none},
             {"ER diagram", "Draw the tables of a database with their foreign keys; move them and the layout stays.",
              none, none},
             {"Data compare & sync",
              "Compare the rows of two tables by key and apply the INSERTs, UPDATEs and DELETEs that make them "
              "equal.",
              "orders: 12 to insert · 3 to update · 1 to delete", none},
             {"Schema compare & sync",
              "Compare two databases and get the script that turns one into the other, to review and run.",
              "Source: dev_shop  →  Target: prod_shop\n+ column tier · − index idx_old · ~ view big_orders", none},
         }},
        {"backup",
         "Backup & restore",
         "externaldrive.badge.timemachine",
         "MySQL Shell's parallel dump and load, made point-and-click — where Tovra goes furthest.",
         {
             {"Parallel, compressed backups",
              "Backups are MySQL Shell dumps: many threads, compressed chunks, consistent across tables.", none, none},
             {"Cloud destinations", "Write dumps to a folder or straight to an S3, R2, B2 or other compatible bucket.",
              none, none},
             {"Schedules and retention",
              "Run a job every day or week at a set time; Tovra keeps the newest dumps and deletes the older ones.",
              none, none},
             {"Failure alerts",
              "A failed backup posts a desktop notification and, if you like, a message to Slack, Discord or any "
              "webhook — even when Tovra is closed.",
              none, none},
             {"Resumable restores", "A restore that stopped picks up where it left off.", none, none},
             {"Restore safety",
              "Restores go into a clearly named target, and databases that would be replaced are backed up first.",
              none, none},
             {"Preflight checks",
              "Before a restore starts, Tovra checks the server's settings, rights and space, and offers fixes.", none,
              none},
         }},
        {"moving",
         "Moving data",
         "square.and.arrow.up.on.square",
         "Copy data between databases and servers.",
         {
             {"Where it lives", "Compare, in the left rail, holds data compare, schema compare and transfer.", none,
              none},
             {"Data transfer", "Copy tables, with their structure and rows, from one connection to another.",
              "shop.orders (local)  →  shop_copy.orders (staging)", none},
             {"Backup → restore",
              "For a whole database, back it up on one connection and restore the dump into another.", none, none},
         }},
        {"monitor",
         "Monitoring",
         "gauge.with.dots.needle.33percent",
         "Know what the server and Tovra are doing.",
         {
             {"Server dashboard", "Queries per second, connections, traffic and buffer use, live.", none, none},
             {"Where it lives", "Server, in the left rail, holds the dashboard, the console and the server's lists.",
              none, none},
             {"Query console", "Every statement that Tovra sends, with its time and outcome, as it happens.", none,
              "⇧⌘L"},
             {"Permanent write log",
              "Every statement that writes is appended to a log file in the data folder, with passwords masked.", none,
              none},
             {"Processes, variables, status",
              "See the server's process list and kill a query, and search its variables and status counters.", none,
              none},
         }},
        {"users",
         "Users & privileges",
         "person.2",
         "Create and manage MySQL accounts without remembering GRANT syntax. Every change is shown as SQL before it "
         "runs.",
         {
             {"Where it lives", "Server, in the left rail, has the users and roles of the server.", none, none},
             {"New user in seconds", "Give a name, a host and a password, and choose what the account may do.",
              "'report'@'%'  ·  SELECT on shop.*", none},
             {"Privileges, where they apply",
              "Grant on the whole server, a database, a table or a column, each shown as a card.", none, none},
             {"Login and security", "Set the password, the authentication plugin, TLS requirements and locking.", none,
              none},
             {"Roles", "Create roles, grant them to accounts and choose which are active by default.", none, none},
             {"Limits", "Cap queries, updates and connections per hour, and connections at once.", none, none},
             {"Review & Apply", "See the exact statements, with passwords masked, and apply them one by one.", none,
              "⌘S"},
             {"More actions", "Duplicate, rename, lock, expire the password of, or drop an account.", none, none},
         }},
        {"ai",
         "AI assistant",
         "sparkles",
         "Plain English to SQL for your schema — optional, private by design.",
         {
             {"Ask, explain, fix, optimize",
              "Describe what you want and get SQL; explain or optimize a query; Fix with AI when one fails; Ask AI "
              "why on an execution plan.",
              "“revenue per country last 30 days, top 10”", "⌘J"},
             {"Validated before you see it",
              "Tovra checks the SQL it gets back against your schema and asks the model again when a name is wrong.",
              none, none},
             {"Any provider, or free",
              "Use your own key for a hosted model, or a free model that runs on your own computer.", none, none},
             {"Only the schema is sent",
              "The assistant sees table and column names and your own text — never the rows.", none, none},
         }},
        {"shortcuts",
         "Shortcuts",
         "keyboard",
         "The keys follow those of the common desktop database clients, plus a few of Tovra's own. Every one is also "
         "in the menus (Go, Query, Database).",
         {
             {"Command palette", "Tables, views, routines, actions, saved queries, databases, connections.", none,
              "⌘K  ·  ⌘P"},
             {"Switch database", "Searchable list of databases on this server.", none, "⇧⌘D"},
             {"Switch connection", "", none, "⇧⌘K"},
             {"Open a connection", "The Connection Manager.", none, "⌘N"},
             {"New query tab", "", none, "⌘T"},
             {"Close tab", "Pinned tabs stay — unpin first.", none, "⌘W"},
             {"Pin / unpin tab", "", none, "⌥⌘P"},
             {"Previous / next tab", "", none, "⌘[  ·  ⌘]"},
             {"Go to tab 1–8 / last tab", "", none, "⌘1…⌘8  ·  ⌘9"},
             {"Reload", "Reloads the table on screen; elsewhere refreshes the schema.", none, "⌘R"},
             {"Refresh schema", "", none, "⇧⌘R"},
             {"Run all statements", "In a query tab. From anywhere else, ⌘E opens the SQL editor.", none, "⌘E  ·  ⇧⌘↩"},
             {"Run selection / statement at cursor", "", none, "⇧⌘E  ·  ⌘↩"},
             {"Stop the running query", "", none, "⌘."},
             {"Format SQL", "", none, "⌘I"},
             {"Editor to its result and back", "Tab indents in the editor.", none, "⌥⌘↓  ·  ⌥⌘↑"},
             {"Add a column, index or foreign key", "In the table designer; Tab leaves its grid.", none, "⌥⌘A"},
             {"Find / find and replace / next match", "", none, "⌘F  ·  ⌥⌘F  ·  ⌘G"},
             {"Rename a query tab", "Double-click the tab.", none, "double-click"},
             {"Open SQL file", "", none, "⌘O"},
             {"Save query (name + folder)", "", none, "⇧⌘S"},
             {"Commit grid changes / apply user changes", "", none, "⌘S"},
             {"Undo / redo typing", "In the SQL editor and text fields.", none, "⌘Z  ·  ⇧⌘Z"},
             {"Row inspector", "Space toggles it while the grid has focus.", none, "Space  ·  ⌥⌘I"},
             {"Open a table in a tab that stays",
              "⌘-click or double-click it in the database pane; a single click opens the preview tab.", none,
              "⌘-click"},
             {"Edit a cell / next cell", "Return or double-click edits; Tab moves on while editing.", none, "↩  ·  ⇥"},
             {"Copy cell value", "", none, "⌥⌘C"},
             {"AI assistant", "", none, "⌘J"},
             {"Show / hide the database pane",
              "Or click the selected Query icon in the rail, or the sidebar button in the title bar.", none, "⌥⌘S"},
             {"Query console", "", none, "⇧⌘L"},
             {"Backups", "", none, "⇧⌘B"},
             {"Manage connections", "", none, "⌥⌘C"},
             {"Editor zoom", "", none, "⌘+  ⌘−  ⌘0"},
             {"Settings · Guide", "", none, "⌘,  ·  ⌘?"},
         }},
        {"settings",
         "Settings",
         "gearshape",
         "Make Tovra yours (⌘,).",
         {
             {"Appearance",
              "Match the system, or choose Light, Dark or True Black; pick an accent colour and a text size for the "
              "whole window.",
              none, none},
             {"Editor & Grid",
              "Choose the editor's font and size, the grid's row density and stripes, and the default LIMIT.", none,
              none},
             {"Find a setting",
              "Type in the search field of the Settings window: \"rows\" leads to Editor & Grid, \"webhook\" to "
              "Alerts.",
              none, none},
         }},
        {"privacy",
         "Privacy & security",
         "lock.shield",
         "What stays on your Mac.",
         {
             {"Secrets in the Keychain",
              "Passwords, SSH secrets, bucket keys and AI keys are kept in the Keychain, never in a file.", none, none},
             {"No telemetry", "Tovra sends nothing about you or your use of it, anywhere.", none, none},
             {"Website", "Tovra's home, where new versions can be downloaded.", "", none},
             {"Local data",
              "Connections, projects, history, saved queries and logs live in ~/Library/Application Support/Tovra "
              "(Settings → Storage → Show in Finder).",
              none, none},
         }},
    };
}

std::vector<TourStep> makeTour()
{
    return {
        {0, "cylinder.split.1x2", "Welcome to Tovra",
         "A native Mac client for MySQL, built for big databases: query and edit data, design schemas, and back up or "
         "restore hundreds of gigabytes with MySQL Shell.",
         "This tour takes a minute. You can reopen it any time from the Guide button at the bottom of the left rail, "
         "or Help → Tovra Guide."},
        {1, "network", "Connect",
         "Add a connection with host, user and password — or paste a mysql:// URL. Tag it Local, Staging or Production "
         "so it's colour-coded everywhere. Reach private servers through an SSH bastion, and make Production read-only "
         "to browse with zero risk.",
         "Manage Connections: ⌥⌘C. Passwords stay in your Keychain."},
        {2, "text.cursor", "Query",
         "Autocomplete knows your tables, columns and joins. ⌘↩ runs the statement under the cursor; ⇧⌘↩ runs them "
         "all, each in its own result tab. Write :name placeholders and Tovra asks for the values. Explain shows the "
         "plan and suggests indexes.",
         "Triple-click selects a whole statement. ⌘+ / ⌘− zooms the editor."},
        {3, "tablecells", "Edit data safely",
         "Double-click a cell to edit. Changes stay staged until you commit (⌘S), then run in one transaction. Click → "
         "on a foreign key to jump to the referenced row. UPDATE or DELETE without WHERE, DROP and TRUNCATE always ask "
         "first.",
         "⌥⌘I opens the row inspector — JSON gets a tree viewer."},
        {4, "externaldrive.badge.timemachine", "Back up and restore",
         "Parallel, compressed MySQL Shell dumps — to this Mac or straight to S3, R2 or B2 — on a schedule, with "
         "alerts "
         "if one fails. Restores are resumable and always restore into a clearly named target, with a safety backup "
         "before anything is replaced.",
         "Install MySQL Shell once: brew install --cask mysql-shell"},
        {5, "sparkles", "Go further",
         "Compare structure or data and sync them, copy tables between servers, watch a live server dashboard, see "
         "every statement in the console, draw ER diagrams, and ask AI in plain English — with your own key or a free "
         "local model.",
         "The left rail keeps it simple: Query (with the database pane), Diagram, and Backups, Compare and Server — "
         "each with tabs inside. ⌘K (or ⌘P) opens the command palette for everything else."},
    };
}

// The columns, in order: a multi-database IDE, the server vendor's workbench, a web-based admin panel, a terminal
// client, and a lightweight cross-platform GUI.
std::vector<ComparisonGroup> makeComparison()
{
    const QString yes = "✓", no = "—";
    return {
        {"Platform",
         {
             {"Native Linux app", yes, {"Java", yes, "Browser", yes, yes}},
             {"Databases", "MySQL", {"Many", "MySQL", "MySQL", "MySQL", "Several"}},
             {"Mac, Windows, Linux", "Linux only", {yes, yes, yes, yes, yes}},
         }},
        {"Backup & restore",
         {
             {"Parallel MySQL Shell dumps", yes, {no, no, no, no, no}},
             {"Resumable restores", yes, {no, no, no, no, no}},
             {"Scheduled backups", yes, {"Paid tier", no, no, "Scripts", no}},
             {"Back up to S3 / R2 / B2", yes, {no, no, no, no, no}},
             {"Failure alerts", yes, {no, no, no, no, no}},
             {"Safe restore target", yes, {no, no, no, no, no}},
         }},
        {"Working with data",
         {
             {"Stop a running query", yes, {yes, yes, no, yes, yes}},
             {"Grid edits, staged commit", yes, {yes, "Partial", no, no, yes}},
             {"Foreign-key navigation", yes, {yes, no, yes, no, "Partial"}},
             {"JSON viewer", yes, {yes, no, no, no, "Partial"}},
             {"Saved queries in folders", yes, {yes, "Snippets", "Bookmarks", no, yes}},
             {"Snippets with parameters", yes, {yes, no, no, no, no}},
             {"Pinned tabs", yes, {yes, no, no, no, no}},
             {"Connection groups with colours", yes, {yes, "Groups", no, no, yes}},
             {"Data transfer", yes, {yes, "Wizard", "Export", no, "Paid tier"}},
         }},
        {"Schema & performance",
         {
             {"Visual EXPLAIN", yes, {yes, yes, "Table", "Text", no}},
             {"Index suggestions", yes, {no, no, "Basic", no, no}},
             {"Schema compare & sync", yes, {"Paid tier", yes, no, no, "Paid tier"}},
             {"Data compare & sync", yes, {"Paid tier", no, no, no, "Paid tier"}},
             {"ER diagrams", yes, {yes, yes, yes, no, "Paid tier"}},
             {"Server dashboard", yes, {no, yes, yes, no, no}},
         }},
        {"Safety",
         {
             {"Read-only connections", yes, {yes, no, no, no, yes}},
             {"Permanent write log", yes, {no, no, no, "History", no}},
             {"Environment colours", yes, {yes, no, no, no, yes}},
             {"Users & privileges editor", yes, {yes, yes, yes, no, "Partial"}},
             {"SSH tunnels", yes, {yes, yes, no, "Separate", yes}},
         }},
        {"AI",
         {
             {"Bring your own key", yes, {"Plugin", no, no, no, no}},
             {"Free local models", yes, {"Plugin", no, no, no, no}},
         }},
    };
}

} // namespace

const std::vector<GuideSection> &sections()
{
    static const std::vector<GuideSection> content = [] {
        std::vector<GuideSection> made = makeSections();
        // The site is a build option; without one the guide names none.
        for (GuideSection &section : made) {
            std::erase_if(section.features, [](GuideFeature &feature) {
                if (feature.title != "Website")
                    return false;
                feature.example = BuildInfo::downloadURL();
                return feature.example->isEmpty();
            });
        }
        return made;
    }();
    return content;
}

const std::vector<TourStep> &tour()
{
    static const std::vector<TourStep> content = makeTour();
    return content;
}

const std::vector<ComparisonGroup> &comparison()
{
    static const std::vector<ComparisonGroup> content = makeComparison();
    return content;
}

const std::vector<QString> &competitors()
{
    static const std::vector<QString> content{"Multi-DB IDE", "Vendor workbench", "Web admin", "Terminal client",
                                              "Light GUI client"};
    return content;
}

const std::vector<QString> &othersAhead()
{
    static const std::vector<QString> content{
        "Multi-database IDEs and light GUI clients reach many kinds of database; Tovra goes deep on MySQL and "
        "MariaDB only.",
        "Most of the others run on Windows and macOS too; Tovra is built for Linux.",
        "A full IDE adds refactoring, version control and code inspections to its editor.",
        "Some offer team features, such as shared connections and queries, and visual query builders.",
        "The vendor workbench models data and generates the database from a diagram.",
    };
    return content;
}

const GuideSection *section(const QString &id)
{
    const auto &all = sections();
    const auto found = std::ranges::find(all, id, &GuideSection::id);
    return found == all.end() ? nullptr : &*found;
}

} // namespace tovra::GuideContent
