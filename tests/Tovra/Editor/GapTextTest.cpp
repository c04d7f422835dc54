#include "Tovra/Editor/GapText.h"

#include "TovraCore/Platform/Memory.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tovra::test {

namespace {

/// A text long enough to be held in chunks, whose units differ from their neighbours'.
QString varied(qsizetype length, char16_t first = u'a')
{
    QString text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(char16_t(first + i % 47));
    return text;
}

/// Reads the text through every way in, at the edges of its chunks near the probes, of what their views read past
/// them, and of the text; and checks that its chunks stay within their bounds.
void expectHolds(const GapText &text, const QString &expected, const char *step,
                 std::initializer_list<qsizetype> probes = {})
{
    ASSERT_EQ(text.size(), expected.size()) << step;
    ASSERT_EQ(text.mid(0, text.size()), expected) << step;
    const qsizetype size = expected.size();
    if (text.chunkCount() > 1) {
        for (const QStringView chunk : text.pieces(0, size)) {
            EXPECT_GE(chunk.size(), GapText::joinedBelow) << step << ": a chunk is too short";
            EXPECT_LE(chunk.size(), GapText::chunkedFrom) << step << ": a chunk is too long";
        }
    }
    std::vector<qsizetype> places{0, size / 2, size - 1};
    for (const qsizetype probe : probes) {
        const qsizetype at = std::clamp(probe, qsizetype(0), std::max(size - 1, qsizetype(0)));
        const qsizetype edge = text.chunkEnd(at), end = text.viewEnd(at);
        places.insert(places.end(), {at, edge - 1, edge, edge + 1, end - 1, end});
    }
    for (const qsizetype at : places) {
        if (at < 0 || at >= size)
            continue;
        EXPECT_EQ(text[at], expected[at]) << step << " at " << at;
        const QStringView from = text.from(at);
        // To the end, or past the chunk by as much as a view reads on.
        const qsizetype edge = text.chunkEnd(at);
        EXPECT_GT(edge, at) << step;
        EXPECT_EQ(from.size(), text.viewEnd(at)) << step;
        EXPECT_EQ(from.size(), std::min(size, edge + GapText::reach)) << step << " from " << at;
        EXPECT_EQ(from.sliced(at), QStringView(expected).sliced(at, from.size() - at)) << step << " from " << at;
        // Any window of the longest length, on either side of the position.
        for (const qsizetype start : {at - GapText::reach / 2, at, at - GapText::reach, at - 1}) {
            const qsizetype first = std::max(qsizetype(0), start), last = std::min(size, start + GapText::reach);
            EXPECT_EQ(text.around(first, last).sliced(first, last - first),
                      QStringView(expected).sliced(first, last - first))
                << step << " around " << first;
            QString appended = "x";
            text.appendTo(appended, first, last);
            EXPECT_EQ(QStringView(appended).sliced(1), QStringView(expected).sliced(first, last - first)) << step;
        }
        // The pieces of a span of any length, from the text's start or to its end.
        for (const auto &[first, last] : {std::pair{qsizetype(0), at}, std::pair{at, size}}) {
            qsizetype read = first;
            for (const QStringView piece : text.pieces(first, last)) {
                ASSERT_LE(read + piece.size(), last) << step;
                EXPECT_TRUE(piece == QStringView(expected).sliced(read, piece.size())) << step << " pieces " << first;
                read += piece.size();
            }
            EXPECT_EQ(read, last) << step << " pieces " << first;
        }
    }
}

TEST(GapTextTest, EditsInsideAtAndAcrossTheEdgesOfChunksLeaveTheTextAPlainStringWouldHold)
{
    QString expected = varied(3 * GapText::chunkedFrom + 12345);
    GapText text;
    text = expected;
    const auto edge = [&](qsizetype near) { return text.chunkEnd(near); };
    const QString longPiece = varied(GapText::reach + 4096, u'A'), paste = varied(2 * GapText::chunkedFrom, u'0');
    struct Edit
    {
        const char *step;
        std::function<qsizetype()> at;
        qsizetype removed;
        QString piece;
    };
    const Edit edits[] = {
        {"the first edit in the middle", [&] { return expected.size() / 2; }, 0, "x"},
        {"typing there", [&] { return expected.size() / 2 + 1; }, 0, "yz"},
        {"a key back", [&] { return expected.size() / 2 + 2; }, 1, ""},
        {"far before", [&] { return expected.size() / 4; }, 0, "abc"},
        {"far after", [&] { return expected.size() * 3 / 4; }, 2, "Q"},
        {"at a chunk's edge", [&] { return edge(expected.size() / 3); }, 0, "R"},
        {"just before an edge", [&] { return edge(expected.size() / 3) - 1; }, 1, "T"},
        {"where the view before an edge ends", [&] { return text.viewEnd(expected.size() / 3); }, 1, "V"},
        {"across an edge", [&] { return edge(expected.size() / 3) - 10; }, 20, "across"},
        {"across two edges", [&] { return edge(expected.size() / 5) - 10; }, GapText::chunkedFrom, "two"},
        {"at the start", [] { return qsizetype(0); }, 0, "S"},
        {"at the end", [&] { return expected.size(); }, 0, "E"},
        {"taking the end off", [&] { return expected.size() - 5; }, 5, ""},
        {"a piece longer than a view reads past its chunk", [&] { return edge(0) - 7; }, 0, longPiece},
        {"a long removal across an edge", [&] { return edge(expected.size() / 2) - GapText::reach; },
         2 * GapText::reach, "'"},
        {"a long paste", [&] { return expected.size() / 2 + 3; }, 0, paste},
        {"a long paste over an edge", [&] { return edge(expected.size() / 6) - 3; }, 6, paste},
        {"removing a chunk and more", [&] { return edge(0); }, GapText::chunkedFrom + 5, ""},
        {"down to a text of one chunk", [] { return qsizetype(10); }, expected.size() - 30, "s"},
        {"long again", [&] { return expected.size() / 2; }, 0, paste},
        {"and edited in its middle", [&] { return expected.size() / 2 + 7; }, 1, "m"},
        {"removing everything", [] { return qsizetype(0); }, expected.size(), ""},
        {"typing into nothing", [] { return qsizetype(0); }, 0, "a"},
        {"pasting into that", [] { return qsizetype(1); }, 0, paste},
    };
    for (const Edit &edit : edits) {
        const qsizetype at = edit.at();
        expected.replace(at, edit.removed, edit.piece);
        text.replace(at, edit.removed, edit.piece);
        expectHolds(text, expected, edit.step, {at, at + edit.piece.size(), at - GapText::reach});
    }
    EXPECT_EQ(text.whole(), expected);
}

// Keys typed into a chunk make it longer until it is split, and keys that delete make it shorter until it joins a
// neighbour; meanwhile the text reads as it should, across the edge too.
TEST(GapTextTest, AChunkThatGrowsIsSplitAndOneThatShrinksJoinsANeighbour)
{
    QString expected = varied(3 * GapText::chunkedFrom);
    GapText text;
    text = expected;
    const qsizetype at = text.chunkEnd(GapText::chunkedFrom) - 100;
    const QString piece = varied(64 * 1024, u'K');
    // The first edit makes the part of the chunk around it a chunk of its own.
    text.replace(at, 0, piece);
    expected.insert(at, piece);
    const qsizetype chunks = text.chunkCount();
    while (text.chunkCount() == chunks) {
        text.replace(at, 0, piece);
        expected.insert(at, piece);
        ASSERT_LT(expected.size(), 5 * GapText::chunkedFrom);
    }
    EXPECT_EQ(text.chunkCount(), chunks + 1);
    expectHolds(text, expected, "split", {at, at + piece.size()});
    const qsizetype shrunk = text.chunkCount();
    while (text.chunkCount() == shrunk) {
        text.replace(at, piece.size(), "");
        expected.remove(at, piece.size());
        ASSERT_GT(expected.size(), GapText::chunkedFrom);
    }
    EXPECT_EQ(text.chunkCount(), shrunk - 1);
    expectHolds(text, expected, "joined", {at - piece.size(), at});
}

TEST(GapTextTest, AnEditLeavesAStringThatSharesTheTextAsItWas)
{
    for (const qsizetype length : {GapText::chunkedFrom / 2, 3 * GapText::chunkedFrom}) {
        const QString before = varied(length);
        GapText text;
        text = before;
        EXPECT_EQ(text.whole().constData(), before.constData()) << "a text put in whole is that string";
        text.replace(before.size() / 2, 1, "x");
        const QString shared = text.whole();
        for (const qsizetype at : {shared.size() / 2, shared.size() / 3, qsizetype(0)}) {
            text.replace(at, 1, "y");
            EXPECT_EQ(shared, QString(before).replace(before.size() / 2, 1, "x")) << at;
        }
        EXPECT_EQ(before, varied(length));
    }
}

// Reading all of a text in chunks, as a run or a save does, joins them into one string, which the text is then held as
// and shares: an edit after it copies only the part around it, and leaves the string as it was.
TEST(GapTextTest, ReadingAllOfATextInChunksJoinsThemIntoAStringItShares)
{
    QString expected = varied(3 * GapText::chunkedFrom);
    GapText text;
    text = expected;
    for (const qsizetype at : {qsizetype(10), expected.size() / 2}) {
        text.replace(at, 1, "x");
        expected.replace(at, 1, "x");
    }
    ASSERT_FALSE(text.isOneString());
    const QString all = text.whole();
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(text.isOneString());
    EXPECT_EQ(text.whole().constData(), all.constData()) << "read again, it is the same string";
    expectHolds(text, expected, "joined");
    const qsizetype at = expected.size() / 3;
    text.replace(at, 0, "y");
    EXPECT_EQ(all, expected);
    expectHolds(text, QString(expected).insert(at, "y"), "edited after", {at});
    for (const QStringView piece : text.pieces(at, at + 1))
        EXPECT_LT(piece.size(), GapText::chunkLength) << "the edit copied more than the part around it";
}

// The string that a long text was put in as may be its last hold: an edit that copies a part of it hands it back, for
// the caller to free where that costs nothing, and frees none of it itself.
TEST(GapTextTest, AnEditHandsBackTheStringItsChunksWereStretchesOf)
{
    GapText text;
    text = varied(3 * GapText::chunkedFrom);
    const QChar *units = text.constData();
    EXPECT_TRUE(text.takeLetGo().empty());
    text.replace(text.size() / 2, 0, "x");
    const std::vector<QString> letGo = text.takeLetGo();
    ASSERT_EQ(letGo.size(), 1U);
    EXPECT_EQ(letGo.front().constData(), units);
    EXPECT_TRUE(text.takeLetGo().empty());
    text.replace(text.size() / 2 + 1, 0, "y");
    EXPECT_TRUE(text.takeLetGo().empty()) << "the edit fell in the part copied already";
}

// A long script as it was opened, or one that a worker holds too: an edit copies the part of the chunk around it, and
// the end of the one before when it falls in what that one's view reads past it, and the rest stays where it is.
TEST(GapTextTest, AnEditOfATextHeldElsewhereTooCopiesOnlyThePartsNearIt)
{
    const QString script = varied(5 * GapText::chunkedFrom);
    QString expected = script;
    GapText text;
    text = script;
    // How much of the text lies outside the memory of the other's chunks.
    const auto copiedUnits = [&](const std::vector<QStringView> &held) {
        qsizetype copied = 0;
        for (const QStringView piece : text.pieces(0, text.size())) {
            const bool isShared = std::ranges::any_of(held, [&](QStringView other) {
                return piece.data() >= other.data() && piece.data() + piece.size() <= other.data() + other.size();
            });
            copied += isShared ? 0 : piece.size();
        }
        return copied;
    };
    const std::vector<QStringView> whole{script};
    // Farther into a chunk than the view before it reads.
    const qsizetype middle = script.size() / 2 + GapText::chunkLength / 2, edge = text.chunkEnd(middle);
    text.replace(middle, 1, "x");
    expected.replace(middle, 1, "x");
    const qsizetype near = 2 * GapText::reach;
    EXPECT_GT(copiedUnits(whole), 0);
    EXPECT_LE(copiedUnits(whole), near) << "far from an edge";
    text.replace(edge + 3, 0, "y");
    expected.insert(edge + 3, "y");
    EXPECT_LE(copiedUnits(whole), 3 * near) << "just past an edge, which the view before reads past";
    expectHolds(text, expected, "edited as it was put in", {middle, edge});

    // A copy, such as a worker's, shares all chunks; an edit of either copies the part it changes.
    const GapText held = text;
    EXPECT_EQ(copiedUnits(held.pieces(0, held.size())), 0);
    const qsizetype far = script.size() / 5 + GapText::chunkLength / 2;
    text.replace(far, 2, "zz");
    EXPECT_GT(copiedUnits(held.pieces(0, held.size())), 0);
    EXPECT_LE(copiedUnits(held.pieces(0, held.size())), near);
    expectHolds(held, expected, "the copy, as it was");
    expectHolds(text, expected.replace(far, 2, "zz"), "the edited one", {far});
}

// A long change that starts by taking all of the text out, as a key typed over everything or the Undo of one, puts the
// rest in a piece at a time into the room reserved for it; taking new memory meanwhile copies all that is in so far.
TEST(GapTextTest, TakingAllOutKeepsTheRoomReservedForWhatGoesInAfter)
{
    const QString rest = varied(GapText::chunkedFrom - 4096);
    constexpr qsizetype piece = 32 * 1024;
    for (const qsizetype first : {qsizetype(0), piece}) {
        GapText text;
        text = QString("x").repeated(3);
        text.reserve(rest.size() + piece);
        text.replace(0, text.size(), rest.first(first));
        const QChar *units = text.constData();
        for (qsizetype at = first; at < rest.size(); at += piece)
            text.replace(at, 0, rest.sliced(at, std::min(piece, rest.size() - at)));
        EXPECT_EQ(text.constData(), units) << first;
        expectHolds(text, rest, first == 0 ? "after an empty first piece" : "after a first piece of the rest");
    }
}

/// How many bytes of the memory from `start` on, that long, are resident, a page at a time: of memory that came fresh
/// from the system, those written.
qsizetype residentBytes(const void *start, qsizetype length)
{
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = uintptr_t(start) & ~(page - 1), end = uintptr_t(start) + uintptr_t(length);
    std::vector<unsigned char> resident((end - first + page - 1) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void *>(first), end - first, resident.data()), 0);
    return qsizetype(std::ranges::count_if(resident, [](unsigned char flags) { return flags & 1; }) * page);
}

