#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/DesignState.h"
#include "Tovra/Model/ObjectDocument.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QCoreApplication>
#include <QPointer>

namespace tovra {

namespace {

using Kind = WorkspaceTab::Kind;

SettingKey<std::vector<PinnedTabRecord>> pinsKey(const ConnectionProfile &profile)
{
    return {"pinnedTabs." + uuidText(profile.id)};
}

/// Held by a callback and its copies: unless the callback is called, the last copy to go calls `unanswered` on the main
/// thread, while its context is there. A callback may be dropped, as when what would call it ends first or fails.
class Answer
{
public:
    Answer(QObject &context, std::function<void()> unanswered)
        : m_context(&context), m_unanswered(std::move(unanswered))
    {}
    Answer(const Answer &) = delete;
    Answer &operator=(const Answer &) = delete;
    ~Answer()
    {
        if (m_isGiven || !QCoreApplication::instance())
            return;
        // The last copy may go on another thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context = std::move(m_context), unanswered = std::move(m_unanswered)] {
                if (context)
                    unanswered();
            },
            Qt::QueuedConnection);
    }

    void give() { m_isGiven = true; }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_unanswered;
    bool m_isGiven = false;
};

} // namespace

bool ConnectionSession::hasTab(const WorkspaceTab &tab) const
{
    return std::ranges::find(m_tabs, tab) != m_tabs.end();
}

void ConnectionSession::setSections(const HubSections &sections)
{
    if (assign(m_sections, sections))
        emit tabsChanged();
}

void ConnectionSession::setRestoreDump(const DumpLocation &dump)
{
    m_restoreDump = dump;
    emit restoreDumpRequested();
}

QString ConnectionSession::database(const WorkspaceTab &tab) const
{
    const QueryDocument *document = queryDoc(tab);
    return document ? document->schema() : tab.schema;
}

WorkspaceTab ConnectionSession::hubOf(const WorkspaceTab &tab)
{
    switch (tab.kind) {
    case Kind::restore:
    case Kind::activity:
        m_sections.backup = tab.kind == Kind::restore ? BackupSection::restore : BackupSection::history;
        return {Kind::backups};
    case Kind::console:
        m_sections.server = ServerSection::console;
        return {Kind::server};
    case Kind::transfer:
        m_sections.sync = SyncSection::transfer;
        return {Kind::compare};
    default:
        return tab;
    }
}

void ConnectionSession::open(WorkspaceTab tab, bool keep)
{
    tab = hubOf(tab);
    if (!hasTab(tab)) {
        const bool isPreview = tab.kind == Kind::table && !keep;
        if (m_previewTab && !pendingEdits(*m_previewTab).empty())
            m_previewTab.reset();
        if (isPreview && m_previewTab)
            *std::ranges::find(m_tabs, *m_previewTab) = tab;
        else
            m_tabs.push_back(tab);
        if (isPreview)
            m_previewTab = tab;
    } else if (keep && m_previewTab == tab) {
        m_previewTab.reset();
    }
    if (tab.isDataTab())
        m_lastDataTab = tab;
    select(tab);
}

void ConnectionSession::close(WorkspaceTab tab)
{
    const auto position = std::ranges::find(m_tabs, tab);
    if (position == m_tabs.end())
        return;
    const auto successor = m_tabs.erase(position);
    if (m_pinnedTabs.remove(tab))
        savePinnedTabs();
    if (m_previewTab == tab)
        m_previewTab.reset();
    QueryDocument *document = m_queryDocs.take(tab);
    DesignState *design = m_designStates.take(tab);
    ObjectDocument *objectDocument = m_objectDocs.take(tab);

    if (m_selectedTab != tab)
        emit tabsChanged();
    else if (m_tabs.empty())
        select(std::nullopt);
    else
        select(successor == m_tabs.begin() ? *successor : *std::prev(successor));

    // Only now, so that the widgets which those signals did away with are deleted first.
    if (document)
        document->deleteLater();
    if (design)
        design->deleteLater();
    if (objectDocument)
        objectDocument->deleteLater();
}

