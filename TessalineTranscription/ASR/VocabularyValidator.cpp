#include "TessalineTranscription/ASR/VocabularyValidator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>

namespace tessaline {
namespace {

// Optional sign, then one or more decimal digits and nothing else, within the signed 64-bit range.
std::optional<int64_t> parseId(const QString& key) {
    const QByteArray text = key.toUtf8();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end) return std::nullopt;
    if (!std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // Parse with the sign so that the most negative value still fits.
    std::string digits = (negative ? "-" : "") + std::string(begin, end);
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

QString VocabularyError::description() const {
    switch (kind) {
        case Kind::missingContiguousIds:
            return QStringLiteral("missingContiguousIds(firstGap: %1)").arg(value);
        case Kind::suspiciousTokenCount:
            return QStringLiteral("suspiciousTokenCount(%1)").arg(value);
        case Kind::unparseable:
            return QStringLiteral("unparseable");
        case Kind::emptyVocabulary:
            return QStringLiteral("emptyVocabulary");
    }
    return {};
}

std::expected<Vocabulary, VocabularyError> VocabularyValidator::validate(const QByteArray& data,
                                                                         int64_t minimumTokenCount) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(VocabularyError::unparseable());
    const QJsonObject object = document.object();

    Vocabulary vocabulary;
    vocabulary.reserve(static_cast<size_t>(object.size()));
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) return std::unexpected(VocabularyError::unparseable());
        if (it.key().isEmpty()) return std::unexpected(VocabularyError::unparseable());
        const auto id = parseId(it.key());
        if (!id) return std::unexpected(VocabularyError::unparseable());
        vocabulary[*id] = it.value().toString();
    }
    if (vocabulary.empty()) return std::unexpected(VocabularyError::emptyVocabulary());
    const auto count = static_cast<int64_t>(vocabulary.size());
    if (count < minimumTokenCount) return std::unexpected(VocabularyError::suspiciousTokenCount(count));

    std::vector<int64_t> ids;
    ids.reserve(vocabulary.size());
    for (const auto& entry : vocabulary) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    for (size_t j = 0; j < ids.size(); ++j)
        if (ids[j] != static_cast<int64_t>(j))
            return std::unexpected(VocabularyError::missingContiguousIds(static_cast<int64_t>(j)));
    return vocabulary;
}

}  // namespace tessaline