// A text whose string has as much memory spare as it holds, as one grown by appending can have. Its edits copy their
// chunks and write none of that memory: writing memory for the first time costs a page fault a page.
TEST(GapTextTest, AnEditWritesNoneOfTheMemorySpare)
{
    // Memory this long comes fresh from the system, none of it written.
    Memory::useAllocationPolicy();
    constexpr qsizetype length = 4 * GapText::chunkedFrom;
    const QString expected = varied(length);
    // Writing the text, a large page more for a system that backs memory with those.
    const qsizetype most = length * qsizetype(sizeof(QChar)) + 2 * 1024 * 1024;
    QString units;
    units.reserve(2 * length);
    units.append(expected);
    const QChar *memory = units.constData();
    GapText text;
    text = std::exchange(units, QString());
    QString edited = expected;
    const QString piece = varied(length / 32, u'A');
    for (const auto &[at, put] : {std::pair{qsizetype(0), QString("s")}, std::pair{length / 2, QString("m")},
                                  std::pair{length + 1, QString("e")}, std::pair{length / 3, piece}}) {
        text.replace(at, 0, put);
        edited.insert(at, put);
        EXPECT_LE(residentBytes(memory, 2 * length * qsizetype(sizeof(QChar))), most) << at;
    }
    expectHolds(text, edited, "edited", {length / 3, length / 2});
}

} // namespace

} // namespace tovra::test
