#include "Corvella/settings/AboutYouModel.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskViewsServices.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <QVariantMap>

namespace corvella {

namespace {
std::function<QString()> coachFileChooser;

QString* aboutYouFieldOf(Profile& profile, const QString& key) {
    if (key == u"whoYouAre") return &profile.whoYouAre;
    if (key == u"whatYouDo") return &profile.whatYouDo;
    if (key == u"shortTermGoals") return &profile.shortTermGoals;
    if (key == u"longTermGoals") return &profile.longTermGoals;
    if (key == u"avoid") return &profile.avoid;
    return nullptr;
}
}  // namespace

AboutYouModel::AboutYouModel(QObject* parent)
    : AboutYouModel(
          TaskViewsServices::current().tasks(), TaskViewsServices::current().intelligence,
          TaskViewsServices::current().notes ? TaskViewsServices::current().notes
                                             : [] { return NotesLibrary::shared().notes(); },
          parent) {}

AboutYouModel::AboutYouModel(TasksLibrary& library, TaskIntelligence* intelligence, std::function<QList<Note>()> notes,
                             QObject* parent)
    : QObject(parent), library_(library), intelligence_(intelligence), notes_(std::move(notes)) {
    draft_ = Profile::empty(library_.clock().now());
    library_.reload();
    if (library_.profile() != draft_) setDraft(library_.profile());
    // A profile arriving from the library is already stored; writing it back would stamp it anew, and two
    // computers would go on rewriting it for each other.
    connect(&library_, &TasksLibrary::profileChanged, this, [this] {
        if (library_.profile() == draft_) return;
        draft_ = library_.profile();
        emit draftChanged();
    });
}

void AboutYouModel::setDraft(const Profile& profile) {
    draft_ = profile;
    library_.setProfile(draft_);
    // The store stamps the file's copy only; the draft keeps its time so it stays equal to the library's.
    library_.profileStore().save(draft_);
}

QString AboutYouModel::outcome() const {
    switch (outcome_) {
        case Outcome::none:
            return {};
        case Outcome::filled:
            return QStringLiteral("filled");
        case Outcome::nothingToFill:
            return QStringLiteral("nothingToFill");
        case Outcome::failed:
            return QStringLiteral("failed");
    }
    return {};
}

QString AboutYouModel::field(const QString& key) const {
    Profile copy = draft_;
    const QString* f = aboutYouFieldOf(copy, key);
    return f ? *f : QString();
}

void AboutYouModel::setField(const QString& key, const QString& text) {
    Profile next = draft_;
    QString* f = aboutYouFieldOf(next, key);
    if (!f || *f == text) return;
    *f = text;
    setDraft(next);
}

void AboutYouModel::fill() {
    fillFromNotes();
}

QCoro::Task<> AboutYouModel::fillFromNotes() {
    QPointer<AboutYouModel> self(this);
    TasksLibrary* library = &library_;
    isLearning_ = true;
    outcome_ = Outcome::none;
    failure_.clear();
    emit learningChanged();

    Outcome outcome = Outcome::filled;
    QString failure;
    const Profile current = library->profile();
    if (!current.hasBlankDraftedField()) {
        outcome = Outcome::nothingToFill;
    } else if (!intelligence_) {
        outcome = Outcome::failed;
        failure = TaskIntelligence::Failure{TaskIntelligence::FailureKind::service}.message();
    } else {
        const QString material = profileDraftingInput(current, notes_ ? notes_() : QList<Note>{});
        auto drafting = intelligence_->draftProfile(material);
        const auto drafted = co_await std::move(drafting);
        if (drafted) {
            // Merged into the profile as it is now, so answers typed meanwhile stay.
            library->updateProfile(*drafted);
        } else {
            outcome = Outcome::failed;
            failure = drafted.error().message();
        }
    }
    if (!self) co_return;
    outcome_ = outcome;
    failure_ = failure;
    isLearning_ = false;
    emit learningChanged();
}

CoachContextModel::CoachContextModel(QObject* parent) : CoachContextModel(CallContextStore::local(), parent) {}

CoachContextModel::CoachContextModel(CallContextStore store, QObject* parent)
    : QObject(parent), store_(std::move(store)), context_(store_.load()) {
    note_ = context_.notesFor(who_);
    // Putting a stored note into the editor is a change like typing, so it is written back.
    if (!note_.isEmpty()) storeNote();
}

QVariantList CoachContextModel::kinds() const {
    QVariantList out;
    for (CallWho w : {CallWho::prospect, CallWho::client, CallWho::team, CallWho::vendor, CallWho::candidate,
                      CallWho::personal, CallWho::community, CallWho::provider})
        out.append(QVariantMap{{QStringLiteral("value"), CallWhos::rawValue(w)},
                               {QStringLiteral("title"), CallWhos::title(w)}});
    return out;
}

void CoachContextModel::setWho(const QString& raw) {
    const auto who = CallWhos::fromRaw(raw);
    if (!who || *who == CallWho::other || *who == who_) return;
    who_ = *who;
    emit whoChanged();
    const QString stored = context_.notesFor(who_);
    if (stored == note_) return;
    note_ = stored;
    emit noteChanged();
    storeNote();
}

void CoachContextModel::setNote(const QString& text) {
    if (text == note_) return;
    note_ = text;
    emit noteChanged();
    storeNote();
}

void CoachContextModel::storeNote() {
    context_.setNotes(note_, who_);
    store_.save(context_);
}

QVariantList CoachContextModel::files() const {
    QVariantList out;
    for (const CallContext::File& f : context_.files)
        out.append(
            QVariantMap{{QStringLiteral("id"), f.id.toString(QUuid::WithoutBraces)}, {QStringLiteral("name"), f.name}});
    return out;
}

void CoachContextModel::setImportFailed(bool failed) {
    if (importFailed_ == failed) return;
    importFailed_ = failed;
    emit importFailedChanged();
}

void CoachContextModel::setChooserForTesting(std::function<QString()> chooser) {
    coachFileChooser = std::move(chooser);
}

void CoachContextModel::chooseFile() {
    const QString path = coachFileChooser ? coachFileChooser()
                                          : QFileDialog::getOpenFileName(nullptr, QString(), QDir::homePath(),
                                                                         tr("Text files (*.txt *.text *.md *.csv)"));
    if (!path.isEmpty()) addFile(path);
}

void CoachContextModel::addFile(const QString& pathOrUrl) {
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    QFile file(path);
    if (file.size() > importByteLimit || !file.open(QIODevice::ReadOnly)) {
        setImportFailed(true);
        return;
    }
    const QByteArray bytes = file.read(importByteLimit + 1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (bytes.size() > importByteLimit || decoder.hasError() ||
        !context_.addFile(file.fileName().section(u'/', -1), text)) {
        setImportFailed(true);
        return;
    }
    setImportFailed(false);
    store_.save(context_);
    emit filesChanged();
}

void CoachContextModel::removeFile(const QString& id) {
    context_.removeFile(QUuid::fromString(id));
    store_.save(context_);
    emit filesChanged();
}

}  // namespace corvella

#include "moc_AboutYouModel.cpp"
