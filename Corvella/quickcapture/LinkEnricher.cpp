#include "Corvella/quickcapture/LinkEnricher.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/quickcapture/LinkCardText.h"
#include "Corvella/quickcapture/LinkFetcher.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SafeFiles.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace corvella {

LinkEnricher::LinkEnricher(Fetch fetch, tessaline::Preferences* preferences, tessaline::Clock& clock)
    : fetch_(std::move(fetch)), preferences_(preferences), clock_(clock) {}

LinkEnricher::~LinkEnricher() = default;

bool LinkEnricher::isEnabled() const {
    tessaline::Preferences& store = preferences_ ? *preferences_ : tessaline::Preferences::standard();
    return store.boolValue(QString::fromLatin1(enabledKey), true);
}

bool LinkEnricher::needsEnrichment(const Note& note, const QDateTime& now) {
    if (!note.source || !note.source->url) return false;
    const QString scheme = QUrl(*note.source->url).scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return false;
    const std::optional<LinkCard>& card = note.source->link;
    // A card this build cannot read is another program's, kept as written: a fetched one would replace it.
    if (!card && note.source->keptParts.contains(u"link")) return false;
    if (!card) return true;
    if (card->url != *note.source->url) return true;
    if (card->kind == u"page" && !card->pageText) return true;
    if (LinkCards::isEmpty(*card))
        return card->fetchedAt.secsTo(now) > emptyCardRetrySeconds && note.createdAt.secsTo(now) < youngNoteSeconds;
    return false;
}

std::optional<QByteArray> LinkEnricher::safeThumbnail(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "jpeg" && format != "jpg" && format != "png" && format != "gif" && format != "webp")
        return std::nullopt;
    const QSize size = reader.size();
    // A thumbnail never needs more than this; a larger claim is a decompression bomb or a mistake.
    if (!size.isValid() || size.width() > 8192 || size.height() > 8192) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image)) return std::nullopt;
    return out;
}

QCoro::Task<bool> LinkEnricher::enrich(QUuid id, NotesLibrary& library) {
    if (!isEnabled()) co_return false;
    std::optional<Note> note = library.lookupNote(id);
    if (!note || !needsEnrichment(*note, clock_.now()) || !note->source || !note->source->url) co_return false;
    const QString address = *note->source->url;
    if (inFlight_.contains(id)) co_return false;
    inFlight_.insert(id);
    const bool wantsCaptions = note->transcript.isEmpty() && !note->audioFileName;

    auto fetching = fetch_(QUrl(address), wantsCaptions);
    LinkFetcher::Result result = co_await std::move(fetching);

    std::optional<Note> current = library.lookupNote(id);
    if (!current || !current->source || current->source->url != address) {
        inFlight_.remove(id);
        co_return false;
    }
    LinkCard card = result.card;
    if (result.image) {
        auto encoding =
            QtConcurrent::run(&tessaline::longJobs(), [bytes = *result.image] { return safeThumbnail(bytes); });
        const std::optional<QByteArray> jpeg = co_await std::move(encoding);
        // The note may have changed while the picture was decoded.
        current = library.lookupNote(id);
        if (!current || !current->source || current->source->url != address) {
            inFlight_.remove(id);
            co_return false;
        }
        if (jpeg) {
            const QString folder = library.store().noteFolder(id);
            tessaline::Paths::makePrivateFolder(folder);
            if (!tessaline::writeFileAtomicallyInside(library.store().directory,
                                                      folder + u'/' + QLatin1StringView(imageFileName), *jpeg))
                card.imageFileName = QString::fromLatin1(imageFileName);
        }
    }
    // Fresh details of the same address replace the card's own; what another program put in it stays.
    if (const auto& old = current->source->link; old && old->url == card.url) card.otherMembers = old->otherMembers;
    current->source->link = card;
    if (current->titleIsLink())
        if (std::optional<QString> title = LinkCards::suggestedTitle(card)) current->title = *title;
    if (current->transcript.isEmpty() && !current->audioFileName) {
        current->transcript = result.transcript;
        current->dropBlankSegments();
    }
    library.saveNote(*current, false);
    inFlight_.remove(id);
    co_return true;
}

std::optional<QUuid> LinkEnricher::nextDue(NotesLibrary& library) {
    if (due_.isEmpty()) {
        // Looked for again once the last found are taken: what was captured meanwhile comes in.
        const QDateTime now = clock_.now();
        QList<const Note*> found;
        for (const Note& note : library.notes())
            if (!triedThisRun_.contains(note.id) && needsEnrichment(note, now)) found << &note;
        std::ranges::stable_sort(found, [](const Note* a, const Note* b) { return a->createdAt > b->createdAt; });
        for (const Note* note : std::as_const(found)) due_ << note->id;
    }
    if (due_.isEmpty()) return std::nullopt;
    const QUuid id = due_.takeFirst();
    triedThisRun_.insert(id);
    return id;
}

QCoro::Task<> LinkEnricher::fetchInTurn(NotesLibrary& library) {
    while (isEnabled()) {
        const std::optional<QUuid> id = nextDue(library);
        if (!id) break;
        auto one = enrich(*id, library);
        co_await std::move(one);
    }
}

QCoro::Task<> LinkEnricher::enrichAll(NotesLibrary& library) {
    if (running_) {
        askedAgain_ = true;
        co_return;
    }
    running_ = true;
    do {
        askedAgain_ = false;
        std::vector<QCoro::Task<>> fetching;
        for (int i = 0; i < fetchesAtOnce; ++i) fetching.push_back(fetchInTurn(library));
        for (QCoro::Task<>& one : fetching) co_await std::move(one);
        triedThisRun_.clear();
        due_.clear();
    } while (askedAgain_ && isEnabled());
    running_ = false;
}

void LinkEnricher::enrichPending(NotesLibrary& library) {
    std::erase_if(batches_, [](const QCoro::Task<>& task) { return task.isReady(); });
    batches_.push_back(enrichAll(library));
}

}  // namespace corvella
