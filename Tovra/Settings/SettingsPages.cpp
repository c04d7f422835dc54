#include "Tovra/Settings/SettingsPages.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Kit/Theme.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QPainter>

namespace tovra {

namespace {

struct TextSize
{
    const char *label;
    double scale;
};

constexpr TextSize textSizes[] = {{"85%", 0.85}, {"100%", 1.0}, {"115%", 1.15}, {"130%", 1.3}, {"150%", 1.5}};

/// One line of SQL in the editor's font, cut off at the end.
class FontPreview : public QWidget
{
public:
    FontPreview()
    {
        setObjectName("fontPreview");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Theme::follow(this, [this] { updateGeometry(); });
    }

    QSize sizeHint() const override { return {scaled(200), QFontMetrics(EditorFont::current()).height() + 16}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Palette::line());
        painter.setBrush(Palette::panel());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setFont(EditorFont::current());
        painter.setPen(Palette::text());
        const QRect inside = rect().adjusted(8, 8, -8, -8);
        const QString sql = "SELECT o.id, c.name FROM orders o JOIN customers c ON c.id = o.customer_id";
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(sql, Qt::ElideRight, inside.width()));
    }
};

/// Follows the setting: shows it now and whenever it changes, from this page or from anywhere else.
template <class T, class Show>
void showSetting(QWidget *control, const SettingKey<T> &key, Show show)
{
    show(Settings::shared().get(key));
    Settings::shared().watch(key, control, [control, &key, show] { show(Settings::shared().get(key)); });
}

Picker *settingPicker(const QString &name, const UIText &label, const QStringList &items,
                      const SettingKey<QString> &key)
{
    auto *picker = named(new Picker(items), name, label);
    showSetting(picker, key, [picker](const QString &stored) { picker->setCurrentIndex(picker->findText(stored)); });
    picker->onPick([picker, &key](int) { Settings::shared().set(key, picker->currentText()); });
    return picker;
}

Switch *settingSwitch(const QString &name, const UIText &title, const SettingKey<bool> &key)
{
    auto *toggle = named(new Switch(title), name);
    showSetting(toggle, key, [toggle](bool on) { toggle->setChecked(on); });
    toggle->onToggle([&key](bool on) { Settings::shared().set(key, on); });
    return toggle;
}

/// A stepper over a whole number. It never stores a value beyond its bounds.
template <class T>
NumberField *settingNumber(const QString &name, const UIText &label, int minimum, int maximum, int step,
                           const SettingKey<T> &key)
{
    auto *field = named(new NumberField(minimum, maximum, step), name, label);
    field->setGroupSeparatorShown(true);
    showSetting(field, key, [field](T stored) {
        const QSignalBlocker quiet(field);
        field->setValue(int(stored));
    });
    QObject::connect(field, &QSpinBox::valueChanged, field,
                     [&key](int value) { Settings::shared().set(key, T(value)); });
    return field;
}

QWidget *page(std::initializer_list<LayoutItem> sections)
{
    auto *content = Column(sections).spacing(20).margins(28, 24).widget();
    static_cast<QBoxLayout *>(content->layout())->addStretch();
    return content;
}

} // namespace

QWidget *settingsSection(const char *title, QWidget *content)
{
    return Column{
        title ? sectionTitle(title) : nullptr,
        Column{content}.margins(16, 14).on(Surface::Level::card),
    }
        .spacing(8)
        .widget();
}

QWidget *settingsCaption(const char *text)
{
    return named(new Label(text, TextStyle::caption, Palette::secondary), "caption")->wrapping();
}

