#include "Corvella/reader/NoteTab.h"

#include <QCoreApplication>

namespace corvella::NoteTabs {

QList<NoteTab> tabs(const NoteTabFacts& facts) {
    QList<NoteTab> out{NoteTab::summary};
    if (facts.hasTodos) out << NoteTab::todo;
    if (facts.hasTranscript || facts.canRetryTranscript) out << NoteTab::transcript;
    if (!(facts.bodyIsEmpty && !facts.isWrittenOrBookmark && !facts.isWritingNote)) out << NoteTab::note;
    out << NoteTab::creations;
    return out;
}

NoteTab initial(const NoteTabFacts& facts) {
    if (facts.hasTranscript || facts.hasSummary) return NoteTab::summary;
    const QList<NoteTab> offered = tabs(facts);
    if (offered.contains(NoteTab::transcript)) return NoteTab::transcript;
    if (offered.contains(NoteTab::note)) return NoteTab::note;
    return NoteTab::summary;
}

NoteTab resolved(NoteTab requested, const NoteTabFacts& facts) {
    const QList<NoteTab> offered = tabs(facts);
    if (offered.contains(requested)) return requested;
    if (facts.hasSummary) return NoteTab::summary;
    if (offered.contains(NoteTab::transcript)) return NoteTab::transcript;
    return NoteTab::summary;
}

bool opensForWriting(const NoteTabFacts& facts) {
    if (facts.hasTranscript || facts.hasSummary || !facts.bodyIsEmpty) return false;
    const QList<NoteTab> offered = tabs(facts);
    return !offered.contains(NoteTab::transcript) && offered.contains(NoteTab::note);
}

QString title(NoteTab tab) {
    switch (tab) {
        case NoteTab::summary:
            return QCoreApplication::translate("NoteTab", "Summary");
        case NoteTab::todo:
            return QCoreApplication::translate("NoteTab", "To do");
        case NoteTab::transcript:
            return QCoreApplication::translate("NoteTab", "Transcript");
        case NoteTab::note:
            return QCoreApplication::translate("NoteTab", "Note");
        case NoteTab::creations:
            return QCoreApplication::translate("NoteTab", "Creations");
    }
    return {};
}

QString symbol(NoteTab tab) {
    switch (tab) {
        case NoteTab::summary:
            return QStringLiteral("sparkles");
        case NoteTab::todo:
            return QStringLiteral("checklist");
        case NoteTab::transcript:
            return QStringLiteral("text.quote");
        case NoteTab::note:
            return QStringLiteral("square.and.pencil");
        case NoteTab::creations:
            return QStringLiteral("wand.and.sparkles");
    }
    return {};
}

QString toString(NoteTab tab) {
    switch (tab) {
        case NoteTab::summary:
            return QStringLiteral("summary");
        case NoteTab::todo:
            return QStringLiteral("todo");
        case NoteTab::transcript:
            return QStringLiteral("transcript");
        case NoteTab::note:
            return QStringLiteral("note");
        case NoteTab::creations:
            return QStringLiteral("creations");
    }
    return {};
}

std::optional<NoteTab> fromString(const QString& text) {
    for (NoteTab tab : {NoteTab::summary, NoteTab::todo, NoteTab::transcript, NoteTab::note, NoteTab::creations})
        if (toString(tab) == text) return tab;
    return std::nullopt;
}

}  // namespace corvella::NoteTabs
