#pragma once

#include "Corvella/library/LibraryServices.h"
#include "Corvella/quickcapture/LinkFetcher.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Clock;
class Preferences;
}  // namespace tessaline

namespace corvella {

struct Note;

// Gives the captured links of notes their cards, images, better titles and captions. Runs on the
// main thread; only the fetch itself runs elsewhere. A note is fetched at most once at a time, and a
// batch at a time.
class LinkEnricher final : public LinkEnrichment {
public:
    static constexpr const char* enabledKey = "link_details_enabled";
    static constexpr const char* imageFileName = "link-thumbnail.jpg";
    static constexpr qint64 emptyCardRetrySeconds = 600;
    static constexpr qint64 youngNoteSeconds = 604'800;

    // The fetch of one address; a link fetcher's in production.
    using Fetch = std::function<QCoro::Task<LinkFetcher::Result>(QUrl url, bool includeTranscript)>;

    // `preferences` null: the process-wide store, looked up at each read (tests swap it).
    LinkEnricher(Fetch fetch, tessaline::Preferences* preferences, tessaline::Clock& clock);
    ~LinkEnricher() override;

    bool isEnabled() const;
    static bool needsEnrichment(const Note& note, const QDateTime& now);

    // True when the note was updated and saved.
    QCoro::Task<bool> enrich(QUuid id, NotesLibrary& library);
    // The newest `limit` notes that need it, one after another; a second batch while one runs does nothing.
    QCoro::Task<> enrichBatch(int limit, NotesLibrary& library);
    void enrichPending(int limit, NotesLibrary& library) override;

    // Fetched image bytes as a JPEG: only JPEG, PNG, GIF and WebP pictures of sane size are decoded,
    // and they are written again, so bytes that are not such a picture are never stored.
    static std::optional<QByteArray> safeThumbnail(const QByteArray& bytes);

private:
    Fetch fetch_;
    tessaline::Preferences* preferences_;
    tessaline::Clock& clock_;
    bool batching_ = false;
    QSet<QUuid> inFlight_;
    std::vector<QCoro::Task<>> batches_;
};

}  // namespace corvella
