#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace corvella {

// Diacritics removed, then lower-cased, with no locale: "Café Crème" → "cafe creme".
QString foldForSearch(const QString& text);
// The words of the folded text in order, duplicates kept; spaces and punctuation are not terms.
// Chunks, postings, questions and in-memory ranking all go through this one function.
QStringList searchTerms(const QString& text);
// The same terms handed out one by one, without a string each; a view lives only during its call.
void visitSearchTerms(const QString& text, const std::function<void(QStringView)>& term);
// The same terms as places in the folded text, for terms found on one thread and used on another.
struct FoldedTerms {
    QString folded;
    std::vector<std::pair<qint32, qint32>> spans;  // start and length
};
FoldedTerms foldedSearchTerms(const QString& text);

// Characters are user-perceived characters (`graphemeCount` of the note model).
// The trimmed text cut at sentence boundaries into pieces of at most `maximum` characters; a longer
// sentence is cut into runs of exactly `maximum` characters, mid-word if need be.
// Once `stop` turns true, gives up and answers the pieces cut so far.
QStringList splitIntoChunks(const QString& text, qsizetype maximum, const std::atomic<bool>* stop = nullptr);

}  // namespace corvella
