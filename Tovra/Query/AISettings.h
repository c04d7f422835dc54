#pragma once

#include "Tovra/Kit/Choices.h"
#include "Tovra/Model/Task.h"
#include "TovraCore/AI/AIConfig.h"

namespace tovra {

class AppModel;
class Banner;
class Button;
class Label;
class Sheet;
class TextField;

/// The assistant's switch, provider, model and key, without margins of its own. Every change is saved at once; a typed
/// key is saved by its button, before it is used, and when the page is left. A stored key is never shown.
class AISettings : public QWidget
{
    Q_OBJECT

public:
    explicit AISettings(AppModel &app);

protected:
    void hideEvent(QHideEvent *) override { saveTypedKey(); }

private:
    void change(const std::function<void(AIConfig &)> &edit);
    void showConfig();
    void showProvider();
    void showKeyState(bool isStored);
    void storeKey(const QString &key);
    void saveTypedKey();
    void listModels();
    void test();
    void showBusy();

    AppModel &m_app;
    AIProvider m_shownProvider;
    Switch *m_enabled;
    EnumPicker<AIProvider> *m_provider;
    Label *m_providerNote;
    TextField *m_baseURL;
    TextField *m_model;
    Button *m_list;
    Picker *m_models;
    TextField *m_key;
    Button *m_saveKey;
    Button *m_removeKey;
    QWidget *m_keyRow;
    Button *m_link;
    Button *m_test;
    QWidget *m_spinner;
    Banner *m_result;
    Task m_keyLookup;
    Task m_request;
};

/// Opens the page in a sheet.
Sheet *showAISettings(QWidget *owner, AppModel &app);

} // namespace tovra
