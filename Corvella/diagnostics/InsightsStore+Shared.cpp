#include "Corvella/diagnostics/InsightsStore.h"
#include "Corvella/diagnostics/InsightsViewModel.h"
#include "Corvella/shell/SyncedDefaults.h"

#include <QQmlEngine>

namespace corvella {

InsightsSharing InsightsSharing::over(SyncedDefaults& synced) {
    return {.setData = [&synced](const QByteArray& data, const QString& key) { synced.setData(data, key); },
            .keys = [&synced](const QString& prefix) { return synced.keys(prefix); },
            .data = [&synced](const QString& key) { return synced.data(key); },
            .cloud = &synced.cloud()};
}

InsightsStore& InsightsStore::shared() {
    static InsightsStore* store = [] {
        Environment env;
        env.sharing = InsightsSharing::over(SyncedDefaults::shared());
        return new InsightsStore(std::move(env));
    }();
    return *store;
}

void InsightsViewModel::registerQml() {
    static bool done = false;
    if (done) return;
    done = true;
    qmlRegisterSingletonType<InsightsViewModel>(
        "Corvella.Insights", 1, 0, "Insights",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new InsightsViewModel(InsightsStore::shared()); });
}

}  // namespace corvella
