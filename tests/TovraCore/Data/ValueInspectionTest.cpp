#include "TovraCore/Data/BinarySniffer.h"
#include "TovraCore/Data/JSONNode.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

QStringList outline(const JSONNode &node)
{
    QStringList lines{node.id + ' ' + node.key + ' ' + node.display};
    for (const JSONNode &child : node.children)
        lines += outline(child);
    return lines;
}

TEST(JSONNode, BuildsASortedTreeWithPaths)
{
    EXPECT_EQ(outline(JSONNode::parse(R"({"b": 1, "a": [true, null, {"x": "é\n"}]})").value()),
              QStringList({"$  {2}", "$.a a [3]", "$.a[0] [0] true", "$.a[1] [1] null", "$.a[2] [2] {1}",
                           "$.a[2].x x é\n", "$.b b 1"}));
    EXPECT_EQ(JSONNode::parse("42")->kind, JSONNode::Kind::number);
}

TEST(JSONNode, RewritingKeepsNumberTextAndEveryMember)
{
    const QString text = R"({ "n": [1.10, -0, 1E+2, 123456789012345678901234567890, -9007199254740993],
                              "d": 2, "d": 1, "e": {}, "s": "\/\u0000\"\ud83d\ude00" })";
    EXPECT_EQ(JSONNode::minified(text),
              R"({"d":2,"d":1,"e":{},"n":[1.10,-0,1E+2,123456789012345678901234567890,-9007199254740993],)"
              R"("s":"/\u0000\"😀"})");
    EXPECT_EQ(JSONNode::pretty(R"({"a":[1,[]]})"), "{\n  \"a\": [\n    1,\n    []\n  ]\n}");
}

TEST(JSONNode, ExplainsWhatIsNotJSON)
{
    for (const QString &text : {QString(), QString("{"), QString("1 2"), QString("1") + QChar(0) + 'x',
                                QString(QChar(0xD800)), QString(100'000, '[') + QString(100'000, ']')}) {
        EXPECT_FALSE(JSONNode::validationError(text).value_or("").isEmpty()) << text.left(9);
        EXPECT_FALSE(JSONNode::parse(text) || JSONNode::pretty(text)) << text.left(9);
    }
    EXPECT_THAT(*JSONNode::validationError("[1,\n]"), Has("line 2"));
}

TEST(BinarySniffer, NamesFilesByTheirFirstBytes)
{
    EXPECT_EQ(BinarySniffer::describe("0xffd8ffe0"), "JPEG image");
    EXPECT_EQ(BinarySniffer::describe("0x"), "Binary data");
    EXPECT_EQ(BinarySniffer::describe("0X1F8B"), std::nullopt);
    EXPECT_EQ(BinarySniffer::describeBytes("\x89PNG\r\n"), "PNG image");
}

} // namespace
} // namespace tovra::test