ObjectDocument &ConnectionSession::objectDoc(const WorkspaceTab &tab)
{
    ObjectDocument *&document = m_objectDocs[tab];
    if (!document) {
        document = new ObjectDocument(*this, tab.objectKind, tab.kind == Kind::newObject ? m_schema : tab.schema,
                                      tab.kind == Kind::newObject ? std::nullopt : std::optional(tab.name), this);
    }
    return *document;
}

void ConnectionSession::select(const std::optional<WorkspaceTab> &tab)
{
    m_selectedTab = tab;
    if (const QString name = tab ? database(*tab) : QString(); !name.isEmpty() && name != m_schema)
        use(name);
    emit tabsChanged();
}

QueryDocument &ConnectionSession::addQueryDoc(const QString &text, const QString &schema)
{
    int highest = 0;
    for (const QueryDocument *document : std::as_const(m_queryDocs))
        highest = std::max(highest, document->number());
    auto *document = new QueryDocument(*this, text, schema, highest + 1);
    connect(document, &QueryDocument::titleChanged, this, &ConnectionSession::tabsChanged);
    connect(document, &QueryDocument::schemaChanged, this, &ConnectionSession::tabsChanged);
    m_queryDocs.insert(document->tab(), document);
    return *document;
}

QueryDocument &ConnectionSession::newQuery(const QString &text)
{
    QueryDocument &document = addQueryDoc(text, m_schema);
    open(document.tab(), true);
    return document;
}

void ConnectionSession::openDataWorkspace()
{
    if (m_lastDataTab && hasTab(*m_lastDataTab))
        return open(*m_lastDataTab, false);
    const auto last = std::find_if(m_tabs.rbegin(), m_tabs.rend(), std::mem_fn(&WorkspaceTab::isDataTab));
    if (last != m_tabs.rend())
        open(*last, false);
    else
        newQuery();
}

void ConnectionSession::togglePin(WorkspaceTab tab)
{
    if (!std::erase(m_tabs, tab))
        return;
    const bool wasPinned = m_pinnedTabs.remove(tab);
    m_tabs.insert(m_tabs.begin() + m_pinnedTabs.size(), tab);
    if (!wasPinned)
        m_pinnedTabs.insert(tab);
    if (m_previewTab == tab)
        m_previewTab.reset();
    savePinnedTabs();
    emit tabsChanged();
}

JSONFile<PinnedText> ConnectionSession::pinnedTextFile(const QUuid &profileID)
{
    return JSONFile<PinnedText>(TovraPaths::child("pinned-" + uuidText(profileID) + ".json"));
}

std::function<void(const std::vector<PinnedText> &)> ConnectionSession::pinnedTextWriter(const QUuid &profileID)
{
    return
        [file = pinnedTextFile(profileID), written = std::make_shared<std::vector<PinnedText>>()](const auto &texts) {
            if (texts == *written)
                return;
            file.save(texts);
            *written = texts;
        };
}

WorkQueue &ConnectionSession::pinnedTextQueue()
{
    static WorkQueue queue;
    return queue;
}

void ConnectionSession::savePinnedTabs()
{
    savePins(PinReading::atOnce);
}

void ConnectionSession::savePinnedTabsInPassing()
{
    savePins(PinReading::apart);
}

