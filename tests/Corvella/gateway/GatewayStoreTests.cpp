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

TEST_F(GatewayStoreTest, PairedOnlyWithIdentifierAndSecret) {
    EXPECT_FALSE(store.gatewayID());
    prefs.setValue("remote_gateway_id", "gw1");
    EXPECT_FALSE(store.gatewayID());  // no secret

    prefs.setValue("remote_gateway_enabled", true);
    ASSERT_TRUE(store.save("gw1", "Desk", "first"));
    ASSERT_TRUE(store.save("gw1", "Desk", "second"));
    EXPECT_EQ(store.gatewayID(), std::pair(QString("gw1"), QString("second")));
    EXPECT_EQ(store.gatewayName(), "Desk");
    EXPECT_TRUE(prefs.boolValue("remote_gateway_enabled"));
    // The secret never reaches the preferences file.
    prefs.sync();
    QFile file(prefs.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("second"));

    store.forget();
    EXPECT_FALSE(store.gatewayID());
    EXPECT_FALSE(store.readSecret("gw1"));
    EXPECT_FALSE(prefs.contains("remote_gateway_id"));
    EXPECT_FALSE(prefs.contains("remote_gateway_name"));
    EXPECT_EQ(prefs.storedObject("remote_gateway_enabled"), QVariant(false));
    store.forget();  // nothing stored: still fine
}

TEST_F(GatewayStoreTest, AFailedSecretWriteStoresNothing) {
    for (auto fail : {&platform::keychain::FakeSecretStore::noService, &platform::keychain::FakeSecretStore::locked}) {
        secrets.*fail = true;
        EXPECT_FALSE(store.save("gw1", "Desk", "s"));
        EXPECT_FALSE(prefs.contains("remote_gateway_id"));
        secrets.*fail = false;
    }
}

}  // namespace
