#include "Corvella/settings/VocabularyModel.h"

#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "Corvella/postprocess/VoiceTextProcessingOptions.h"
#include "Corvella/settings/SettingsSurfaces.h"
#include "TessalineUtils/Preferences.h"

#include <QCollator>
#include <QVariantMap>
#include <algorithm>

namespace corvella {

namespace {
const QString learningKey = QStringLiteral("voice_learn_corrections");
const QString learnedKey = QStringLiteral("voice_learned_dictionary");
QString text(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}
}  // namespace

VocabularyModel::VocabularyModel(QObject* parent) : VocabularyModel(tessaline::Preferences::standard(), parent) {}

VocabularyModel::VocabularyModel(tessaline::Preferences& prefs, QObject* parent)
    : QObject(parent), prefs_(prefs), entries_(VoiceTextProcessingOptions::customDictionary(prefs)) {
    reloadLearned();
    connect(&prefs_, &tessaline::Preferences::changed, this, [this](const QString& key) {
        // A write of the learned store during an edit would pull the edited row from under the fields.
        if (key == learnedKey && !editing_) reloadLearned();
        if (key == learningKey) emit rowsChanged();
    });
}

void VocabularyModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit rowsChanged();
}

QString VocabularyModel::filter() const {
    switch (filter_) {
        case Filter::typed:
            return QStringLiteral("typed");
        case Filter::learned:
            return QStringLiteral("learned");
        case Filter::all:
            break;
    }
    return QStringLiteral("all");
}

void VocabularyModel::setFilter(const QString& filter) {
    const Filter f = filter == u"typed" ? Filter::typed : filter == u"learned" ? Filter::learned : Filter::all;
    if (f == filter_) return;
    filter_ = f;
    emit rowsChanged();
}

bool VocabularyModel::showsLearned() const {
    return prefs_.boolValue(learningKey, false) && !learned_.isEmpty();
}

bool VocabularyModel::hasWords() const {
    return !entries_.isEmpty() || showsLearned();
}

QList<VocabularyModel::Row> VocabularyModel::visibleRows() const {
    const bool learnedShown = showsLearned();
    const Filter filter = learnedShown ? filter_ : Filter::all;
    QList<Row> rows;
    if (filter != Filter::learned)
        for (const Entry& e : entries_) rows.append({e, false});
    if (learnedShown && filter != Filter::typed)
        for (const Entry& e : learned_) rows.append({e, true});
    const QString q = query_.trimmed();
    if (q.isEmpty()) return rows;
    QList<Row> kept;
    for (const Row& r : rows)
        if (r.entry.id == editing_ || standardContains(r.entry.triggersText(), q) ||
            standardContains(r.entry.replacement, q))
            kept.append(r);
    return kept;
}

QVariantList VocabularyModel::rowsVariant() const {
    QVariantList out;
    for (const Row& r : visibleRows())
        out.append(QVariantMap{{QStringLiteral("id"), text(r.entry.id)},
                               {QStringLiteral("heard"), r.entry.triggersText()},
                               {QStringLiteral("written"), r.entry.replacement},
                               {QStringLiteral("learned"), r.isLearned},
                               {QStringLiteral("editing"), r.entry.id == editing_},
                               {QStringLiteral("selected"), selection_.contains(r.entry.id)}});
    return out;
}

QString VocabularyModel::editingText() const {
    return editing_ ? text(*editing_) : QString();
}

void VocabularyModel::reloadLearned() {
    QList<Entry> learned = LearnedDictionaryStore(prefs_).entries();
    const QCollator collator = standardCollator();
    std::stable_sort(learned.begin(), learned.end(), [&](const Entry& a, const Entry& b) {
        return collator.compare(a.triggersText(), b.triggersText()) < 0;
    });
    learned_ = std::move(learned);
    emit rowsChanged();
}

void VocabularyModel::saveEntries() {
    VoiceTextProcessingOptions::saveCustomDictionary(entries_, prefs_);
}