void ConnectionSession::savePins(PinReading reading)
{
    std::vector<PinnedTabRecord> records;
    std::vector<PinnedText> texts;
    QHash<QString, PinnedRead> reads;
    std::vector<std::pair<QString, QPointer<const QueryDocument>>> toRead;
    bool isUnread = false;
    for (const WorkspaceTab &tab : m_tabs) {
        std::optional<PinnedTabRecord> kept = isPinned(tab) ? record(tab) : std::nullopt;
        if (!kept)
            continue;
        if (const QueryDocument *document = queryDoc(tab)) {
            QString &key = m_pinnedTextKeys[tab];
            if (key.isEmpty())
                key = uuidText(QUuid::createUuid());
            kept->textKey = key;
            // A text still being read is saved once it is in, unless the save can wait for it.
            if (document->isAwaitingText() && (reading != PinReading::atOnce || !document->waitForText())) {
                isUnread = m_savesAwaitPins = true;
                records.push_back(*std::move(kept));
                continue;
            }
            const auto last = m_pinnedReads.constFind(key);
            const bool isCurrent = last != m_pinnedReads.cend() && last->revision == document->revision();
            if (isCurrent)
                reads.insert(key, *last);
            else if (reading == PinReading::atOnce)
                reads.insert(key, {document->revision(), document->text()});
            else if (last != m_pinnedReads.cend())
                reads.insert(key, *last);
            else
                isUnread = true;
            if (!isCurrent && reading == PinReading::apart) {
                // One changed while it is read is read again once that read is in.
                if (const auto read = m_pinsReadApart.find(key); read != m_pinsReadApart.end())
                    *read = true;
                else
                    toRead.emplace_back(key, document);
            }
            texts.push_back({key, reads.value(key).text});
        }
        records.push_back(*std::move(kept));
    }
    // What they replace may be the last hold on a long text.
    letGoApart(m_pinnedReads);
    m_pinnedReads = std::move(reads);
    // A text that was never read is written once it is, with the rest.
    if (!isUnread)
        writePins(std::move(records), std::move(texts));
    // After the write, which a text read at once writes again.
    for (const auto &[key, document] : toRead) {
        if (!document)
            continue;
        m_pinsReadApart.insert(key, false);
        // A read that never comes, as when the editor ends before it copies the text, leaves the next save to read it.
        const auto answer = std::make_shared<Answer>(*this, [this, key] {
            if (m_pinsReadApart.take(key))
                savePins(PinReading::apart);
        });
        document->readApart(*this, [this, key, revision = document->revision(), answer](QString text) {
            answer->give();
            const bool isAskedAgain = m_pinsReadApart.take(key);
            if (const auto last = m_pinnedReads.find(key); last == m_pinnedReads.end()) {
                m_pinnedReads.insert(key, {revision, std::move(text)});
            } else if (last->revision <= revision) {
                // The read it replaces may be the last hold on a long text.
                letGoApart(last->text);
                *last = {revision, std::move(text)};
            }
            savePins(isAskedAgain ? PinReading::apart : PinReading::asRead);
        });
    }
}

void ConnectionSession::writePins(std::vector<PinnedTabRecord> records, std::vector<PinnedText> texts)
{
    // A text can be long, and the settings are written whole on the main thread at each change of any of them. One
    // that shares its buffer with the last given is the same; any other is compared on the queue's thread.
    const auto same = [](const PinnedText &a, const PinnedText &b) {
        return a.key == b.key && a.text.isSharedWith(b.text);
    };
    if (!std::ranges::equal(texts, m_lastSavedTexts, same)) {
        letGoApart(m_lastSavedTexts);
        m_lastSavedTexts = texts;
        m_pinnedTextWrites.give(pinnedTextQueue(), this, std::move(texts), [](const Outcome<> &written) {
            if (!written)
                emit AppEvents::shared().toast("Couldn't save the pinned queries: " + written.error());
        });
    }
    if (assign(m_lastSavedPins, std::move(records)))
        Settings::shared().set(pinsKey(m_profile), m_lastSavedPins);
}

