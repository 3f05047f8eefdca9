#include "Corvella/window/LibraryRoutes.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notelist/NoteFacets.h"

#include <QCoreApplication>

namespace corvella {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("LibraryRoute", text);
}

struct SurfaceInfo {
    SettingsSurface surface;
    const char* raw;
    const char* title;
    const char* symbol;
};
constexpr SurfaceInfo surfaces[] = {
    {SettingsSurface::dictation, "dictation", "Dictation", "mic.fill"},
    {SettingsSurface::keyboard, "keyboard", "Keyboard", "keyboard.fill"},
    {SettingsSurface::languages, "languages", "Languages", "globe"},
    {SettingsSurface::vocabulary, "vocabulary", "Vocabulary", "character.book.closed.fill"},
    {SettingsSurface::history, "history", "History", "clock.fill"},
    {SettingsSurface::rewriting, "rewriting", "Rewriting", "sparkles"},
    {SettingsSurface::style, "style", "Style", "textformat"},
    {SettingsSurface::recording, "recording", "Recording", "record.circle"},
    {SettingsSurface::calendar, "calendar", "Calendar", "calendar"},
    {SettingsSurface::notes, "notes", "Notes", "note.text"},
    {SettingsSurface::archive, "archive", "Archived", "archivebox"},
    {SettingsSurface::capture, "capture", "Capture", "square.and.arrow.down"},
    {SettingsSurface::aboutYou, "aboutYou", "About you", "person.crop.circle.fill"},
    {SettingsSurface::general, "general", "General", "gearshape.fill"},
    {SettingsSurface::insights, "insights", "Insights", "chart.bar.fill"},
    {SettingsSurface::about, "about", "About", "info.circle.fill"},
    {SettingsSurface::today, "today", "Today", "sun.max.fill"},
    {SettingsSurface::tasks, "tasks", "Tasks", "checklist"},
};
const SurfaceInfo& info(SettingsSurface s) {
    for (const auto& i : surfaces)
        if (i.surface == s) return i;
    return surfaces[0];
}

QString canonicalUuid(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

QString LibraryRoutes::surfaceRaw(SettingsSurface s) {
    return QString::fromLatin1(info(s).raw);
}
std::optional<SettingsSurface> LibraryRoutes::surfaceFromRaw(const QString& raw) {
    for (const auto& i : surfaces)
        if (raw == QLatin1StringView(i.raw)) return i.surface;
    return std::nullopt;
}
QString LibraryRoutes::surfaceTitle(SettingsSurface s) {
    return QCoreApplication::translate("SettingsSurface", info(s).title);
}
QString LibraryRoutes::surfaceSymbol(SettingsSurface s) {
    return QString::fromLatin1(info(s).symbol);
}
QString LibraryRoutes::stringID(const LibraryRoute& route) {
    using Kind = LibraryRoute::Kind;
    switch (route.kind) {
        case Kind::all:
            return QStringLiteral("all");
        case Kind::fleeting:
            return QStringLiteral("fleeting");
        case Kind::ideas:
            return QStringLiteral("ideas");
        case Kind::facet:
            return QStringLiteral("facet.") + toString(route.facet);
        case Kind::space:
            return QStringLiteral("space.") + canonicalUuid(route.space);
        case Kind::tasks:
            return QStringLiteral("tasks.") + TaskBuckets::rawValue(route.bucket);
        case Kind::surface:
            return QStringLiteral("surface.") + surfaceRaw(route.surface);
    }
    return QStringLiteral("all");
}

std::optional<LibraryRoute> LibraryRoutes::fromStringID(const QString& text) {
    // Leading dots are skipped; the text is cut once, at the first dot after a non-empty head.
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'.') ++start;
    if (start == text.size()) return std::nullopt;
    const qsizetype dot = text.indexOf(u'.', start);
    const QString head = dot < 0 ? text.mid(start) : text.mid(start, dot - start);
    const QString payload = dot < 0 ? QString() : text.mid(dot + 1);

    if (head == u"all") return LibraryRoute::all();
    if (head == u"fleeting") return LibraryRoute::fleeting();
    if (head == u"ideas") return LibraryRoute::ideas();
    if (head == u"facet") {
        if (auto f = noteFacetFromString(payload)) return LibraryRoute::ofFacet(*f);
        return std::nullopt;
    }
    if (head == u"space") {
        const QUuid id = QUuid::fromString(payload);
        // QUuid also takes braces; the stored form never has them.
        if (id.isNull() || payload.size() != 36) return std::nullopt;
        return LibraryRoute::ofSpace(id);
    }
    if (head == u"tasks") {
        if (auto b = TaskBuckets::fromRaw(payload)) return LibraryRoute::tasks(*b);
        return std::nullopt;
    }
    if (head == u"surface") {
        if (auto s = surfaceFromRaw(payload)) return LibraryRoute::onSurface(*s);
        return std::nullopt;
    }
    return std::nullopt;
}

