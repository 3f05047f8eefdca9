#include "Corvella/postprocess/JapaneseVocabulary.h"

#include "TessalineUtils/SafeFiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "Corvella/postprocess/JapaneseStages.h"

using namespace Qt::StringLiterals;

namespace corvella {

namespace {
QString messageFor(JapaneseVocabulary::VocabularyError::Kind kind, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return kind == JapaneseVocabulary::VocabularyError::malformed ? name + u" is not an array of vocabulary pieces."_s
                                                                  : name + u" is empty."_s;
}

// First or last character as one grapheme-ish unit: a surrogate pair or a base plus marks is never
// a Latin word character, so a single UTF-16 unit is all that needs looking at.
QStringView firstCharacter(QStringView s) {
    qsizetype n = 1;
    while (n < s.size() && (s[n].isMark() || s[n].isLowSurrogate())) ++n;
    return s.left(n);
}
QStringView lastCharacter(QStringView s) {
    qsizetype start = s.size() - 1;
    while (start > 0 && (s[start].isMark() || s[start].isLowSurrogate())) --start;
    return s.mid(start);
}
}  // namespace

JapaneseVocabulary::VocabularyError::VocabularyError(Kind kind, QString path)
    : ErrorOf(u"JapaneseVocabulary"_s, int(kind), messageFor(kind, path)), path_(std::move(path)) {}

JapaneseVocabulary::JapaneseVocabulary(const QString& path) {
    // A regular file of a vocabulary's size: a link to a device or a runaway file is refused unread.
    const auto data = tessaline::readFileInside(QString(), path, maximumFileSize);
    if (!data)
        throw tessaline::Error(u"JapaneseVocabulary.read"_s, int(data.error().kind),
                               data.error().message.isEmpty() ? path + u" is missing."_s : data.error().message);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        throw tessaline::Error(u"JapaneseVocabulary.parse"_s, int(error.error), error.errorString());
    if (!doc.isArray()) throw VocabularyError(VocabularyError::malformed, path);
    const QJsonArray array = doc.array();
    for (const QJsonValue& v : array)
        if (!v.isString()) throw VocabularyError(VocabularyError::malformed, path);
    if (array.isEmpty()) throw VocabularyError(VocabularyError::empty, path);
    for (int i = 0; i < array.size(); ++i) tokens_.insert(i, array[i].toString());
}

QString JapaneseVocabulary::decode(const QList<int>& ids) const {
    QString result;
    for (int id : ids) {
        auto it = tokens_.constFind(id);
        if (it == tokens_.constEnd()) continue;
        QString piece = it.value();
        if (!piece.isEmpty() && piece[0] == QChar(0x2581)) {
            piece.remove(0, 1);
            if (!result.isEmpty() && !piece.isEmpty() && isLatinWordCharacter(lastCharacter(result)) &&
                isLatinWordCharacter(firstCharacter(piece)))
                result.append(u' ');
        }
        result.append(piece);
    }
    return result.trimmed();
}

}  // namespace corvella
