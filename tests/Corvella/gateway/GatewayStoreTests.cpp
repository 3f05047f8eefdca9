#include "JSONPrinting.h"
#include "Corvella/gateway/RemoteGatewayStore.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keychain/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using corvella::gateway::RemoteGatewayStore;

namespace {

class GatewayStoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    tessaline::Preferences prefs{tmp.path() + "/prefs.conf"};
    platform::keychain::FakeSecretStore secrets;
    RemoteGatewayStore store{"com.corvella.remote-gateway", secrets, prefs};
};

TEST_F(GatewayStoreTest, ThePairingIsInThePreferencesAndItsSecretInTheKeyringOnly) {
    EXPECT_FALSE(store.pairedID());
    prefs.setValue("remote_gateway_id", "");
    EXPECT_FALSE(store.pairedID());

    prefs.setValue("remote_gateway_enabled", true);
    ASSERT_TRUE(store.writeSecret("gw1", "first"));
    ASSERT_TRUE(store.writeSecret("gw1", "second"));
    store.rememberPairing("gw1", "Desk");
    EXPECT_EQ(store.pairedID(), "gw1");
    EXPECT_EQ(store.secretRead("gw1").value, "second");
    EXPECT_EQ(store.gatewayName(), "Desk");
    EXPECT_TRUE(prefs.boolValue("remote_gateway_enabled"));
    // The secret never reaches the preferences file.
    prefs.sync();
    QFile file(prefs.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("second"));

    EXPECT_EQ(store.forgetPairing(), "gw1");
    store.removeSecret("gw1");
    EXPECT_FALSE(store.pairedID());
    EXPECT_EQ(store.secretRead("gw1").status, platform::keychain::SecretRead::Status::notFound);
    EXPECT_FALSE(prefs.contains("remote_gateway_id"));
    EXPECT_FALSE(prefs.contains("remote_gateway_name"));
    EXPECT_EQ(prefs.storedObject("remote_gateway_enabled"), QVariant(false));
    EXPECT_EQ(store.forgetPairing(), std::nullopt);  // nothing stored: still fine
}

TEST_F(GatewayStoreTest, ASecretTheKeyringRefusesIsNotKept) {
    for (auto fail : {&platform::keychain::FakeSecretStore::noService, &platform::keychain::FakeSecretStore::locked}) {
        secrets.*fail = true;
        EXPECT_FALSE(store.writeSecret("gw1", "s"));
        secrets.*fail = false;
        EXPECT_FALSE(secrets.contains("com.corvella.remote-gateway", "gw1"));
    }
}

}  // namespace
