#pragma once

#include <QWidget>

namespace tovra {

class Button;
class JobEditorState;
class Label;
class Picker;
class SecretField;
class Spinner;
class SymbolView;
class TextField;

/// The bucket of a backup job: service, bucket, folder, endpoint, region and keys, and a test of exactly these.
class CloudFields : public QWidget
{
    Q_OBJECT

public:
    explicit CloudFields(JobEditorState &state);

    void refresh();

private:
    JobEditorState &m_state;
    Picker *m_service;
    TextField *m_bucket;
    TextField *m_prefix;
    TextField *m_endpoint;
    TextField *m_region;
    TextField *m_accessKey;
    SecretField *m_secret;
    Button *m_test;
    Spinner *m_testing;
    SymbolView *m_resultSymbol;
    Label *m_result;
};

} // namespace tovra
