#include "TovraCore/Data/JSONNode.h"

#include "TovraCore/Base/JSON.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace tovra {

namespace {

using Kind = JSONNode::Kind;

/// Trees are walked and destroyed recursively.
constexpr size_t maxDepth = 512;

class TreeBuilder final : public nlohmann::json_sax<nlohmann::json>
{
public:
    explicit TreeBuilder(const QString &text)
    {
        if (!QStringView(text).isValidUtf16())
            error = "Not UTF-8";
        else if (text.contains(QChar(0))) // which the reader would take for the end
            error = "A NUL character must be written as \\u0000";
        else
            nlohmann::json::sax_parse(text.toStdString(), this);
    }

    JSONNode root;
    std::optional<QString> error;

    bool null() override { return addScalar(Kind::null, "null"); }
    bool boolean(bool value) override { return addScalar(Kind::boolean, value ? "true" : "false"); }
    bool number_unsigned(number_unsigned_t value) override { return addScalar(Kind::number, QString::number(value)); }
    bool string(string_t &value) override { return addScalar(Kind::string, decoded(value)); }
    bool binary(binary_t &) override { return false; }
    bool start_object(size_t) override { return open(Kind::object); }
    bool start_array(size_t) override { return open(Kind::array); }

    /// Called only for a number with a minus sign.
    bool number_integer(number_integer_t value) override
    {
        return addScalar(Kind::number, value == 0 ? "-0" : QString::number(value));
    }

    /// The reader puts the locale's decimal separator into the text.
    bool number_float(number_float_t, const string_t &text) override
    {
        static const QRegularExpression separator("[^0-9eE+-]");
        return addScalar(Kind::number, QString::fromLatin1(text.c_str()).replace(separator, "."));
    }

    bool key(string_t &name) override
    {
        m_key = decoded(name);
        return true;
    }

    bool end_object() override
    {
        std::ranges::stable_sort(m_open.back()->children,
                                 [](const JSONNode &a, const JSONNode &b) { return a.key.toUtf8() < b.key.toUtf8(); });
        return close("{%1}");
    }

    bool end_array() override { return close("[%1]"); }

    bool parse_error(size_t, const std::string &, const nlohmann::json::exception &fault) override
    {
        const QString text = QString::fromUtf8(fault.what()).section("] ", 1);
        error = text.left(1).toUpper() + text.mid(1, 300);
        return false;
    }

private:
    static QString decoded(const std::string &utf8)
    {
        // Decoding drops a byte order mark at the very start, and here it would be part of the value.
        return QString::fromStdString(' ' + utf8).mid(1);
    }

    JSONNode &add(Kind kind)
    {
        if (m_open.empty())
            return root = {.id = "$", .kind = kind};
        JSONNode &parent = *m_open.back();
        const bool isMember = parent.kind == Kind::object;
        const QString key = isMember ? m_key : QString("[%1]").arg(parent.children.size());
        parent.children.push_back({.id = parent.id + (isMember ? "." : "") + key, .key = key, .kind = kind});
        return parent.children.back();
    }

    bool addScalar(Kind kind, const QString &text)
    {
        add(kind).display = text;
        return true;
    }

    bool open(Kind kind)
    {
        m_open.push_back(&add(kind));
        if (m_open.size() > maxDepth)
            error = QString("Nested more than %1 levels deep").arg(maxDepth);
        return !error;
    }

    bool close(const QString &display)
    {
        m_open.back()->display = display.arg(m_open.back()->children.size());
        m_open.pop_back();
        return true;
    }

    std::vector<JSONNode *> m_open;
    QString m_key;
};

/// `lineStart` is the line break and indentation of this level; empty for no layout.
void write(QByteArray &json, const JSONNode &node, const QByteArray &lineStart)
{
    if (node.kind == Kind::string)
        return JSON::appendString(json, node.display.toUtf8());
    if (!node.isContainer()) {
        json += node.display.toUtf8();
        return;
    }
    const bool isObject = node.kind == Kind::object;
    const QByteArray inner = lineStart.isEmpty() ? lineStart : lineStart + "  ";
    json += isObject ? '{' : '[';
    for (const JSONNode &child : node.children) {
        json += inner;
        if (isObject) {
            JSON::appendString(json, child.key.toUtf8());
            json += lineStart.isEmpty() ? ":" : ": ";
        }
        write(json, child, inner);
        json += &child == &node.children.back() ? lineStart : ",";
    }
    json += isObject ? '}' : ']';
}

std::optional<QString> rewritten(const QString &text, const QByteArray &lineStart)
{
    const auto tree = JSONNode::parse(text);
    if (!tree)
        return std::nullopt;
    QByteArray json;
    write(json, *tree, lineStart);
    return QString::fromUtf8(json);
}

} // namespace

std::optional<JSONNode> JSONNode::parse(const QString &text)
{
    TreeBuilder builder(text);
    return builder.error ? std::nullopt : std::optional(std::move(builder.root));
}

std::optional<QString> JSONNode::validationError(const QString &text)
{
    return TreeBuilder(text).error;
}

std::optional<QString> JSONNode::pretty(const QString &text)
{
    return rewritten(text, "\n");
}

std::optional<QString> JSONNode::minified(const QString &text)
{
    return rewritten(text, {});
}

} // namespace tovra
