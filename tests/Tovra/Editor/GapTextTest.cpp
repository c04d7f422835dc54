#include "Tovra/Editor/GapText.h"

#include "TovraCore/Platform/Memory.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tovra::test {

namespace {

/// A text long enough to hold a gap, whose units differ from their neighbours'.
QString varied(qsizetype length, char16_t first = u'a')
{
    QString text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(char16_t(first + i % 47));
    return text;
}

/// Reads the text through every way in, at the edges of the gap, of what a view before it reads, and of the text.
void expectHolds(const GapText &text, const QString &expected, const char *step)
{
    ASSERT_EQ(text.size(), expected.size()) << step;
    ASSERT_EQ(text.mid(0, text.size()), expected) << step;
    const qsizetype size = expected.size(), gap = text.gap(), gapEnd = text.gapEnd();
    for (const qsizetype at : {qsizetype(0), gap - 1, gap, gap + 1, gapEnd - 1, gapEnd, size - 1}) {
        if (at < 0 || at >= size)
            continue;
        EXPECT_EQ(text[at], expected[at]) << step << " at " << at;
        const QStringView from = text.from(at);
        // To the end, or past the gap by as much as a view reads across it.
        EXPECT_GE(from.size(), std::min(size, std::max(at, gap) + std::min(GapText::reach, size - gap))) << step;
        EXPECT_EQ(from.sliced(at), QStringView(expected).sliced(at, from.size() - at)) << step << " from " << at;
        // Any window of the longest length, on either side of the position.
        for (const qsizetype start : {at - GapText::reach / 2, at, at - GapText::reach}) {
            const qsizetype first = std::max(qsizetype(0), start), last = std::min(size, start + GapText::reach);
            EXPECT_EQ(text.around(first, last).sliced(first, last - first),
                      QStringView(expected).sliced(first, last - first))
                << step << " around " << first;
            QString appended = "x";
            text.appendTo(appended, first, last);
            EXPECT_EQ(QStringView(appended).sliced(1), QStringView(expected).sliced(first, last - first)) << step;
        }
        // The two sides of a span of any length, from the text's start or to its end.
        for (const auto &[first, last] : {std::pair{qsizetype(0), at}, std::pair{at, size}}) {
            const auto [before, after] = text.sides(first, last);
            EXPECT_EQ(before.toString() + after.toString(), QStringView(expected).sliced(first, last - first))
                << step << " sides " << first;
        }
    }
}

TEST(GapTextTest, EditsAtBeforeAfterAndAcrossTheGapLeaveTheTextAPlainStringWouldHold)
{
    QString expected = varied(3 * GapText::gapFrom);
    GapText text;
    text = expected;
    text.reserve(expected.size() + expected.size() / 64);
    const auto gap = [&] { return text.gap(); };
    const QString longPiece = varied(GapText::reach + 4096, u'A');
    struct Edit
    {
        const char *step;
        std::function<qsizetype()> at;
        qsizetype removed;
        QString piece;
    };
    const Edit edits[] = {
        {"the first edit opens a gap in the middle", [&] { return expected.size() / 2; }, 0, "x"},
        {"typing at the gap", gap, 0, "yz"},
        {"a key back at the gap", [&] { return gap() - 1; }, 1, ""},
        {"a key forward at the gap", gap, 3, ""},
        {"far before the gap", [&] { return expected.size() / 4; }, 0, "abc"},
        {"far after the gap", [&] { return expected.size() * 3 / 4; }, 2, "Q"},
        {"just past what a view before the gap reads", [&] { return text.gapEnd() + 1; }, 1, "R"},
        {"across the gap", [&] { return gap() - 10; }, 20, "across"},
        {"at the start", [] { return qsizetype(0); }, 0, "S"},
        {"at the end", [&] { return expected.size(); }, 0, "E"},
        {"taking the end off", [&] { return expected.size() - 5; }, 5, ""},
        {"a piece longer than the gap", [&] { return expected.size() / 3; }, 0, longPiece},
        {"a long removal across the gap", [&] { return gap() - GapText::reach; }, 2 * GapText::reach, "'"},
        {"down to a text too short for a gap", [] { return qsizetype(10); }, 2 * GapText::gapFrom, "s"},
        {"long again", [&] { return expected.size() / 2; }, 0, varied(2 * GapText::gapFrom, u'0')},
        {"and edited in its middle", [&] { return expected.size() / 2 + 7; }, 1, "m"},
    };
    for (const Edit &edit : edits) {
        const qsizetype at = edit.at();
        expected.replace(at, edit.removed, edit.piece);
        text.replace(at, edit.removed, edit.piece);
        expectHolds(text, expected, edit.step);
    }
    // The gap goes towards where the next edit is likely a stretch at a time, and the text stays as it is.
    for (const qsizetype towards : {qsizetype(3), expected.size() - 2}) {
        for (int steps = 0; !text.moveGapTowards(towards, GapText::gapFrom); ++steps) {
            ASSERT_LT(steps, 4);
            expectHolds(text, expected, "a stretch of the gap's way");
        }
        EXPECT_EQ(text.gap(), towards);
        expectHolds(text, expected, "the gap at its place");
    }
    EXPECT_EQ(text.whole(), expected);
    text.replace(5, 0, "w");
    expectHolds(text, expected.insert(5, u'w'), "an edit after the gap closed");
}

// A text held whole, with no room to spare, such as a long script just loaded or one that an edit shortened: the gap
// still goes a stretch at a time, or the edit there would move all that lies between at once.
TEST(GapTextTest, TheGapOfATextWithoutRoomGoesAStretchAtATime)
{
    QString expected = varied(3 * GapText::gapFrom);
    GapText text;
    text = QString(expected.constData(), expected.size());
    ASSERT_LT(text.capacity() - text.size(), GapText::reach);
    const qsizetype stretch = GapText::gapFrom / 2;
    EXPECT_FALSE(text.moveGapTowards(0, stretch));
    EXPECT_EQ(text.gap(), expected.size() - stretch);
    expectHolds(text, expected, "a stretch of the gap's way");
    int steps = 1;
    while (!text.moveGapTowards(0, stretch))
        ASSERT_LT(++steps, 6);
    EXPECT_EQ(text.gap(), 0);
    text.replace(0, 1, "z");
    expectHolds(text, expected.replace(0, 1, u'z'), "an edit where the gap came");
}

TEST(GapTextTest, AnEditLeavesAStringThatSharesTheTextAsItWas)
{
    const QString before = varied(2 * GapText::gapFrom);
    GapText text;
    text = before;
    text.replace(before.size() / 2, 1, "x");
    const QString shared = text.whole();
    for (const qsizetype at : {shared.size() / 2, shared.size() / 3, qsizetype(0)}) {
        text.replace(at, 1, "y");
        EXPECT_EQ(shared, QString(before).replace(before.size() / 2, 1, "x")) << at;
    }
    EXPECT_EQ(before, varied(2 * GapText::gapFrom));
}

// A long change that starts by taking all of the text out, as a key typed over everything or the Undo of one, puts the
// rest in a piece at a time into the room reserved for it; taking new memory meanwhile copies all that is in so far.
TEST(GapTextTest, TakingAllOutKeepsTheRoomReservedForWhatGoesInAfter)
{
    const QString rest = varied(2 * GapText::gapFrom + 4096);
    constexpr qsizetype piece = 32 * 1024;
    for (const qsizetype first : {qsizetype(0), piece}) {
        GapText text;
        text = QString("x").repeated(3);
        // With the room that the gap keeps for a view before it to read across.
        text.reserve(rest.size() + GapText::reach + piece);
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

// A text whose string has as much memory spare as it holds, as one grown by appending can have. The gap takes only
// room to type into: moving a gap as long as the spare memory across the text would write all of that memory for the
// first time, a page fault at a time, which costs more than the move itself.
TEST(GapTextTest, AGapTakesRoomToTypeIntoNotAllTheMemorySpare)
{
    // Memory this long comes fresh from the system, none of it written.
    Memory::useAllocationPolicy();
    constexpr qsizetype length = 4 * GapText::gapFrom;
    const QString expected = varied(length);
    // Writing the text and the room that the gap may take, a large page more for a system that backs memory with those.
    const qsizetype most = (length + length / 64 + 2 * GapText::reach) * qsizetype(sizeof(QChar)) + 2 * 1024 * 1024;
    struct Opening
    {
        const char *step;
        std::function<void(GapText &)> open;
        qsizetype gap;
    };
    const Opening openings[] = {
        {"moving towards the start", [](GapText &text) { text.moveGapTowards(0, length); }, 0},
        {"an edit at the start", [&](GapText &text) { text.replace(0, 1, expected.first(1)); }, 1},
    };
    for (const auto &[opening, open, gap] : openings) {
        QString units;
        units.reserve(2 * length);
        units.append(expected);
        GapText text;
        text = std::exchange(units, QString());
        open(text);
        expectHolds(text, expected, opening);
        EXPECT_EQ(text.gap(), gap) << opening;
        EXPECT_LE(residentBytes(text.constData(), 2 * length * qsizetype(sizeof(QChar))), most) << opening;
        // A piece longer than the gap's room still goes in, and the text then holds it.
        const QString piece = varied(length / 32, u'A');
        text.replace(length / 2, 0, piece);
        expectHolds(text, QString(expected).insert(length / 2, piece), opening);
    }
}

} // namespace

} // namespace tovra::test
