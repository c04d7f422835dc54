#include "Tovra/Query/QueryQuestions.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Query/ParameterSheet.h"
#include "TovraCore/Base/Overloaded.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Rules.h"

namespace tovra {

namespace {

constexpr size_t listedConcerns = 200;
constexpr qsizetype listedLength = 2000;

QString concernList(const std::vector<Script::Concern> &concerns)
{
    if (concerns.size() == 1)
        return shortened(concerns.front().sql, 10 * listedLength);
    QStringList blocks;
    for (const Script::Concern &concern : concerns | std::views::take(listedConcerns))
        blocks << "-- " + concern.reason + '\n' + shortened(concern.sql, listedLength) + ';';
    if (concerns.size() > listedConcerns)
        blocks << "-- and " + grouped(concerns.size() - listedConcerns) + " more";
    return blocks.join("\n\n");
}

QWidget *destination(const QueryDocument &document)
{
    const ConnectionProfile &profile = document.session().profile();
    const QString place = profile.displayName() + (document.schema().isEmpty() ? "" : " › " + document.schema());
    const bool hasEnvironment = profile.environment != ConnectionEnvironment::none;
    return Row{hasEnvironment ? aligned(new EnvironmentPill(profile, true), Qt::AlignVCenter) : gap(0),
               grow((new Label(place, TextStyle::callout, Palette::secondary))->eliding(Qt::ElideMiddle))}
        .widget();
}

Sheet *writeSheet(QWidget *owner, const QueryDocument &document, const QueryRunner::WriteQuestion &question)
{
    const qsizetype count = std::ssize(question.concerns);
    const QString title = question.statementCount == 1
                              ? QString("Run this statement?")
                              : "Run these " + counted(question.statementCount, "statement") + '?';
    const QString reason =
        count == 1 ? question.concerns.front().reason : grouped(count) + " of them need a second look.";
    auto *sheet = named(new Sheet(owner, 560), "confirmation", title);
    Button *cancel = cancelButton(sheet);
    Column{
        sheetHeader("exclamationmark.triangle", title, reason + " Nothing has been run yet.", Palette::danger),
        (new SQLView(concernList(question.concerns)))->fitLines(10),
        Row{grow(destination(document)), cancel,
            named(new Button("Run", Button::Role::destructive), "confirm")->onClick([sheet] { sheet->accept(); })},
    }
        .spacing(16)
        .attachTo(sheet);
    cancel->setFocus();
    sheet->open();
    return sheet;
}

} // namespace

Sheet *askRunnerQuestion(QWidget *owner, QueryDocument &document)
{
    QueryRunner *runner = &document.runner();
    const auto agreeing = [runner](Sheet *sheet) {
        QObject::connect(sheet, &QDialog::accepted, runner, &QueryRunner::agree);
        return sheet;
    };
    const Overloaded open{
        [&](const QueryRunner::DiscardQuestion &question) {
            return agreeing(
                confirm(owner,
                        {.title = "Discard " + counted(question.changeCount, "pending change") + '?',
                         .message = "A new run replaces the results, with the edits that aren't committed yet.",
                         .action = "Discard and Run"},
                        [] {}));
        },
        [&](const QueryRunner::WriteQuestion &question) { return agreeing(writeSheet(owner, document, question)); },
        [&](const QueryRunner::ParameterQuestion &question) -> Sheet * {
            auto *sheet = new ParameterSheet(owner, question, runner->isExplaining() ? "Explain" : "Run");
            QObject::connect(sheet, &QDialog::accepted, runner, [runner, sheet] { runner->supply(sheet->values()); });
            sheet->open();
            return sheet;
        }};
    Sheet *sheet = std::visit(open, *runner->question());
    QObject::connect(sheet, &QDialog::rejected, runner, &QueryRunner::cancel);
    return sheet;
}

} // namespace tovra
