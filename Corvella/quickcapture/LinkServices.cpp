#include "Corvella/quickcapture/LinkServices.h"

#include "Corvella/quickcapture/LinkClassification.h"
#include "Corvella/quickcapture/LinkEnricher.h"
#include "Corvella/quickcapture/LinkFetcher.h"
#include "Corvella/quickcapture/LinkSession.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Logging.h"
#include "platform/places/MapServerPlaces.h"

#include <QDir>

CORVELLA_LOG(lcLinkServices, "LinkServices")

namespace corvella::LinkServices {

LinkTarget& keys() {
    static CanonicalLinkTarget target;
    return target;
}

platform::places::PlaceService& places() {
    // The deployment's map servers, bounded like every other request of a link fetch.
    static const std::unique_ptr<platform::places::PlaceService> configured =
        []() -> std::unique_ptr<platform::places::PlaceService> {
        platform::places::MapServers servers = platform::places::MapServers::fromConfiguration();
        qCInfo(lcLinkServices, "place search %s, map tiles %s", servers.search ? "configured" : "off",
               servers.tiles ? "configured" : "off");
        if (!servers.search && !servers.tiles) return nullptr;
        return std::make_unique<platform::places::MapServerPlaces>(
            std::move(servers),
            platform::places::MapServerPlaces::Limits{.maximumBytes = LinkSession::maximumDownloadBytes});
    }();
    return configured ? *configured : platform::places::PlaceService::standard();
}

LinkEnricher& enricher() {
    static LinkEnricher* shared = new LinkEnricher(
        [](QUrl url, bool includeTranscript) -> QCoro::Task<LinkFetcher::Result> {
            static LinkFetcher fetcher(LinkSession::shared(), places(),
                                       tessaline::Clock::system());
            auto fetching = fetcher.fetch(std::move(url), includeTranscript);
            co_return co_await std::move(fetching);
        },
        nullptr, tessaline::Clock::system());
    return *shared;
}

QString browserConfigHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg;
}

}  // namespace corvella::LinkServices
