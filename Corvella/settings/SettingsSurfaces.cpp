#include "Corvella/settings/SettingsSurfaces.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

namespace corvella {

QColor srgbColor(double red, double green, double blue) {
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

namespace {

struct Page {
    SettingsSurface surface;
    const char* raw;
    SettingsSection section;
    const char* title;
    const char* symbol;
    int red, green, blue;
    const char* keywords;
};

// The texts are marked for translation here and looked up when shown.
const Page pages[] = {
    {SettingsSurface::dictation, "dictation", SettingsSection::dictation,
     QT_TRANSLATE_NOOP("SettingsSurface", "Dictation"), "mic.fill", 127, 180, 245,
     QT_TRANSLATE_NOOP("SettingsSurface", "microphone, key, shortcut, panel, indicator, clipboard, live preview, appearance")},
    {SettingsSurface::keyboard, "keyboard", SettingsSection::dictation,
     QT_TRANSLATE_NOOP("SettingsSurface", "Keyboard"), "keyboard.fill", 87, 145, 230,
     QT_TRANSLATE_NOOP("SettingsSurface", "haptics, vibration, key sounds, clicks, layout, AZERTY, QWERTY, hold to talk, full access")},
    {SettingsSurface::languages, "languages", SettingsSection::dictation,
     QT_TRANSLATE_NOOP("SettingsSurface", "Languages"), "globe", 46, 111, 216,
     QT_TRANSLATE_NOOP("SettingsSurface", "language, translation, translate, download, model")},
    {SettingsSurface::vocabulary, "vocabulary", SettingsSection::dictation,
     QT_TRANSLATE_NOOP("SettingsSurface", "Vocabulary"), "character.book.closed.fill", 42, 86, 196,
     QT_TRANSLATE_NOOP("SettingsSurface", "words, names, dictionary, replacements, spelling, numbers")},
    {SettingsSurface::history, "history", SettingsSection::dictation, QT_TRANSLATE_NOOP("SettingsSurface", "History"),
     "clock.fill", 30, 80, 162,
     QT_TRANSLATE_NOOP("SettingsSurface", "original, undo, past dictations, copy")},
    {SettingsSurface::rewriting, "rewriting", SettingsSection::writing,
     QT_TRANSLATE_NOOP("SettingsSurface", "Rewriting"), "sparkles", 224, 138, 141,
     QT_TRANSLATE_NOOP("SettingsSurface", "presets, rewrite, AI, Claude, instruction")},
    {SettingsSurface::style, "style", SettingsSection::writing, QT_TRANSLATE_NOOP("SettingsSurface", "Style"),
     "textformat", 224, 106, 110,
     QT_TRANSLATE_NOOP("SettingsSurface", "tone, formal, casual, apps")},
    {SettingsSurface::recording, "recording", SettingsSection::meetings,
     QT_TRANSLATE_NOOP("SettingsSurface", "Recording"), "record.circle", 248, 103, 79,
     QT_TRANSLATE_NOOP("SettingsSurface", "meeting, call, notetaker, audio, summary, transcript")},
    {SettingsSurface::calendar, "calendar", SettingsSection::meetings, QT_TRANSLATE_NOOP("SettingsSurface", "Calendar"),
     "calendar", 217, 72, 63,
     QT_TRANSLATE_NOOP("SettingsSurface", "events, meetings, schedule")},
    {SettingsSurface::notes, "notes", SettingsSection::library, QT_TRANSLATE_NOOP("SettingsSurface", "Notes"),
     "note.text", 168, 168, 176,
     QT_TRANSLATE_NOOP("SettingsSurface", "backup, back up, folder, iCloud, location, storage, spaces, Finder")},
    {SettingsSurface::archive, "archive", SettingsSection::library, QT_TRANSLATE_NOOP("SettingsSurface", "Archived"),
     "archivebox", 130, 130, 138,
     QT_TRANSLATE_NOOP("SettingsSurface", "archived, restore, deleted")},
    {SettingsSurface::capture, "capture", SettingsSection::library, QT_TRANSLATE_NOOP("SettingsSurface", "Capture"),
     "square.and.arrow.down", 102, 102, 110,
     QT_TRANSLATE_NOOP("SettingsSurface", "Shortcuts, Siri, share, share sheet, automation")},
    {SettingsSurface::aboutYou, "aboutYou", SettingsSection::you, QT_TRANSLATE_NOOP("SettingsSurface", "About you"),
     "person.crop.circle.fill", 255, 92, 138,
     QT_TRANSLATE_NOOP("SettingsSurface", "profile, name, role, coach")},
    {SettingsSurface::general, "general", SettingsSection::general, QT_TRANSLATE_NOOP("SettingsSurface", "General"),
     "gearshape.fill", 240, 162, 2,
     QT_TRANSLATE_NOOP("SettingsSurface", "login, startup, sync, iCloud, other devices, setup")},
    {SettingsSurface::insights, "insights", SettingsSection::general, QT_TRANSLATE_NOOP("SettingsSurface", "Insights"),
     "chart.bar.fill", 217, 138, 0,
     QT_TRANSLATE_NOOP("SettingsSurface", "stats, words, time saved, streak")},
    {SettingsSurface::about, "about", SettingsSection::general, QT_TRANSLATE_NOOP("SettingsSurface", "About"),
     "info.circle.fill", 184, 114, 0,
     QT_TRANSLATE_NOOP("SettingsSurface", "version, privacy, support, other devices, keyboard setup")},
    {SettingsSurface::today, "today", SettingsSection::focus, QT_TRANSLATE_NOOP("SettingsSurface", "Today"),
     "sun.max.fill", 18, 182, 212,
     QT_TRANSLATE_NOOP("SettingsSurface", "focus, plan, day")},
    {SettingsSurface::tasks, "tasks", SettingsSection::focus, QT_TRANSLATE_NOOP("SettingsSurface", "Tasks"),
     "checklist", 0, 163, 175,
     QT_TRANSLATE_NOOP("SettingsSurface", "to-do, todo, focus")},
};

const Page& page(SettingsSurface surface) {
    return pages[static_cast<int>(surface)];
}

struct SectionInfo {
    SettingsSection section;
    const char* raw;
    const char* title;
};
const SectionInfo sections[] = {
    {SettingsSection::dictation, "dictation", QT_TRANSLATE_NOOP("SettingsSection", "Dictation")},
    {SettingsSection::writing, "writing", QT_TRANSLATE_NOOP("SettingsSection", "Writing")},
    {SettingsSection::meetings, "meetings", QT_TRANSLATE_NOOP("SettingsSection", "Meetings")},
    {SettingsSection::library, "library", QT_TRANSLATE_NOOP("SettingsSection", "Library")},
    {SettingsSection::you, "you", QT_TRANSLATE_NOOP("SettingsSection", "You")},
    {SettingsSection::general, "general", QT_TRANSLATE_NOOP("SettingsSection", "General")},
    {SettingsSection::focus, "focus", QT_TRANSLATE_NOOP("SettingsSection", "Focus")},
};

// Decomposed, marks dropped, case folded: "Équipe" and "equipe" compare equal.
QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing) out += c;
    return out.toCaseFolded();
}

}  // namespace

