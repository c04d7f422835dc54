#include "TovraCore/SQL/Formatter.h"
#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/SQL/Splitter.h"
#include "tests/support/Test.h"

#include <random>

using namespace tovra;

namespace {

constexpr int rounds = 4000;

/// Seeded scripts of SQL's most awkward pieces, every other one cut off anywhere.
class Scripts
{
public:
    qsizetype below(qsizetype limit) { return qsizetype(m_random() % limit); }

    QString piece()
    {
        static const QStringList pieces =
            QString(
                "select |from |where |and |set |values|union all |explain |with |insert |begin |left join |count|"
                "t|end|x|1|1e|2.|.|.|,|(|)|;|;|$$|@|:|=|<|-|-|+|*|/|\\|'a;b'|'it''s'|'\\''|\"q\"|`n m`|'|`|é😀| | | |"
                "\n|\n\n|\r\n|\f|-- c\n|#c\n|/* c */|/*!50000 a */|/*|\nDELIMITER $$\n|\nDELIMITER ;\n|"
                "identified by |password|PASSWORD=|start slave |ed25519_password(|\nDELIMITER /*!*/;\n|/*!*/;|"
                "\nDELIMITER 'x'\n|'x'|\n\nwith |\n\ndesc|\n\nlock |grant |alter table |create table |fglob(")
                .split('|');
        return pieces[below(pieces.size())];
    }

    QString next()
    {
        QString script;
        for (qsizetype count = below(30); count >= 0; --count)
            script += piece();
        return below(2) ? script : script.left(below(script.size()));
    }

private:
    std::mt19937 m_random{20240501};
};

/// Each statement's code, and then all comments. Only keywords may change their case.
QStringList essence(const QString &script)
{
    QStringList texts;
    for (const SQL::Statement &statement : SQL::split(script)) {
        for (const SQLToken &token : SQLLexer::tokens(script.sliced(statement.location))) {
            if (token.location >= statement.length)
                break;
            const QString text = token.text.left(statement.length - token.location);
            texts << (token.kind == SQLToken::Kind::word && text != "t" ? text.toUpper() : text);
        }
        texts << "⏎";
    }
    for (const SQLToken &token : SQLLexer::tokens(script, true)) {
        if (token.kind == SQLToken::Kind::comment)
            texts << token.text.trimmed();
    }
    texts.removeAll("\f");
    // The delimiter /*!*/; reads as a comment, and formatting adds it where it was left out.
    texts.removeAll("/*!*/");
    return texts;
}

std::vector<SQLToken::Kind> kindsOfUnits(const QStringList &pieces)
{
    std::vector<SQLToken::Kind> kinds;
    auto open = SQLScanner::Open::nothing;
    for (const QString &piece : pieces) {
        SQLScanner scanner(piece, open);
        while (const auto token = scanner.next())
            kinds.insert(kinds.end(), token->text.size() - token->text.count(u'\n'), token->kind);
        open = scanner.open();
    }
    return kinds;
}

} // namespace

TEST(Fuzz, TokensCoverTheTextAlsoLineByLine)
{
    Scripts scripts;
    for (int round = 0; round < rounds; ++round) {
        const QString script = scripts.next();
        QString joined;
        for (const SQLToken &token : SQLLexer::tokens(script, true))
            joined += token.text;
        ASSERT_EQ(joined, script);
        ASSERT_EQ(kindsOfUnits(script.split('\n')), kindsOfUnits({script})) << script;
    }
}

TEST(Fuzz, AQuoteOrCommentReadAStretchAtATimeReadsAsWholeAndGoesOnFromAnyStretch)
{
    // Each unit's kind, and whether it is in a comment that a server runs.
    const auto units = [](SQLScanner &scanner) {
        std::vector<std::pair<SQLToken::Kind, bool>> units;
        while (const auto token = scanner.next())
            units.insert(units.end(), token->text.size(), {token->kind, token->isCodeComment()});
        return units;
    };
    Scripts scripts;
    for (int round = 0; round < rounds; ++round) {
        const QString script = scripts.next();
        SQLScanner whole(script);
        const auto expected = units(whole);
        for (const qsizetype longest : {1, 2, 5}) {
            SQLScanner stretched(script);
            stretched.setLongestToken(longest);
            ASSERT_EQ(units(stretched), expected) << script << longest;
            // From where any stretch of two starts inside a quote or a comment, the rest reads as it did.
            stretched.seek(0);
            while (const auto token = stretched.next()) {
                if (token->continues == SQLScanner::Open::nothing || longest != 2)
                    continue;
                SQLScanner resumed(script);
                resumed.setLongestToken(longest);
                resumed.seek(token->location, token->continues);
                const auto rest = units(resumed);
                ASSERT_TRUE(std::equal(rest.begin(), rest.end(), expected.end() - qsizetype(rest.size())))
                    << script << longest << token->location;
                ASSERT_EQ(rest.size(), expected.size() - token->location);
            }
        }
    }
}

TEST(Fuzz, FormattingChangesNoToken)
{
    Scripts scripts;
    int changed = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString script = scripts.next();
        const QString formatted = SQLFormatter::format(script);
        ASSERT_EQ(essence(formatted), essence(script)) << script << "\n=====\n" << formatted;
        changed += formatted != script;
    }
    EXPECT_GT(changed, rounds * 3 / 4);
}

TEST(Fuzz, RewritesLeaveTheVerdictAlone)
{
    Scripts scripts;
    for (int round = 0; round < rounds; ++round) {
        const QString sql = scripts.next();
        const QString limited = SQL::applyingDefaultLimit(sql, 5);
        ASSERT_EQ(SQL::risk(limited), SQL::risk(sql)) << sql;
        ASSERT_EQ(SQL::readOnlyViolation(limited), SQL::readOnlyViolation(sql)) << sql;
        ASSERT_EQ(SQL::leadingKeyword(SQL::redactingSecrets("DO " + sql)), "DO") << sql;
    }
}

TEST(Fuzz, FormattingAndMaskingTwiceChangeNothingMore)
{
    Scripts scripts;
    for (int round = 0; round < rounds; ++round) {
        const QString script = scripts.next();
        const QString formatted = SQLFormatter::format(script), masked = SQL::redactingSecrets(script);
        EXPECT_EQ(SQLFormatter::format(formatted), formatted) << script;
        EXPECT_EQ(SQL::redactingSecrets(masked), masked) << script;
    }
}

TEST(Fuzz, AFinderThatFollowsEditsAgreesWithAFreshOne)
{
    Scripts scripts;
    for (int round = 0; round < rounds / 10; ++round) {
        QString script = scripts.next() + scripts.next();
        SQL::StatementFinder finder;
        for (int edit = 0; edit < 30; ++edit) {
            const qsizetype position = scripts.below(script.size() + 1);
            script = script.left(position) + scripts.piece() + script.mid(position + scripts.below(3));
            finder.invalidate(position);
            const qsizetype cursor = scripts.below(script.size() + 1);
            ASSERT_EQ(finder.at(cursor, script), SQL::StatementFinder().at(cursor, script)) << script;
        }
    }
}
