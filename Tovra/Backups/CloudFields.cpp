#include "Tovra/Backups/CloudFields.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/JobEditorState.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

using Test = JobEditorState::CloudTest::State;

} // namespace

CloudFields::CloudFields(JobEditorState &state)
    : m_state(state), m_service(named(new Picker, "service")), m_bucket(named(new TextField("my-backups"), "bucket")),
      m_prefix(named(new TextField("optional, e.g. mysql/prod"), "prefix")),
      m_endpoint(named(new TextField, "endpoint")), m_region(named(new TextField, "region")),
      m_accessKey(named(new TextField, "accessKeyID")), m_secret(named(new SecretField, "secretKey")),
      m_test(named(new Button("Test", Button::Role::secondary, "bolt.horizontal"), "testBucket")),
      m_testing(new Spinner(12)), m_resultSymbol(new SymbolView({}, Palette::success, 12)),
      m_result(named((new Label({}, TextStyle::callout))->wrapping(), "bucketTest"))
{
    QStringList services;
    for (const CloudTarget::Provider provider : allCases<CloudTarget::Provider>())
        services << label(provider);
    m_service->setItems(services);
    m_service->onPick([this](int index) {
        m_state.editCloud(
            [&](CloudTarget &cloud) { cloud.provider = allCases<CloudTarget::Provider>()[size_t(index)]; });
    });
    const auto bind = [this](TextField *field, QString CloudTarget::*member) {
        field->onEdit([this, member](const QString &text) {
            m_state.editCloud([&](CloudTarget &cloud) { cloud.*member = text; });
        });
    };
    bind(m_bucket, &CloudTarget::bucket);
    bind(m_prefix, &CloudTarget::prefix);
    bind(m_endpoint, &CloudTarget::endpoint);
    bind(m_region, &CloudTarget::region);
    bind(m_accessKey, &CloudTarget::accessKeyID);
    m_secret->onEdit([this](const QString &text) { m_state.setSecret(text); });
    m_test->onClick([this] { m_state.testCloud(); });

    Column{
        Form{
            {"Service", m_service},
            {"Bucket", m_bucket},
            {"Folder", m_prefix},
            {"Endpoint", m_endpoint},
            {"Region", m_region},
            {"Access key ID", m_accessKey},
            {"Secret access key", m_secret},
            {"", Row{aligned(m_test, Qt::AlignTop), aligned(m_testing, Qt::AlignVCenter),
                     aligned(m_resultSymbol, Qt::AlignTop), grow(m_result)}
                     .spacing(6)},
        }
            .labelWidth(120),
        note("MySQL Shell streams compressed chunks straight to the bucket in parallel, so even huge databases need no "
             "local disk. Restores read from the bucket the same way. Keys stay in your Keychain."),
    }
        .spacing(8)
        .attachTo(this);
    refresh();
}

void CloudFields::refresh()
{
    const CloudTarget &cloud = m_state.cloud();
    const CloudProviderCase provider = enumCase(cloud.provider);
    m_service->setCurrentIndex(int(cloud.provider));
    m_bucket->showText(cloud.bucket);
    m_prefix->showText(cloud.prefix);
    m_endpoint->showText(cloud.endpoint);
    m_endpoint->setPlaceholderText(provider.endpointHint);
    m_endpoint->setVisible(cloud.provider != CloudTarget::Provider::s3);
    m_region->showText(cloud.region);
    m_region->setPlaceholderText(provider.defaultRegion);
    m_accessKey->showText(cloud.accessKeyID);
    m_secret->showText(m_state.secret());
    m_secret->setPlaceholderText(m_state.hasStoredSecret() ? nativeText("Unchanged") : QString());

    const JobEditorState::CloudTest &test = m_state.cloudTest();
    m_test->setEnabled(m_state.cloudReady() && test.state != Test::testing);
    m_testing->setVisible(test.state == Test::testing);
    m_resultSymbol->setVisible(test.state == Test::ok || test.state == Test::failed);
    m_result->setVisible(test.state == Test::ok || test.state == Test::failed);
    if (test.state == Test::ok) {
        m_resultSymbol->setSymbol("checkmark.circle.fill", Palette::success);
        m_result->setText("Bucket reachable");
        m_result->setInk(Palette::success);
    } else if (test.state == Test::failed) {
        m_resultSymbol->setSymbol("xmark.octagon.fill", Palette::danger);
        m_result->setText(shortened(test.message, 300));
        m_result->setInk(Palette::danger);
    }
}

} // namespace tovra
