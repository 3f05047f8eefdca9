#include "Corvella/library/NotesLibrary.h"

#include "Corvella/library/NotesLibraryLog.h"
#include "Corvella/notes/NoteAttachment.h"
#include "Corvella/notes/NoteMatching.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace corvella {

namespace {

struct AttachmentDescription {
    std::optional<QString> text;
    std::optional<QStringList> palette;
    std::optional<QStringList> keywords;
};

AttachmentDescription describeAttachmentFiles(AttachmentReader& reader, const QStringList& files) {
    AttachmentDescription out;
    QStringList texts;
    for (const QString& file : files)
        if (auto text = reader.extractAttachmentText(file)) texts << *text;
    QString joined = texts.join(QStringLiteral("\n\n"));
    if (!joined.isEmpty()) out.text = joined;

    auto image = std::find_if(files.cbegin(), files.cend(),
                              [](const QString& file) { return isImageFileName(QFileInfo(file).fileName()); });
    if (image != files.cend()) {
        // Only the first image counts; when it cannot be read, later ones are not tried.
        if (std::optional<QImage> thumbnail = reader.imageThumbnail(*image)) {
            out.palette = reader.imagePalette(*thumbnail, 5).mid(0, 5);
            out.keywords = reader.imageKeywords(*thumbnail, 5).mid(0, 5);
        }
    }
    return out;
}

NoteSource freshSource(const Note& note) {
    NoteSource source;
    source.kind = note.kind == NoteKind::meeting ? NoteSourceKind::meeting : NoteSourceKind::memo;
    source.capturedAt = note.createdAt;
    return source;
}

}  // namespace

Note NotesLibrary::createCaptureNote(const QString& title, const QString& body, NoteSource source,
                                     const std::optional<QUuid>& spaceID, const QStringList& files) {
    if (!source.selectedText && !source.extractedText && source.url) {
        if (std::optional<Note> existing = noteForLink(*source.url))
            return recaptureLink(*existing, body, *source.url, files);
    }
    Note note;
    note.id = QUuid::createUuid();
    for (const QString& file : files)
        if (auto name = store_.keepAttachment(file, note.id)) source.attachmentNames << *name;
    const QDateTime now = clock().now();
    note.kind = NoteKind::memo;
    note.createdAt = now;
    note.updatedAt = now;
    // Captures come from outside callers too (D-Bus, the browser bridge): no control character is kept.
    const QString plain = plainTitle(title);
    note.title = plainTitle(plain.isEmpty() ? Note::fallbackTitle(body, NoteKind::memo, now) : plain);
    note.body = body;
    note.captureState = CaptureState::filed;
    note.spaceID = spaceID;
    note.source = source;
    saveNote(note, false);
    describeAttachments(note);
    return note;
}

std::optional<Note> NotesLibrary::noteForLink(const QString& address) const {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return std::nullopt;
    const QString key = services_.linkTarget->canonicalKey(url);
    for (const Note& note : notes_) {
        if (note.captureState == CaptureState::archived || !note.source || !note.source->url) continue;
        if (services_.linkTarget->canonicalKey(QUrl(*note.source->url)) == key) return note;
    }
    return std::nullopt;
}

Note NotesLibrary::recaptureLink(Note existing, const QString& body, const QString& url, const QStringList& files) {
    QString extra = body;
    extra.remove(url);
    extra = extra.trimmed();
    if (!extra.isEmpty() && !existing.body.contains(extra)) {
        const QString trimmed = existing.body.trimmed();
        existing.body = trimmed.isEmpty() ? extra : trimmed + QStringLiteral("\n\n") + extra;
    }
    existing.createdAt = clock().now();
    saveNote(existing, true);
    std::optional<Note> saved = lookupNote(existing.id);
    Note current = saved ? *saved : existing;

    const QStringList known = current.source ? current.source->attachmentNames : QStringList();
    QStringList fresh;
    for (const QString& file : files)
        if (!known.contains(QFileInfo(file).fileName())) fresh << file;
    return fresh.isEmpty() ? current : appendCapture(fresh, current);
}

Note NotesLibrary::appendCapture(const QStringList& files, const Note& given) {
    std::optional<Note> note = lookupNote(given.id);
    if (!note) return given;
    QStringList kept;
    for (const QString& file : files)
        if (auto name = store_.keepAttachment(file, note->id)) kept << *name;
    if (kept.isEmpty()) return *note;
    if (!note->source) {
        Note shape = *note;
        shape.kind = given.kind;
        note->source = freshSource(shape);
    }
    note->source->attachmentNames << kept;
    saveNote(*note, true);
    const Note saved = lookupNote(note->id).value_or(*note);
    describeAttachments(saved);
    return saved;
}

Note NotesLibrary::appendDraft(const DraftContent& draft, const Note& given) {
    std::optional<Note> found = lookupNote(given.id);
    if (!found) return given;
    Note note = *found;
    if (!draft.bodyText.isEmpty()) {
        const QString trimmed = note.body.trimmed();
        note.body = trimmed.isEmpty() ? draft.bodyText : trimmed + QStringLiteral("\n\n") + draft.bodyText;
        saveNote(note, true);
        note = lookupNote(note.id).value_or(note);
    }
    if (draft.linkURL) note = setSourceURL(*draft.linkURL, note);
    const QStringList files = draft.files + draft.screenRecordings;
    return files.isEmpty() ? note : appendCapture(files, note);
}

Note NotesLibrary::setSourceURL(const std::optional<QString>& url, Note note) {
    if (!note.source) note.source = freshSource(note);
    note.source->url = url;
    saveNote(note, true);
    return lookupNoteIncludingTrash(note.id).value_or(note);
}

Note NotesLibrary::removeAttachment(const QString& name, const Note& given) {
    std::optional<Note> note = lookupNote(given.id);
    if (!note || !note->source || !note->source->attachmentNames.contains(name)) return given;
    store_.removeAttachment(name, note->id);
    note->source->attachmentNames.removeOne(name);
    if (store_.attachmentURLs(*note).isEmpty()) {
        note->source->extractedText.reset();
        note->source->palette.reset();
        note->source->keywords.reset();
    }
    saveNote(*note, true);
    const Note saved = lookupNote(note->id).value_or(*note);
    describeAttachments(saved);
    return saved;
}

void NotesLibrary::describeAttachments(const Note& note) {
    const QStringList files = store_.attachmentURLs(note);
    // Every change of a note's attachments makes earlier descriptions stale, even when none is left.
    const quint64 generation = ++attachmentGeneration_[note.id];
    if (!files.isEmpty()) describeInBackground(files, note.id, generation);
}

QCoro::Task<> NotesLibrary::describeInBackground(QStringList files, QUuid id, quint64 generation) {
    QPointer<NotesLibrary> self(this);
    AttachmentReader* reader = services_.attachmentReader;
    auto work = [reader, files] { return describeAttachmentFiles(*reader, files); };
    if (!describing_) describing_ = std::make_unique<QThreadPool>();
    QFuture<AttachmentDescription> running = QtConcurrent::run(describing_.get(), work);
    AttachmentDescription description = co_await running;
    // A description started before a later change of the attachments would bring back removed text.
    if (!self || attachmentGeneration_.value(id) != generation) co_return;
    std::optional<Note> current = lookupNote(id);
    if (!current || !current->source) co_return;
    current->source->extractedText =
        description.text ? std::optional(leadingGraphemes(*description.text, NoteSource::extractedTextLimit))
                         : std::nullopt;
    current->source->palette = description.palette;
    current->source->keywords = description.keywords;
    saveNote(*current, false);
}

}  // namespace corvella
