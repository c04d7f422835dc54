#include "TovraCore/SQL/Scanner.h"
#include "tests/support/Test.h"

using namespace tovra;

TEST(Lexer, CutsAnyText)
{
    // Each token as the initial of its kind and its text.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"a='it''s' -- x\r\nb", "w:a|y:=|s:'it''s'|_: |c:-- x\r|_:\n|w:b"},
        {R"('a\'b'"c\"`d\`e)", R"(s:'a\'b'|s:"c\"`d\`e)"},
        {R"(`a\`.`b``c`)", R"(q:`a\`|y:.|q:`b``c`)"},
        {"x--y#z", "w:x|y:-|y:-|w:y|c:#z"},
        {"x--", "w:x|c:--"},
        {"/*/ */1.2.3e-5/* a", "c:/*/ */|n:1.2.3e|y:-|n:5|c:/* a"},
        {"@@a😀b\f'\\", "y:@|y:@|w:a😀b|y:\f|s:'\\"},
    };
    for (const auto &[sql, expected] : cases) {
        QStringList tokens;
        for (const SQLToken &token : SQLLexer::tokens(sql, true))
            tokens << QString("wqsnyc_"[int(token.kind)]) + ':' + token.text;
        EXPECT_EQ(tokens.join('|'), expected);
    }
}

TEST(Lexer, CountsCodeUnitsAndUnquotesNames)
{
    const auto tokens = SQLLexer::tokens("sElEcT😀 /* c */ `m``y` select");
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[1].location, 17);
    EXPECT_EQ(tokens[1].identifier(), "m`y");
    EXPECT_FALSE(tokens[0].isWord("SELECT"));
    EXPECT_TRUE(tokens[2].isWord("SELECT"));
}