QWidget *appearanceSettings()
{
    std::vector<Swatches::Swatch> swatches;
    for (const Palette::Accent &accent : Palette::accents()) {
        swatches.push_back(
            {accent.name, [accent] { return QColor::fromRgb(Palette::isDarkNow() ? accent.dark : accent.light); }});
    }
    auto *accents = named(new Swatches(swatches), "accent", "Accent colour");
    showSetting(accents, Preferences::accentColor, [accents](const QString &stored) {
        const auto all = Palette::accents();
        const auto found =
            std::ranges::find_if(all, [&](const Palette::Accent &accent) { return stored == accent.id; });
        accents->setCurrentIndex(found == all.end() ? 0 : int(found - all.begin()));
    });
    accents->onPick([](int index) { Settings::shared().set(Preferences::accentColor, Palette::accents()[index].id); });

    QStringList sizeLabels;
    for (const TextSize &size : textSizes)
        sizeLabels << size.label;
    auto *textSize = named(new Picker(sizeLabels), "textSize", "Text size");
    showSetting(textSize, Preferences::appTextScale, [textSize](double stored) {
        const auto found =
            std::ranges::find_if(textSizes, [&](const TextSize &size) { return qFuzzyCompare(size.scale, stored); });
        textSize->setCurrentIndex(found == std::end(textSizes) ? -1 : int(found - std::begin(textSizes)));
    });
    textSize->onPick([](int index) { Settings::shared().set(Preferences::appTextScale, textSizes[index].scale); });

    return page({
        settingsSection("Theme",
                        Column{
                            Form{{"Appearance", new AppearancePicker}}.labelWidth(130),
                            settingsCaption("True Black uses pure black surfaces — easiest on the eyes at "
                                            "night and on OLED displays."),
                            Form{{"Accent colour", Row{accents, stretch}}}.labelWidth(130),
                        }
                            .spacing(10)
                            .widget()),
        settingsSection("Accessibility",
                        Column{
                            Form{{"Text size", textSize}}.labelWidth(130),
                            settingsCaption("Scales text throughout Tovra. The query editor and results also zoom "
                                            "with ⌘+ / ⌘− / ⌘0."),
                        }
                            .spacing(10)
                            .widget()),
        settingsSection("Window",
                        Column{
                            settingSwitch("tintWindow", "Tint the window with the connection's colour",
                                          Preferences::tintWindowByEnvironment),
                            settingsCaption("Makes it obvious which environment you're in — Production tints red."),
                        }
                            .spacing(10)
                            .widget()),
    });
}

