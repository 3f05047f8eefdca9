#pragma once

#include <QHash>

#include "platform/tagger/Tagger.h"

namespace corvella {

// Answers from fixed tables keyed by the lower-cased word; unknown words have no tag.
class FakeTagger : public Tagger {
public:
    QHash<QString, LexicalClass> classes;
    QHash<QString, NameType> names;

    LexicalClass lexicalClass(const QString& text, qsizetype position) const override {
        return classes.value(wordAt(text, position).toLower(), LexicalClass::none);
    }
    NameType nameType(const QString& text, qsizetype position) const override {
        return names.value(wordAt(text, position), NameType::none);
    }
};

}  // namespace corvella
