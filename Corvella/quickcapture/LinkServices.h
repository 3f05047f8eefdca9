#pragma once

#include <QString>

namespace platform::places {
class PlaceService;
}

namespace corvella {

class LinkEnricher;
class LinkTarget;

// The process's one link pipeline (session, fetcher, enrichment), made on first use on the main thread.
namespace LinkServices {

LinkTarget& keys();
LinkEnricher& enricher();
// Place search and map pictures of place cards: the configured map servers, else none.
platform::places::PlaceService& places();
// Where Chromium-family browsers keep their folders: $XDG_CONFIG_HOME, else ~/.config.
QString browserConfigHome();

}  // namespace LinkServices

}  // namespace corvella
