#include "Corvella/window/LibraryState.h"

#include "Corvella/window/LibraryRoutes.h"

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

LibraryState::LibraryState(tessaline::Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {
    if (auto stored = preferences_.string(SettingsKeys::rawValue(SettingsKey::libraryRoute)))
        route_ = LibraryRoutes::fromStringID(*stored).value_or(LibraryRoute::all());
    if (auto stored = preferences_.string(SettingsKeys::rawValue(SettingsKey::libraryLayout)))
        storedLayouts_ = decodeLayouts(*stored);
}

void LibraryState::setRoute(const LibraryRoute& route) {
    if (route == route_) return;
    route_ = route;
    emit routeChanged();
    emit layoutChanged();
    SettingsKeys::writeString(LibraryRoutes::stringID(route_), SettingsKey::libraryRoute, preferences_);
    setHeadingScrolledAway(false);
}

void LibraryState::setOpenNote(const std::optional<QUuid>& id) {
    // Cleared before the change is told: a list shown again by it reports its own scroll then.
    setHeadingScrolledAway(false);
    if (id != openNote_) {
        openNote_ = id;
        emit openNoteChanged();
    }
}

void LibraryState::setOpenIdea(const std::optional<QUuid>& id) {
    if (id != openIdea_) {
        openIdea_ = id;
        emit openIdeaChanged();
    }
    setHeadingScrolledAway(false);
}

void LibraryState::setHeadingScrolledAway(bool value) {
    if (value == headingScrolledAway_) return;
    headingScrolledAway_ = value;
    emit isHeadingScrolledAwayChanged();
}

void LibraryState::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit queryChanged();
    // The search field looks through notes, so a search begun on a task or idea page lists all notes.
    if (!query_.isEmpty() && !LibraryRoutes::listsNotes(route_)) setRoute(LibraryRoute::all());
}

void LibraryState::setSearchFocus(int value) {
    if (value == searchFocus_) return;
    searchFocus_ = value;
    emit searchFocusChanged();
}

void LibraryState::setStoredLayouts(const QHash<QString, LibraryLayout>& layouts) {
    if (layouts != storedLayouts_) {
        storedLayouts_ = layouts;
        emit storedLayoutsChanged();
        emit layoutChanged();
    }
    SettingsKeys::writeString(encodeLayouts(storedLayouts_), SettingsKey::libraryLayout, preferences_);
}

void LibraryState::showNote(const QUuid& id) {
    // The reader opens only over a list of notes; elsewhere the note would be open but unseen.
    if (!LibraryRoutes::listsNotes(route_)) setRoute(LibraryRoute::all());
    setOpenNote(id);
}

void LibraryState::showIdea(const QUuid& id) {
    setRoute(LibraryRoute::ideas());
    setOpenNote(std::nullopt);
    setOpenIdea(id);
}

LibraryLayout LibraryState::layoutForRoute(const LibraryRoute& route) const {
    return storedLayouts_.value(LibraryRoutes::stringID(route), LibraryRoutes::defaultLayout(route));
}

void LibraryState::setLayout(LibraryLayout layout, const LibraryRoute& route) {
    if (layout == layoutForRoute(route)) return;
    QHash<QString, LibraryLayout> layouts = storedLayouts_;
    layouts.insert(LibraryRoutes::stringID(route), layout);
    setStoredLayouts(layouts);
}

void LibraryState::setRouteID(const QString& id) {
    if (auto route = LibraryRoutes::fromStringID(id)) setRoute(*route);
}

QString LibraryState::openNoteID() const {
    return openNote_ ? openNote_->toString(QUuid::WithoutBraces).toUpper() : QString();
}

void LibraryState::setOpenNoteID(const QString& id) {
    const QUuid parsed = QUuid::fromString(id);
    setOpenNote(parsed.isNull() ? std::nullopt : std::optional<QUuid>(parsed));
}

QString LibraryState::openIdeaID() const {
    return openIdea_ ? openIdea_->toString(QUuid::WithoutBraces).toUpper() : QString();
}

void LibraryState::setOpenIdeaID(const QString& id) {
    const QUuid parsed = QUuid::fromString(id);
    setOpenIdea(parsed.isNull() ? std::nullopt : std::optional<QUuid>(parsed));
}

void LibraryState::setCurrentLayout(const QString& layout) {
    if (auto l = libraryLayoutFromString(layout)) setLayout(*l, route_);
}

void LibraryState::showNoteID(const QString& id) {
    const QUuid parsed = QUuid::fromString(id);
    if (!parsed.isNull()) showNote(parsed);
}

void LibraryState::showIdeaID(const QString& id) {
    const QUuid parsed = QUuid::fromString(id);
    if (!parsed.isNull()) showIdea(parsed);
}

QHash<QString, LibraryLayout> LibraryState::decodeLayouts(const QString& text) {
    QHash<QString, LibraryLayout> layouts;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return layouts;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (auto layout = libraryLayoutFromString(it.value().toString())) layouts.insert(it.key(), *layout);
    return layouts;
}

QString LibraryState::encodeLayouts(const QHash<QString, LibraryLayout>& layouts) {
    QJsonObject object;
    for (auto it = layouts.begin(); it != layouts.end(); ++it) object.insert(it.key(), toString(it.value()));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace corvella

#include "moc_LibraryState.cpp"
