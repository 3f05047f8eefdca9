#include "Corvella/postprocess/TextPostProcessor.h"

#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella::TextPostProcessor {

namespace {

struct IntentTrigger {
    QString pattern;
    bool requiresBoundary;
};

const QList<IntentTrigger>& triggers(NormalizationLanguage language) {
    static const QList<IntentTrigger> english{{u"no\\s+wait"_s, false},
                                              {u"no\\s+sorry"_s, false},
                                              {u"scratch\\s+that"_s, false},
                                              {u"what\\s+i\\s+meant"_s, false},
                                              {u"let\\s+me\\s+rephrase"_s, false},
                                              {u"change\\s+that\\s+to"_s, false},
                                              {u"well\\s+actually"_s, false},
                                              {u"or\\s+rather"_s, false},
                                              {u"never\\s+mind"_s, true},
                                              {u"forget\\s+that"_s, true},
                                              {u"that\\s+should\\s+be"_s, true},
                                              {u"make\\s+that"_s, true},
                                              {u"no\\s+actually"_s, true},
                                              {u"i\\s+mean"_s, true},
                                              {u"hold\\s+on"_s, true},
                                              {u"correction"_s, true}};
    static const QList<IntentTrigger> french{
        {u"non\\s+attendez"_s, false},   {u"non\\s+attends"_s, false},           {u"non\\s+en\\s+fait"_s, false},
        {u"en\\s+fait\\s+non"_s, false}, {u"oublie\\s+[çc]a"_s, false},          {u"oubliez\\s+[çc]a"_s, false},
        {u"pardon\\s+non"_s, false},     {u"d[ée]sol[ée]\\s+non"_s, false},      {u"non\\s+plut[oô]t"_s, false},
        {u"plut[oô]t\\s+non"_s, false},  {u"j[''']ai\\s+voulu\\s+dire"_s, true}, {u"je\\s+voulais\\s+dire"_s, true},
        {u"je\\s+veux\\s+dire"_s, true}, {u"laisse\\s+tomber"_s, true},          {u"laissez\\s+tomber"_s, true},
        {u"je\\s+reprends"_s, true},     {u"je\\s+me\\s+reprends"_s, true}};
    static const QList<IntentTrigger> german{{u"nein\\s+warte"_s, false},
                                             {u"nein\\s+warten\\s+sie"_s, false},
                                             {u"nein\\s+eigentlich"_s, false},
                                             {u"nein\\s+moment"_s, false},
                                             {u"ich\\s+meine\\s+eigentlich"_s, false},
                                             {u"vergiss\\s+das"_s, true},
                                             {u"vergessen\\s+sie\\s+das"_s, true},
                                             {u"oder\\s+vielmehr"_s, false},
                                             {u"ich\\s+meinte"_s, true},
                                             {u"ich\\s+wollte\\s+sagen"_s, true},
                                             {u"lass\\s+das"_s, true},
                                             {u"lassen\\s+sie\\s+das"_s, true},
                                             {u"moment\\s+mal"_s, true}};
    static const QList<IntentTrigger> none;
    switch (language) {
        case NormalizationLanguage::english:
            return english;
        case NormalizationLanguage::french:
            return french;
        case NormalizationLanguage::german:
            return german;
        default:
            return none;
    }
}

}  // namespace

std::optional<QString> intentPattern(const NormalizationLanguages& languages) {
    NormalizationLanguages set = languages.empty() ? NormalizationLanguages{NormalizationLanguage::english} : languages;
    QList<NormalizationLanguage> sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) {
        return NormalizationLanguageSet::rawValue(a) < NormalizationLanguageSet::rawValue(b);
    });
    QStringList boundary, others;
    for (NormalizationLanguage l : sorted)
        for (const IntentTrigger& t : triggers(l)) (t.requiresBoundary ? boundary : others).append(t.pattern);
    if (boundary.isEmpty() && others.isEmpty()) return std::nullopt;
    QStringList groups;
    if (!boundary.isEmpty()) groups.append(u"(?<boundary>"_s + boundary.join(u'|') + u")"_s);
    if (!others.isEmpty()) groups.append(u"(?:"_s + others.join(u'|') + u")"_s);
    const QString pattern = u"\\b(?:"_s + groups.join(u'|') + u")\\b"_s;
    if (!Regex::shared(pattern, Regex::Option::CaseInsensitive).isValid()) return std::nullopt;
    return pattern;
}

QString applyIntentCorrections(const QString& text, const NormalizationLanguages& languages) {
    if (text.isEmpty()) return text;
    const auto pattern = intentPattern(languages);
    if (!pattern) return text;
    // One compiled form per language set for the life of the process.
    const Regex& re = Regex::shared(*pattern, Regex::Option::CaseInsensitive);
    const QList<Regex::Match> found = re.matches(text);
    if (found.isEmpty()) return text;
    const int boundaryGroup = re.groupNumber(u"boundary"_s);
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const Regex::Match& m = *it;
        if (boundaryGroup >= 0 && m.matched(boundaryGroup)) {
            qsizetype i = m.start() - 1;
            while (i >= 0 && text[i].isSpace()) --i;
            // A boundary cue must follow clause punctuation. At the very start of the text nothing
            // precedes it that it could correct ("I mean it"), so it is not a cue there.
            if (i < 0 || !isClausePunctuation(text[i])) continue;
        }
        qsizetype j = m.end();
        while (j < text.size() && (text[j].isSpace() || isClausePunctuation(text[j]))) ++j;
        const QString rest = text.mid(j).trimmed();
        return rest.isEmpty() ? text : rest;
    }
    return text;
}

}  // namespace corvella::TextPostProcessor