QWidget *editorSettings()
{
    auto *size = settingNumber("fontSize", "Size", 9, 30, 1, Preferences::editorFontSize);
    size->setSuffix(" pt");
    QStringList densities;
    for (const GridDensity density : allCases<GridDensity>())
        densities << label(density);

    return page({
        settingsSection(
            "Font",
            Column{
                Form{
                    {"Font",
                     settingPicker("fontFamily", "Font", EditorFont::families(), Preferences::editorFontFamily)},
                    {"Size", Row{size, stretch}},
                }
                    .labelWidth(130),
                new FontPreview,
                settingsCaption("Used by the query editor and result grids. Fonts like JetBrains Mono or Fira Code "
                                "appear here when installed."),
            }
                .spacing(10)
                .widget()),
        settingsSection(
            "Results grid",
            Column{
                Form{
                    {"Row density", settingPicker("density", "Row density", densities, Preferences::gridDensity)},
                    {"", settingSwitch("stripes", "Zebra stripes", Preferences::gridStripes)},
                    {"Default LIMIT",
                     Row{settingNumber("autoLimitRows", "Default LIMIT", 100, 100'000, 100, Preferences::autoLimitRows),
                         stretch}},
                }
                    .labelWidth(130),
                settingsCaption("SELECTs without a LIMIT get one, so a stray SELECT * can't pull a billion rows."),
            }
                .spacing(10)
                .widget()),
    });
}

QWidget *safetySettings()
{
    auto *threshold = settingNumber("bulkWriteThreshold", "Confirm UPDATE/DELETE affecting", 10, 1'000'000, 50,
                                    Preferences::bulkWriteThreshold);
    threshold->setSuffix("+ rows");
    // Fine steps for small counts, coarse ones from a thousand on.
    const auto chooseStep = [threshold] { threshold->setSingleStep(threshold->value() < 1000 ? 50 : 1000); };
    chooseStep();
    QObject::connect(threshold, &QSpinBox::valueChanged, threshold, chooseStep);

    return page({
        settingsSection("Write safety",
                        Column{
                            Form{{"Confirm UPDATE/DELETE affecting", Row{threshold, stretch}}},
                            settingsCaption("Always on: UPDATE/DELETE without WHERE, DROP and TRUNCATE ask first. Row "
                                            "counts are MySQL's estimate from EXPLAIN — nothing runs until you "
                                            "confirm."),
                        }
                            .spacing(10)
                            .widget()),
        settingsSection(
            "Per connection",
            settingsCaption("Safe mode and Read-only are set per connection, in Manage Connections (⌥⌘C).")),
    });
}

QWidget *shellSettings(AppModel &app)
{
    auto *path = named(new TextField("Auto-detect"), "mysqlshPath", "Custom mysqlsh path");
    showSetting(path, MySQLShell::pathSetting, [path](const QString &stored) { path->showText(stored); });
    path->onEdit([](const QString &text) { Settings::shared().set(MySQLShell::pathSetting, text); });

    auto *symbol = new SymbolView({}, {}, 16);
    auto *status = named((new Label)->wrapping()->selectable(), "shellStatus");
    auto *where = named((new Label({}, TextStyle::caption, Palette::secondary))->selectable(), "shellPath");
    auto *spinner = new Spinner;
    QWidget *statusRow =
        Row{aligned(symbol, Qt::AlignTop), spinner, grow(Column{status, where}.spacing(2))}.spacing(8).widget();
    auto *check = named(new Button("Check Again", Button::Role::secondary, "arrow.clockwise"), "checkAgain");
    check->onClick([&app] { app.checkShell(); });

    QWidget *content =
        Column{
            Form{{"Custom mysqlsh path", path}}.labelWidth(150),
            statusRow,
            Row{check, stretch},
            // While it is missing, the status line says where to get it.
            settingsCaption("Backups, restores, imports and stored-procedure results use MySQL Shell."),
        }
            .spacing(12)
            .widget();

    const auto showStatus = [&app, symbol, status, where, spinner] {
        using enum AppModel::ShellStatus::State;
        const AppModel::ShellStatus &shell = app.shellStatus();
        spinner->setVisible(shell.state == checking);
        symbol->setVisible(shell.state != checking);
        status->setVisible(shell.state != checking);
        where->setVisible(shell.state == ready && !shell.path.isEmpty());
        if (shell.state == ready) {
            symbol->setSymbol("checkmark.circle.fill", Palette::success);
            status->setInk(Palette::success);
            status->setText(shell.text);
            where->setText(shell.path);
        } else if (shell.state == missing) {
            symbol->setSymbol("xmark.octagon.fill", Palette::danger);
            status->setInk(Palette::danger);
            status->setText(shell.text);
        }
    };
    QObject::connect(&app, &AppModel::shellStatusChanged, content, showStatus);
    showStatus();
    return page({settingsSection("MySQL Shell", content)});
}

QWidget *storageSettings()
{
    const QString root = TovraPaths::root();
    auto *folder = named((new Label(root))->monospaced()->selectable()->wrapping(), "dataFolder");
    auto *show = named(new Button("Show in Finder", Button::Role::secondary, "folder"), "showFolder");
    show->onClick([root] { openOutside(root, "the data folder"); });
    return page({settingsSection("Storage",
                                 Column{
                                     Form{{"Data folder", folder}}.labelWidth(110),
                                     Row{show, stretch},
                                     settingsCaption("Connections (passwords stay in the Keychain), backup "
                                                     "jobs, history, snippets, alerts and logs."),
                                 }
                                     .spacing(12)
                                     .widget())});
}

} // namespace tovra