void ConnectionSession::restorePinnedTabs()
{
    m_lastSavedPins = Settings::shared().get(pinsKey(m_profile));
    // The texts are read on the queue of their writes, after those queued, which are what the file holds. A long
    // one would hold the window, so its tab comes back at once and its text when it is in.
    auto promised = std::make_shared<std::vector<std::pair<QString, std::promise<QString>>>>();
    QHash<QString, std::shared_future<QString>> texts;
    for (const PinnedTabRecord &pin : m_lastSavedPins) {
        if (pin.textKey && !texts.contains(*pin.textKey))
            texts.insert(*pin.textKey,
                         promised->emplace_back(*pin.textKey, std::promise<QString>()).second.get_future());
    }
    for (const PinnedTabRecord &record : m_lastSavedPins) {
        if (const auto tab = restoredTab(record, texts); tab && !hasTab(*tab)) {
            m_tabs.push_back(*tab);
            m_pinnedTabs.insert(*tab);
            if (record.textKey && queryDoc(*tab))
                m_pinnedTextKeys.insert(*tab, *record.textKey);
        }
    }
    if (!m_tabs.empty())
        m_selectedTab = m_tabs.front();
    if (promised->empty())
        return;
    const std::shared_future<QString> last = texts.value(promised->back().first);
    pinnedTextQueue()
        .run(
            this,
            [promised, file = pinnedTextFile(m_profile.id)] {
                QHash<QString, QString> read;
                for (PinnedText &pinned : file.load())
                    read.insert(pinned.key, std::move(pinned.text));
                for (auto &[key, text] : *promised)
                    text.set_value(read.take(key));
            },
            [this](const Outcome<> &) { takeArrivedPins(); })
        .detach();
    // Those read within a frame or two come back with their tabs.
    if (last.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
        takeArrivedPins();
}

void ConnectionSession::takeArrivedPins()
{
    for (const auto &[key, document] : std::exchange(m_arrivingPins, {})) {
        if (!document || !document->isAwaitingText())
            continue;
        document->takeArrivedText();
        m_pinnedReads.insert(key, {document->revision(), document->text()});
    }
    if (std::exchange(m_savesAwaitPins, false))
        savePins(PinReading::apart);
}

std::optional<PinnedTabRecord> ConnectionSession::record(const WorkspaceTab &tab) const
{
    if (const QueryDocument *document = queryDoc(tab))
        return {{.kind = "query", .schema = document->schema(), .name = document->customName()}};
    switch (tab.kind) {
    case Kind::table:
        return {{"table", tab.schema, tab.name}};
    case Kind::design:
        return {{"design", tab.schema, tab.name}};
    case Kind::object:
        return {{"object", tab.schema, tab.name, rawValue(tab.objectKind)}};
    default:
        return tab.isDataTab() ? std::nullopt : std::optional(PinnedTabRecord{tab.id()});
    }
}

std::optional<WorkspaceTab> ConnectionSession::restoredTab(const PinnedTabRecord &record,
                                                           const QHash<QString, std::shared_future<QString>> &texts)
{
    if (record.kind == "query") {
        QueryDocument &document = addQueryDoc(record.text.value_or(QString()), record.schema.value_or(m_schema));
        if (!record.text && record.textKey) {
            document.awaitText(texts.value(*record.textKey));
            m_arrivingPins.emplace_back(*record.textKey, &document);
        }
        document.setCustomName(record.name);
        return document.tab();
    }
    for (const Kind hub : {Kind::server, Kind::erd, Kind::backups, Kind::compare}) {
        if (const WorkspaceTab tab{hub}; record.kind == tab.id())
            return tab;
    }
    if (!record.schema || !record.name)
        return std::nullopt;
    if (record.kind == "table")
        return WorkspaceTab::table(*record.schema, *record.name);
    if (record.kind == "design")
        return WorkspaceTab::design(*record.schema, *record.name);
    if (const auto kind = fromRawValue<ObjectKind>(record.objectKind.value_or(QString()));
        kind && record.kind == "object")
        return WorkspaceTab::object(*kind, *record.schema, *record.name);
    return std::nullopt;
}

} // namespace tovra
