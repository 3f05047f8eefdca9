#include "Corvella/window/LibrarySidebarModel.h"

#include "Corvella/notelist/NoteFacets.h"
#include "Corvella/notelist/NoteListActions.h"

#include <QCoreApplication>

namespace corvella {

LibrarySidebarModel::LibrarySidebarModel(NotesLibrary& library, LibraryState& state, QObject* parent)
    : KeyedListModel(parent), library_(library), state_(state) {
    connect(&library_, &NotesLibrary::notesChanged, this, [this] {
        counts_.reset();
        refresh();
    });
    connect(&library_, &NotesLibrary::spacesChanged, this, &LibrarySidebarModel::refresh);
    refresh();
}

LibrarySidebarModel::NoteCounts LibrarySidebarModel::countNotes(const NotesLibrary& library) {
    NoteCounts counts;
    for (const Note& note : library.notes()) {
        if (note.captureState == CaptureState::archived) continue;
        ++counts.all;
        ++counts.facets[facetOf(note)];
        if (note.role == NoteRole::fleeting || note.role == NoteRole::taskOnly) ++counts.fleeting;
        if (note.spaceID) ++counts.spaces[*note.spaceID];
    }
    return counts;
}

QList<LibrarySidebarModel::Row> LibrarySidebarModel::rowsFor(const NotesLibrary& library,
                                                             const RouteCount& routeCount, const NoteCounts& counts) {
    const auto& [all, fleeting, facets, spaces] = counts;
    auto route = [](const LibraryRoute& r, int count, QColor tint = {}) { return std::tuple{r, count, tint}; };
    auto counted = [&](const LibraryRoute& r, QColor tint = {}) {
        const std::optional<int> count = routeCount ? routeCount(LibraryRoutes::stringID(r)) : std::nullopt;
        return route(r, count.value_or(-1), tint);
    };
    const QString notes = QCoreApplication::translate("LibrarySidebar", "Notes"),
                  ideas = QCoreApplication::translate("LibrarySidebar", "Ideas"),
                  tasks = QCoreApplication::translate("LibrarySidebar", "Tasks"),
                  spacesTitle = QCoreApplication::translate("LibrarySidebar", "Spaces");
    QList<std::pair<QString, std::tuple<LibraryRoute, int, QColor>>> plan;
    plan.append({notes, route(LibraryRoute::all(), all)});
    for (NoteFacet f : allNoteFacets) plan.append({notes, route(LibraryRoute::ofFacet(f), facets.value(f))});
    plan.append({notes, route(LibraryRoute::fleeting(), fleeting)});
    // The Archive page, with the Trash, shown inside this window.
    plan.append({notes, route(LibraryRoute::onSurface(SettingsSurface::archive), -1)});
    plan.append({ideas, counted(LibraryRoute::ideas())});
    plan.append({tasks, route(LibraryRoute::onSurface(SettingsSurface::today), -1, QColor(18, 182, 212))});
    for (TaskBucket b : {TaskBucket::next, TaskBucket::waiting, TaskBucket::later})
        plan.append({tasks, counted(LibraryRoute::tasks(b), QColor(0, 163, 175))});

    QList<Row> rows;
    for (const auto& [section, entry] : plan) {
        const auto& [r, count, tint] = entry;
        rows.append({section, LibraryRoutes::title(r), LibraryRoutes::symbolName(r), tint, count, r});
    }
    for (const Space& space : library.spaces())
        rows.append({spacesTitle, space.name, u"square.stack.3d.up"_qs, colorFromHex(space.color).value_or(QColor()),
                     spaces.value(space.id), LibraryRoute::ofSpace(space.id)});
    return rows;
}

void LibrarySidebarModel::refresh() {
    if (!counts_) counts_ = countNotes(library_);
    rows_ = rowsFor(library_, routeCount, *counts_);
    QStringList keys;
    QVariantList values;
    for (const Row& row : std::as_const(rows_)) {
        keys << LibraryRoutes::stringID(row.route);
        values << QVariant::fromValue(row);
    }
    applyRows(keys, values);
}

QHash<int, QByteArray> LibrarySidebarModel::roleNames() const {
    return {{SectionRole, "section"}, {TitleRole, "title"},   {SymbolRole, "symbol"}, {TintRole, "tint"},
            {CountRole, "count"},     {RouteRole, "routeID"}, {SpaceRole, "spaceID"}};
}

QVariant LibrarySidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    // The row as the view last heard of it, so every step of an update reads consistent rows.
    const Row row = valueAt(index.row()).value<Row>();
    switch (role) {
        case SectionRole:
            return row.section;
        case TitleRole:
            return row.title;
        case SymbolRole:
            return row.symbol;
        case TintRole:
            return row.tint;
        case CountRole:
            return row.count;
        case RouteRole:
            return LibraryRoutes::stringID(row.route);
        case SpaceRole:
            return row.route.kind == LibraryRoute::Kind::space ? NoteListActions::dragText(row.route.space) : QString();
        default:
            return {};
    }
}

int LibrarySidebarModel::rowOf(const QString& routeID) const {
    const auto route = LibraryRoutes::fromStringID(routeID);
    return route ? KeyedListModel::rowOf(LibraryRoutes::stringID(*route)) : -1;
}

QString LibrarySidebarModel::titleFor(const QString& routeID) const {
    const auto route = LibraryRoutes::fromStringID(routeID);
    if (!route) return {};
    // The filter row names "all" and "fleeting" by their short names.
    if (route->kind == LibraryRoute::Kind::all) return QCoreApplication::translate("LibraryNotesView", "All");
    if (route->kind == LibraryRoute::Kind::fleeting) return QCoreApplication::translate("LibraryNotesView", "Fleeting");
    return LibraryRoutes::title(*route);
}

QString LibrarySidebarModel::symbolFor(const QString& routeID) const {
    const auto route = LibraryRoutes::fromStringID(routeID);
    return route ? LibraryRoutes::symbolName(*route) : QString();
}

void LibrarySidebarModel::appeared() {
    if (reloadCounts) reloadCounts();
    refresh();
}

void LibrarySidebarModel::manageSpaces() {
    if (manageSpacesAction) manageSpacesAction();
}

void LibrarySidebarModel::select(const QString& routeID) {
    if (auto route = LibraryRoutes::fromStringID(routeID)) state_.setRoute(*route);
    state_.setOpenNote(std::nullopt);
    state_.setOpenIdea(std::nullopt);
}

bool LibrarySidebarModel::dropOnSpace(const QString& spaceID, const QStringList& texts) {
    const QUuid id = QUuid::fromString(spaceID);
    if (id.isNull()) return false;
    return NoteListActions::dropOnSpace(library_, texts, id);
}

void LibrarySidebarModel::setDropTarget(const QString& spaceID, bool entered) {
    QString next = dropTarget_;
    if (entered)
        next = spaceID;
    else if (dropTarget_ == spaceID)
        next.clear();
    if (next == dropTarget_) return;
    dropTarget_ = next;
    emit dropTargetChanged();
}

}  // namespace corvella

#include "moc_LibrarySidebarModel.cpp"
