#pragma once

#include <QHash>
#include <QString>

#include "TessalineUtils/Error.h"

namespace corvella {

// The Japanese recogniser's token pieces ("vocab.json": a JSON array, index = token id).
class JapaneseVocabulary {
public:
    class VocabularyError : public tessaline::ErrorOf<VocabularyError, int> {
    public:
        enum Kind { malformed, empty };
        VocabularyError(Kind kind, QString path);
        Kind kind() const { return Kind(code()); }
        const QString& path() const { return path_; }
        bool operator==(const VocabularyError& o) const { return kind() == o.kind() && path_ == o.path_; }

    private:
        QString path_;
    };

    // Far above a real vocabulary (a few thousand pieces).
    static constexpr qint64 maximumFileSize = 16LL * 1024 * 1024;

    // Throws the read or parse error as it comes (tessaline::Error), or a VocabularyError.
    explicit JapaneseVocabulary(const QString& path);

    QString decode(const QList<int>& ids) const;
    const QHash<int, QString>& tokens() const { return tokens_; }

private:
    QHash<int, QString> tokens_;
};

}  // namespace corvella