QString LibraryRoutes::title(const LibraryRoute& route) {
    using Kind = LibraryRoute::Kind;
    switch (route.kind) {
        case Kind::all:
            return tr("All notes");
        case Kind::facet:
            return NoteFacets::title(route.facet);
        case Kind::fleeting:
            return tr("Fleeting");
        case Kind::space:
            return tr("Space");
        case Kind::ideas:
            return tr("All ideas");
        case Kind::tasks:
            return TaskBuckets::title(route.bucket);
        case Kind::surface:
            return surfaceTitle(route.surface);
    }
    return {};
}

QString LibraryRoutes::subtitle(const LibraryRoute& route) {
    using Kind = LibraryRoute::Kind;
    switch (route.kind) {
        case Kind::all:
            return tr("Everything you have kept, newest first.");
        case Kind::facet:
            switch (route.facet) {
                case NoteFacet::meeting:
                    return tr("Conversations Corvella sat through.");
                case NoteFacet::memo:
                    return tr("Notes you made on purpose.");
                case NoteFacet::written:
                    return tr("Typed notes, links, images and files.");
                case NoteFacet::bookmark:
                    return tr("Links you saved to come back to.");
            }
            return {};
        case Kind::fleeting:
            return tr("Passing thoughts and task notes, to keep or clear.");
        case Kind::space:
            return tr("Notes filed in this Space.");
        case Kind::ideas:
            return tr("What you keep saying, most repeated first.");
        case Kind::tasks:
        case Kind::surface:
            return {};
    }
    return {};
}

QString LibraryRoutes::symbolName(const LibraryRoute& route) {
    using Kind = LibraryRoute::Kind;
    switch (route.kind) {
        case Kind::all:
            return QStringLiteral("rectangle.stack");
        case Kind::facet:
            switch (route.facet) {
                case NoteFacet::meeting:
                    return QStringLiteral("person.2.wave.2");
                case NoteFacet::memo:
                    return QStringLiteral("waveform");
                case NoteFacet::written:
                    return QStringLiteral("text.alignleft");
                case NoteFacet::bookmark:
                    return QStringLiteral("bookmark");
            }
            return {};
        case Kind::fleeting:
            return QStringLiteral("wind");
        case Kind::space:
            return QStringLiteral("square.stack.3d.up");
        case Kind::ideas:
            return QStringLiteral("lightbulb");
        case Kind::tasks:
            return TaskBuckets::systemImage(route.bucket);
        case Kind::surface:
            return surfaceSymbol(route.surface);
    }
    return {};
}

LibraryLayout LibraryRoutes::defaultLayout(const LibraryRoute& route) {
    const bool gridFacet = route.kind == LibraryRoute::Kind::facet &&
                           (route.facet == NoteFacet::written || route.facet == NoteFacet::bookmark);
    return gridFacet ? LibraryLayout::grid : LibraryLayout::list;
}

QString LibraryRoutes::heading(const LibraryRoute& route, const NotesLibrary& library, bool showsRouteName) {
    if (!showsRouteName) return tr("Notes");
    if (route.kind == LibraryRoute::Kind::space)
        for (const Space& space : library.spaces())
            if (space.id == route.space) return space.name;
    return title(route);
}

bool LibraryRoutes::listsNotes(const LibraryRoute& route) {
    using Kind = LibraryRoute::Kind;
    return route.kind == Kind::all || route.kind == Kind::facet || route.kind == Kind::fleeting ||
           route.kind == Kind::space;
}

}  // namespace corvella