VocabularyModel::Entry* VocabularyModel::find(const QUuid& id, bool* isLearned) {
    for (Entry& e : entries_)
        if (e.id == id) {
            *isLearned = false;
            return &e;
        }
    for (Entry& e : learned_)
        if (e.id == id) {
            *isLearned = true;
            return &e;
        }
    return nullptr;
}

void VocabularyModel::addReplacement() {
    Entry entry;
    entry.id = QUuid::createUuid();
    query_.clear();
    if (filter_ == Filter::learned) filter_ = Filter::all;
    entries_.append(entry);
    saveEntries();
    startEditing(text(entry.id));
}

void VocabularyModel::startEditing(const QString& id) {
    const QUuid uuid = QUuid::fromString(id);
    selection_ = {uuid};
    editing_ = uuid;
    emit rowsChanged();
}

void VocabularyModel::commitEditing() {
    if (!editing_) return;
    editing_.reset();
    const auto before = entries_.size();
    entries_.removeIf([](const Entry& e) { return e.triggers.isEmpty() && e.replacement.isEmpty(); });
    if (entries_.size() != before) saveEntries();
    reloadLearned();
}

void VocabularyModel::setSelected(const QString& id, bool selected, bool extend) {
    const QUuid uuid = QUuid::fromString(id);
    if (!extend) selection_.clear();
    if (selected)
        selection_.insert(uuid);
    else
        selection_.remove(uuid);
    emit rowsChanged();
}

void VocabularyModel::update(const Entry& changed) {
    bool isLearned = false;
    Entry* held = find(changed.id, &isLearned);
    if (!held) return;
    *held = changed;
    if (!isLearned) {
        saveEntries();
    } else if (changed.isValid()) {
        // The learned store keeps valid words only: a field emptied mid-edit must not delete the word.
        LearnedDictionaryStore(prefs_).update(changed);
    }
    emit rowsChanged();
}

void VocabularyModel::setHeard(const QString& id, const QString& typed) {
    bool isLearned = false;
    if (Entry* held = find(QUuid::fromString(id), &isLearned)) {
        Entry changed = *held;
        changed.triggers = Entry::parseTriggers(typed);
        update(changed);
    }
}

void VocabularyModel::setWritten(const QString& id, const QString& typed) {
    bool isLearned = false;
    if (Entry* held = find(QUuid::fromString(id), &isLearned)) {
        Entry changed = *held;
        changed.replacement = typed.trimmed();
        update(changed);
    }
}

void VocabularyModel::requestRemoval(const QStringList& ids) {
    QSet<QUuid> set;
    for (const QString& id : ids) set.insert(QUuid::fromString(id));
    if (set.size() >= 2) {
        pendingRemoval_ = set;
        emit pendingRemovalChanged();
    } else if (set.size() == 1) {
        removeEntries(set);
    }
}

void VocabularyModel::requestRemovalOfSelection() {
    QStringList ids;
    for (const QUuid& id : selection_) ids << text(id);
    requestRemoval(ids);
}

void VocabularyModel::confirmRemoval() {
    const QSet<QUuid> ids = pendingRemoval_;
    cancelRemoval();
    if (!ids.isEmpty()) removeEntries(ids);
}

void VocabularyModel::cancelRemoval() {
    if (pendingRemoval_.isEmpty()) return;
    pendingRemoval_.clear();
    emit pendingRemovalChanged();
}

void VocabularyModel::removeSelected() {
    if (!selection_.isEmpty()) removeEntries(selection_);
}

void VocabularyModel::removeEntries(const QSet<QUuid>& ids) {
    const auto before = entries_.size();
    entries_.removeIf([&](const Entry& e) { return ids.contains(e.id); });
    if (entries_.size() != before) saveEntries();
    const LearnedDictionaryStore store(prefs_, &LearnedDictionaryStore::evidenceRules());
    for (const Entry& e : QList<Entry>(learned_))
        if (ids.contains(e.id)) store.remove(e);
    selection_.subtract(ids);
    if (editing_ && ids.contains(*editing_)) editing_.reset();
    reloadLearned();
}

}  // namespace corvella

#include "moc_VocabularyModel.cpp"
