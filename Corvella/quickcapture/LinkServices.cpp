#include "Corvella/quickcapture/LinkServices.h"

#include "Corvella/quickcapture/LinkClassification.h"
#include "Corvella/quickcapture/LinkEnricher.h"
#include "Corvella/quickcapture/LinkFetcher.h"
#include "Corvella/quickcapture/LinkSession.h"
#include "TessalineUtils/Clock.h"
#include "platform/places/PlaceService.h"

#include <QDir>

namespace corvella::LinkServices {

LinkTarget& keys() {
    static CanonicalLinkTarget target;
    return target;
}

LinkEnricher& enricher() {
    static LinkEnricher* shared = new LinkEnricher(
        [](QUrl url, bool includeTranscript) -> QCoro::Task<LinkFetcher::Result> {
            static LinkFetcher fetcher(LinkSession::shared(), platform::places::PlaceService::standard(),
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
