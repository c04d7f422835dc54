#include "Tovra/Query/AISettings.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/AI/AIClient.h"

namespace tovra {

AISettings::AISettings(AppModel &app)
    : m_app(app), m_shownProvider(app.ai().provider), m_enabled(named(new Switch("Use the AI assistant"), "enabled")),
      m_provider(named(new EnumPicker<AIProvider>, "provider", "Provider")), m_providerNote(note({})->selectable()),
      m_baseURL(named(new TextField, "baseURL")), m_model(named(new TextField, "model", "Model")),
      m_list(new Button("List Models")), m_models(named(new Picker, "models", "Available models")),
      m_key(named(new SecretField, "key", "API key")), m_saveKey(new Button("Save Key")),
      m_removeKey(iconButton("trash", "Remove the key")), m_link(new Button({}, Button::Role::plain)),
      m_test(new Button("Test Connection")), m_spinner(new Spinner), m_result(named(new Banner, "result"))
{
    m_keyRow = Row{grow(m_key), m_saveKey, m_removeKey}.spacing(6).widget();
    Column{
        m_enabled,
        Form{
            {"Provider", Column{m_provider, m_providerNote}.spacing(6)},
            {"API key", m_keyRow},
            {"Base URL", m_baseURL},
            {"Model", Column{Row{grow(m_model), m_list}.spacing(6), m_models}.spacing(6)},
            {"", Row{m_test, m_spinner, stretch, m_link}},
        },
        m_result,
        stretch,
    }
        .spacing(14)
        .attachTo(this);
    m_link->setInk(Palette::accent);
    m_models->setPlaceholderText("Choose a model");

    m_enabled->onToggle([this](bool on) { change([&](AIConfig &config) { config.enabled = on; }); });
    m_provider->onPick([this](AIProvider provider) {
        if (provider != m_shownProvider)
            m_app.setAI({.provider = provider, .enabled = m_app.ai().enabled});
    });
    m_baseURL->onEdit(
        [this](const QString &url) { change([&](AIConfig &config) { config.baseURL = url.trimmed(); }); });
    const auto setModel = [this](const QString &name) {
        change([&](AIConfig &config) { config.model = name.trimmed(); });
    };
    m_model->onEdit(setModel);
    m_models->onPick([this, setModel](int) { setModel(m_models->currentText()); });
    m_list->onClick([this] { listModels(); });
    m_test->onClick([this] { test(); });
    m_link->onClick([this] {
        const QString address = enumCase(m_shownProvider).keyURL;
        openOutside(address, address);
    });

    m_saveKey->onClick([this] { saveTypedKey(); })->setEnabled(false);
    m_removeKey->onClick([this] { storeKey({}); });
    addFocusShortcut(m_key, "↩", [this] { saveTypedKey(); });
    connect(m_key, &QLineEdit::textChanged, this,
            [this](const QString &key) { m_saveKey->setDisabled(key.trimmed().isEmpty()); });

    connect(&app, &AppModel::aiChanged, this, &AISettings::showConfig);
    showProvider();
    showConfig();
}

void AISettings::change(const std::function<void(AIConfig &)> &edit)
{
    AIConfig config = m_app.ai();
    edit(config);
    m_app.setAI(config);
}

void AISettings::showConfig()
{
    const AIConfig &config = m_app.ai();
    if (config.provider != m_shownProvider) {
        // The key was typed for the provider that is being left.
        saveTypedKey();
        m_shownProvider = config.provider;
        showProvider();
    }
    m_enabled->setChecked(config.enabled);
    for (const auto &[field, text] : {std::pair(m_baseURL, config.baseURL), std::pair(m_model, config.model)}) {
        if (field->text().trimmed() != text)
            field->showText(text);
    }
    m_models->setCurrentIndex(m_models->findText(config.model));

    // An answer would be about other settings.
    m_request = {};
    m_result->setText({});
    showBusy();
}

void AISettings::showProvider()
{
    const AIProviderCase provider = enumCase(m_shownProvider);
    m_provider->setValue(m_shownProvider);
    m_providerNote->setText(provider.freeNote);
    m_providerNote->setVisible(*provider.freeNote);
    m_baseURL->setPlaceholderText(provider.defaultBaseURL);
    m_model->setPlaceholderText(provider.defaultModel);
    m_models->clear();
    m_models->hide();
    m_link->setTitle(provider.needsKey ? "Get a key…" : "Download…");
    m_link->tip(QString(provider.keyURL))->setVisible(*provider.keyURL);

    m_keyRow->setVisible(provider.needsKey);
    showKeyState(false);
    if (provider.needsKey) {
        m_keyLookup = runInBackground(
            this, [provider] { return !AIKeys::key(provider.value).value_or(QString()).isEmpty(); },
            [this](Outcome<bool> isStored) {
                // A key that is there but can't be read, as in a locked keyring, is not a missing one.
                showKeyState(!isStored || *isStored);
                if (!isStored)
                    m_result->set(Banner::Tone::warning, isStored.error());
            });
    }
}

void AISettings::showKeyState(bool isStored)
{
    m_keyLookup = {};
    m_key->setPlaceholderText(nativeText(isStored ? "Stored in your Keychain" : "Paste your key"));
    m_removeKey->setVisible(isStored);
}

void AISettings::storeKey(const QString &key)
{
    m_app.storeSecret(key, AIKeys::keychainService, rawValue(m_shownProvider));
    m_key->setText({});
    showKeyState(!key.isEmpty());
}

void AISettings::saveTypedKey()
{
    if (const QString key = m_key->text().trimmed(); !key.isEmpty())
        storeKey(key);
}

void AISettings::listModels()
{
    saveTypedKey();
    m_result->setText({});
    m_request = runInBackground(
        this, [config = m_app.ai()](const TaskContext &task) { return AIClient::listModels(config, task.stopToken()); },
        [this](Outcome<QStringList> names) {
            m_models->setItems(names ? *names : QStringList());
            m_models->setCurrentIndex(m_models->findText(m_app.ai().model));
            m_models->setVisible(m_models->count() > 0);
            if (!names)
                m_result->set(Banner::Tone::error, names.error());
            else if (names->isEmpty())
                m_result->set(Banner::Tone::warning, "The provider lists no models.");
            showBusy();
        });
    showBusy();
}

void AISettings::test()
{
    saveTypedKey();
    m_result->setText({});
    const auto greet = [config = m_app.ai()](const TaskContext &task) {
        const AIConfig resolved = AIClient::resolveLocal(config, task.stopToken());
        AIClient::stream(
            resolved, "You are being tested for a connection.", {{AIMessage::Role::user, "Reply with the word OK."}},
            [](const QString &) {}, task.stopToken());
        return resolved.model;
    };
    m_request = runInBackground(this, greet, [this](Outcome<QString> model) {
        if (model)
            m_result->set(Banner::Tone::success, "Connected. " + *model + " answered.");
        else
            m_result->set(Banner::Tone::error, model.error());
        showBusy();
    });
    showBusy();
}

void AISettings::showBusy()
{
    m_spinner->setVisible(m_request.isRunning());
}

Sheet *showAISettings(QWidget *owner, AppModel &app)
{
    auto *sheet = named(new Sheet(owner, 520), "aiSettings", "AI Assistant");
    Column{
        sheetHeader("sparkles", "AI Assistant", "Only your schema and your own text are sent, never rows."),
        new AISettings(app),
        Row{stretch, (new Button("Done", Button::Role::primary))->onClick([sheet] { sheet->accept(); })},
    }
        .spacing(16)
        .attachTo(sheet);
    sheet->open();
    return sheet;
}

} // namespace tovra
