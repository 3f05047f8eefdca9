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
// main thread; only the fetch itself runs elsewhere. A note is fetched at most once at a time, and one
// run over the pending notes at a time.
class LinkEnricher final : public LinkEnrichment {
public:
    static constexpr const char* enabledKey = "link_details_enabled";
    static constexpr const char* imageFileName = "link-thumbnail.jpg";
    static constexpr qint64 emptyCardRetrySeconds = 600;
    static constexpr qint64 youngNoteSeconds = 604'800;
    // The most fetches a run has under way at once.
    static constexpr int fetchesAtOnce = 4;

    // The fetch of one address; a link fetcher's in production.
    using Fetch = std::function<QCoro::Task<LinkFetcher::Result>(QUrl url, bool includeTranscript)>;

    // `preferences` null: the process-wide store, looked up at each read (tests swap it).
    LinkEnricher(Fetch fetch, tessaline::Preferences* preferences, tessaline::Clock& clock);
    ~LinkEnricher() override;

    bool isEnabled() const;
    static bool needsEnrichment(const Note& note, const QDateTime& now);

    // True when the note was updated and saved.
    QCoro::Task<bool> enrich(QUuid id, NotesLibrary& library);
    // Every note that needs it, newest first, `fetchesAtOnce` at a time, until none is left: notes that come
    // to need it meanwhile are taken in too. A note is fetched once a run (one a fetch left wanting waits
    // for the next run); asked again while a run goes, another run follows it.
    QCoro::Task<> enrichAll(NotesLibrary& library);
    void enrichPending(NotesLibrary& library) override;

    // Fetched image bytes as a JPEG: only JPEG, PNG, GIF and WebP pictures of sane size are decoded,
    // and they are written again, so bytes that are not such a picture are never stored.
    static std::optional<QByteArray> safeThumbnail(const QByteArray& bytes);

private:
    Fetch fetch_;
    tessaline::Preferences* preferences_;
    tessaline::Clock& clock_;
    // The next pending note of this run, newest first; none when no note is left.
    std::optional<QUuid> nextDue(NotesLibrary& library);
    QCoro::Task<> fetchInTurn(NotesLibrary& library);

    bool running_ = false;
    bool askedAgain_ = false;
    QSet<QUuid> inFlight_;
    QSet<QUuid> triedThisRun_;
    QList<QUuid> due_;
    std::vector<QCoro::Task<>> batches_;
};

}  // namespace corvella
