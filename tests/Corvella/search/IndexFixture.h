#pragma once

#include "Corvella/notes/Note.h"

#include <QDateTime>
#include <QStringList>
#include <random>

namespace indextest {

inline QDateTime day(int n) {
    return QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addDays(n);
}

inline corvella::Note note(const QString& title, const QString& body, int created = 0) {
    corvella::Note n;
    n.title = title;
    n.body = body;
    n.createdAt = n.updatedAt = day(created);
    return n;
}

// Notes drawn from a small vocabulary, so that equal scores and shared terms are common.
class Corpus {
public:
    explicit Corpus(unsigned seed) : random_(seed) {}

    QString words(int count) {
        static const QStringList vocabulary = {
            QStringLiteral("budget"), QStringLiteral("Plan"),   QStringLiteral("café"),   QStringLiteral("meeting"),
            QStringLiteral("Anna"),   QStringLiteral("launch"), QStringLiteral("crème"),  QStringLiteral("road"),
            QStringLiteral("map"),    QStringLiteral("tea"),    QStringLiteral("Über"),   QStringLiteral("notes"),
            QStringLiteral("42"),     QStringLiteral("quiet"),  QStringLiteral("garden"), QStringLiteral("river")};
        QString text;
        for (int i = 0; i < count; ++i) {
            if (i) text += pick(6) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
            QString word = vocabulary[pick(int(vocabulary.size()))];
            if (i == 0 || text.endsWith(QStringLiteral(". "))) word[0] = word[0].toUpper();
            text += word;
        }
        return text + u'.';
    }

    corvella::Note next(int index) {
        corvella::Note n = note(words(1 + pick(3)), words(pick(4) == 0 ? 0 : pick(250)), index % 7);
        if (pick(4) == 0) n.body.clear();
        // Repeated sentences give equal chunks within a note and across notes: ties to order.
        if (pick(6) == 0) {
            n.title = QStringLiteral("Road map");
            n.body = QStringLiteral("Plan the road map. ").repeated(60 * (1 + pick(3)));
        }
        if (pick(3) == 0) {
            corvella::NoteSummary summary;
            summary.overview = words(1 + pick(30));
            summary.keyPoints = {words(3)};
            summary.generatedAt = day(index);
            n.summary = summary;
        }
        if (pick(4) == 0) {
            corvella::NoteSource source;
            source.kind = corvella::NoteSourceKind::browser;
            source.extractedText = words(pick(300));
            n.source = source;
        }
        for (int s = pick(3) == 0 ? pick(20) : 0; s > 0; --s) {
            corvella::NoteSegment segment;
            segment.text = words(5 + pick(20));
            n.transcript.append(segment);
        }
        return n;
    }

    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

private:
    std::mt19937 random_;
};

}  // namespace indextest
