#include "Tovra/Editor/WordRuns.h"

#include "TovraCore/SQL/Scanner.h"

#include <gtest/gtest.h>

namespace tovra::test {

namespace {

/// A buffer's content, with its soft breaks as spaces, that edits change as a buffer's do, and the edges of its words
/// found by reading unit by unit.
class WordRunsTest : public ::testing::Test
{
protected:
    QString content;
    /// What the runs read, which each change of the content is handed to.
    GapText held;
    std::vector<qsizetype> softBreaks;
    WordRuns runs{held, softBreaks};

    bool isWord(qsizetype at) const { return at >= 0 && at < content.size() && SQLScanner::isWordUnit(content[at]); }
    bool parts(qsizetype at) const
    {
        return std::ranges::binary_search(softBreaks, at) && isWord(at - 1) && isWord(at + 1);
    }
    qsizetype readEnd(qsizetype at) const
    {
        if (!parts(at))
            return at;
        for (++at;; ++at) {
            while (isWord(at))
                ++at;
            if (!parts(at))
                return at;
        }
    }
    qsizetype readStart(qsizetype at) const
    {
        if (!parts(at - 1))
            return at;
        for (--at;; --at) {
            while (isWord(at - 1))
                --at;
            if (!parts(at - 1))
                return at;
        }
    }

    /// Puts the text in place of the span, with soft breaks before the offsets of it given.
    void edit(qsizetype position, qsizetype removed, const QString &text, std::vector<qsizetype> breaks = {})
    {
        std::erase_if(softBreaks, [&](qsizetype soft) { return soft >= position && soft < position + removed; });
        for (qsizetype &soft : softBreaks)
            soft += soft >= position ? text.size() - removed : 0;
        for (const qsizetype each : breaks)
            softBreaks.push_back(position + each);
        std::ranges::sort(softBreaks);
        content.replace(position, removed, text);
        for (const qsizetype each : breaks)
            content[position + each] = u' ';
        held = content;
        runs.follow(position, removed, text.size());
    }

    /// A hex value that soft breaks part every `piece` units, between two statements.
    void loadValue(qsizetype length, qsizetype piece)
    {
        QString text = "SELECT 1; SELECT 0x" + QString("0123456789abcdef").repeated(length / 16) + "; SELECT 2;";
        std::vector<qsizetype> breaks;
        for (qsizetype at = 19 + piece; at < 19 + length; at += piece + 1)
            breaks.push_back(at), text.insert(at, u' ');
        edit(0, content.size(), text, breaks);
    }

    /// Compares the edges found with those read, from each side of each soft break and from many other positions.
    void expectEdgesAsRead(const char *step)
    {
        std::vector<qsizetype> positions = softBreaks;
        for (qsizetype at = 0; at <= content.size(); at += 331)
            positions.push_back(at);
        for (const qsizetype soft : softBreaks)
            positions.push_back(soft + 1);
        for (const qsizetype at : positions) {
            ASSERT_EQ(runs.partsAWord(at), parts(at)) << step << " at " << at;
            ASSERT_EQ(runs.wordEnd(at), readEnd(at)) << step << " at " << at;
            ASSERT_EQ(runs.wordStart(at), readStart(at)) << step << " at " << at;
            // Everything the scanner may skip is inside a word.
            const qsizetype upTo = runs.inAWordUpTo(at);
            for (qsizetype unit = at; unit < upTo; ++unit)
                ASSERT_TRUE(isWord(unit) || parts(unit)) << step << " from " << at << " at " << unit;
        }
    }
};

TEST_F(WordRunsTest, EdgesOfAWordThatSoftBreaksPartFollowEachEdit)
{
    loadValue(60'000, 2'047);
    expectEdgesAsRead("load");
    // The value's pieces are skipped by whole stretches.
    EXPECT_GT(runs.inAWordUpTo(10'000), 50'000);

    struct Edit
    {
        const char *step;
        qsizetype position;
        qsizetype removed;
        QString text;
        std::vector<qsizetype> breaks;
    };
    const Edit edits[] = {
        {"a comma in the middle parts the value", 30'000, 0, ",", {}},
        {"and goes", 30'000, 1, "", {}},
        {"a digit at a stretch's edge", 4'096, 0, "7", {}},
        {"a space at the other edge of one", 8'191, 0, " ", {}},
        {"the space goes", 8'191, 1, "", {}},
        {"a soft break joins its pieces", 19 + 2'047, 1, "", {}},
        {"a soft break beside another unit than a digit", 6'000, 0, "-", {}},
        {"the dash goes", 6'000, 1, "", {}},
        {"a long span across stretches becomes short", 12'000, 20'000, "ab", {}},
        {"a long word with soft breaks goes in", 40'000, 0, QString("f").repeated(9'000), {3'000, 6'000}},
        {"a quote beside a soft break", 40'000 + 3'000, 0, "'", {}},
        {"the value's first digit goes", 19, 1, "", {}},
        {"a span that ends in a soft break goes", 1'000, 19 + 2 * 2'048 - 1'000, "", {}},
    };
    for (const Edit &each : edits) {
        edit(each.position, each.removed, each.text, each.breaks);
        expectEdgesAsRead(each.step);
    }
}

TEST_F(WordRunsTest, AnEditBesideAStretchReadsItAgain)
{
    // A load that shares its text grows the content without an edit, so its stretches are read when asked about, from
    // the start, 4,096 units each; these soft breaks stand at their edges.
    const std::vector<qsizetype> breaks{3'000, 8'191, 12'288, 18'000, 22'000};
    const std::tuple<const char *, qsizetype, qsizetype, QString> edits[] = {
        {"a comma after a stretch that ends in a soft break", 8'192, 0, ","},
        {"a comma before a stretch that starts with one", 12'287, 1, ","},
        {"a soft break at a stretch's start joins its pieces", 12'288, 1, ""},
        {"a long span goes across stretches", 5'000, 10'000, "'"},
    };
    for (const auto &[step, position, removed, text] : edits) {
        // A new load empties the content first.
        content.clear();
        held = content;
        softBreaks.clear();
        runs.follow(0, 0, 0);
        content = "SELECT 0x" + QString("0123456789abcdef").repeated(1'500) + "; SELECT 2;";
        for (const qsizetype soft : breaks)
            content[soft] = u' ';
        held = content;
        softBreaks = breaks;
        expectEdgesAsRead(step);
        edit(position, removed, text);
        expectEdgesAsRead(step);
    }
}

} // namespace

} // namespace tovra::test