QCollator standardCollator() {
    const QLocale locale;
    QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool standardContains(const QString& text, const QString& query) {
    return folded(text).contains(folded(query));
}

namespace SettingsSections {
const QList<SettingsSection>& all() {
    static const QList<SettingsSection> list{
        SettingsSection::dictation, SettingsSection::writing, SettingsSection::meetings, SettingsSection::library,
        SettingsSection::you,       SettingsSection::general, SettingsSection::focus};
    return list;
}
QString rawValue(SettingsSection section) {
    return QString::fromLatin1(sections[static_cast<int>(section)].raw);
}
QString title(SettingsSection section) {
    return QCoreApplication::translate("SettingsSection", sections[static_cast<int>(section)].title);
}
QList<SettingsSurface> surfaces(SettingsSection section) {
    QList<SettingsSurface> out;
    for (const Page& p : pages)
        if (p.section == section) out.append(p.surface);
    return out;
}
}  // namespace SettingsSections

namespace SettingsSurfaces {
const QList<SettingsSurface>& all() {
    static const QList<SettingsSurface> list = [] {
        QList<SettingsSurface> out;
        for (const Page& p : pages) out.append(p.surface);
        return out;
    }();
    return list;
}
QString rawValue(SettingsSurface surface) {
    return QString::fromLatin1(page(surface).raw);
}
std::optional<SettingsSurface> fromRaw(const QString& raw) {
    for (const Page& p : pages)
        if (raw == QLatin1String(p.raw)) return p.surface;
    return std::nullopt;
}
SettingsSection section(SettingsSurface surface) {
    return page(surface).section;
}
QString title(SettingsSurface surface) {
    return QCoreApplication::translate("SettingsSurface", page(surface).title);
}
QString symbol(SettingsSurface surface) {
    return QString::fromLatin1(page(surface).symbol);
}
QStringList keywords(SettingsSurface surface) {
    const QString text = QCoreApplication::translate("SettingsSurface", page(surface).keywords,
                                                     "Settings search keywords, comma separated");
    QStringList out;
    for (QString piece : text.split(u',', Qt::SkipEmptyParts)) {
        // Spaces and tabs only: a line break inside a translation stays part of its term.
        qsizetype start = 0, end = piece.size();
        while (start < end && (piece[start] == u' ' || piece[start] == u'\t')) ++start;
        while (end > start && (piece[end - 1] == u' ' || piece[end - 1] == u'\t')) --end;
        out.append(piece.mid(start, end - start));
    }
    return out;
}
QColor tint(SettingsSurface surface) {
    static const QHash<int, QColor> tints = [] {
        QHash<int, QColor> out;
        for (const Page& p : pages)
            out.insert(static_cast<int>(p.surface), srgbColor(p.red / 255.0, p.green / 255.0, p.blue / 255.0));
        return out;
    }();
    return tints.value(static_cast<int>(surface));
}
const QMap<SettingsSurface, QString>& hiddenSurfaces() {
    static const QMap<SettingsSurface, QString> hidden{
        {SettingsSurface::keyboard,
         QStringLiteral("the phone keyboard's options; this computer has no Corvella keyboard")}};
    return hidden;
}
bool matches(SettingsSurface surface, const QString& trimmedQuery) {
    if (standardContains(title(surface), trimmedQuery)) return true;
    for (const QString& keyword : keywords(surface))
        if (standardContains(keyword, trimmedQuery)) return true;
    return false;
}
}  // namespace SettingsSurfaces

}  // namespace corvella
