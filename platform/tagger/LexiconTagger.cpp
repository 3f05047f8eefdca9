#include "platform/tagger/LexiconTagger.h"

#include <QFile>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace corvella {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'\'' || c == QChar(0x2019) || c == u'-';
}

const char* const kDeterminers[] = {
    "the",   "a",     "an",   "this", "that", "these", "those", "my",     "your",    "his",     "her",  "its",
    "our",   "their", "some", "any",  "no",   "every", "each",  "either", "neither", "another", "such", "what",
    "which", "whose", "all",  "both", "le",   "la",    "les",   "un",     "une",     "des",     "der",  "die",
    "das",   "ein",   "eine", "el",   "los",  "las",   "o",     "os",     "as",      "um",      "uma"};
const char* const kPronouns[] = {"i",         "you",        "he",         "she",      "it",      "we",        "they",
                                 "me",        "him",        "us",         "them",     "mine",    "yours",     "hers",
                                 "ours",      "theirs",     "myself",     "yourself", "himself", "herself",   "itself",
                                 "ourselves", "themselves", "who",        "whom",     "someone", "something", "anyone",
                                 "anything",  "everyone",   "everything", "nobody",   "nothing"};
const char* const kPrepositions[] = {"of",    "in",      "on",      "at",      "by",      "for",    "with",
                                     "about", "against", "between", "into",    "through", "during", "before",
                                     "after", "above",   "below",   "to",      "from",    "up",     "down",
                                     "over",  "under",   "via",     "without", "within",  "per"};
const char* const kConjunctions[] = {"and",      "or",     "but",   "nor", "so",     "yet",  "because",
                                     "although", "though", "while", "if",  "unless", "than", "whether"};

const char* const kPersonalNames[] = {
    "James",       "John",     "Robert",   "Michael", "William",   "David",   "Richard", "Joseph",  "Thomas", "Charles",
    "Christopher", "Daniel",   "Matthew",  "Anthony", "Mark",      "Paul",    "Steven",  "Andrew",  "Peter",  "George",
    "Mary",        "Patricia", "Jennifer", "Linda",   "Elizabeth", "Barbara", "Susan",   "Jessica", "Sarah",  "Karen",
    "Nancy",       "Lisa",     "Anna",     "Emma",    "Olivia",    "Sophie",  "Laura",   "Julia",   "Maria",  "Marie",
    "Claire",      "Pierre",   "Jean",     "Jacques", "Hans",      "Klaus",   "Carlos",  "Juan",    "José",   "Miguel",
    "Ana",         "João",     "Pedro",    "Alice",   "Bob",       "Bea",     "Tom",     "Ben",     "Sam",    "Max",
    "Leo",         "Lucas",    "Noah",     "Liam",    "Mia",       "Ella"};
const char* const kPlaces[] = {
    "Paris",    "London",     "Berlin",  "Madrid",     "Lisbon",  "Rome",        "Vienna",    "Zurich",   "Geneva",
    "Brussels", "Amsterdam",  "Munich",  "Hamburg",    "Lyon",    "Marseille",   "Barcelona", "Porto",    "Tokyo",
    "Kyoto",    "Osaka",      "Beijing", "Shanghai",   "Moscow",  "Sydney",      "Toronto",   "Montreal", "Chicago",
    "Boston",   "Seattle",    "Texas",   "California", "Florida", "Europe",      "Asia",      "Africa",   "America",
    "France",   "Germany",    "Spain",   "Portugal",   "Italy",   "Japan",       "China",     "India",    "Canada",
    "Brazil",   "Mexico",     "England", "Scotland",   "Ireland", "Switzerland", "Austria",   "Belgium",  "Netherlands",
    "York",     "Washington", "Quebec"};
const char* const kOrganizations[] = {"NASA",    "Google",  "Microsoft", "Apple", "Amazon",  "IBM",
                                      "Intel",   "Siemens", "Toyota",    "Sony",  "Nokia",   "Airbus",
                                      "Boeing",  "UNESCO",  "UNICEF",    "NATO",  "Mozilla", "Wikipedia",
                                      "Reuters", "Netflix", "Spotify",   "Tesla"};

// Index lines read "lemma pos synset_cnt p_cnt ptr... sense_cnt tagsense_cnt offsets...". The files
// hold 150,000 lines and are read on the first dictation, so fields are cut out of the whole file
// in place rather than split into lists.
void readIndex(const QString& path, LexicalClass cls, QHash<QString, std::pair<LexicalClass, int>>& best) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray all = file.readAll();
    QByteArrayView rest(all);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.startsWith(' ')) continue;  // licence header
        QByteArrayView fields[6];
        qsizetype count = 0, pointers = -1;
        bool valid = true;
        while (!line.isEmpty() && valid) {
            const qsizetype space = line.indexOf(' ');
            const QByteArrayView field = (space < 0 ? line : line.first(space)).trimmed();
            line = space < 0 ? QByteArrayView() : line.sliced(space + 1);
            if (field.isEmpty()) continue;
            if (count < 4) {
                fields[count] = field;
                if (count == 3) pointers = QByteArray(field.data(), field.size()).toInt(&valid);
            } else if (count == 4 + pointers + 1) {
                fields[5] = field;
                ++count;
                break;
            }
            ++count;
        }
        if (!valid || pointers < 0 || count < 4 + pointers + 2) continue;
        const int tagged = QByteArray(fields[5].data(), fields[5].size()).toInt();
        const QString lemma = QString::fromUtf8(fields[0]).replace(u'_', u' ');
        auto it = best.find(lemma);
        // Listed in index order noun, verb, adjective, adverb: a tie keeps the earlier class.
        if (it == best.end() || tagged > it->second) best.insert(lemma, {cls, tagged});
    }
}

void readExceptions(const QString& path, QHash<QString, QString>& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().simplified().split(' ');
        if (f.size() >= 2 && !out.contains(QString::fromUtf8(f[0])))
            out.insert(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]));
    }
}

QMutex sharedMutex;
std::shared_ptr<const Tagger>& sharedSlot() {
    static std::shared_ptr<const Tagger> slot;
    return slot;
}

}  // namespace

QString wordAt(const QString& text, qsizetype position, qsizetype* start) {
    if (position < 0 || position >= text.size() || !isWordChar(text[position])) return {};
    qsizetype a = position, b = position;
    while (a > 0 && isWordChar(text[a - 1])) --a;
    while (b < text.size() && isWordChar(text[b])) ++b;
    if (start) *start = a;
    return text.mid(a, b - a);
}

std::shared_ptr<const Tagger> sharedTagger() {
    QMutexLocker lock(&sharedMutex);
    if (!sharedSlot()) sharedSlot() = std::make_shared<LexiconTagger>();
    return sharedSlot();
}

void setSharedTaggerForTesting(std::shared_ptr<const Tagger> tagger) {
    QMutexLocker lock(&sharedMutex);
    sharedSlot() = std::move(tagger);
}

LexiconTagger::LexiconTagger(const QString& folder) {
    for (const char* w : kDeterminers) closed_.insert(QString::fromUtf8(w), LexicalClass::determiner);
    for (const char* w : kPronouns) closed_.insert(QString::fromUtf8(w), LexicalClass::pronoun);
    for (const char* w : kPrepositions) closed_.insert(QString::fromUtf8(w), LexicalClass::preposition);
    for (const char* w : kConjunctions) closed_.insert(QString::fromUtf8(w), LexicalClass::conjunction);
    for (const char* w : kPersonalNames) gazetteer_.insert(QString::fromUtf8(w), NameType::personalName);
    for (const char* w : kPlaces) gazetteer_.insert(QString::fromUtf8(w), NameType::placeName);
    for (const char* w : kOrganizations) gazetteer_.insert(QString::fromUtf8(w), NameType::organizationName);

    open_.reserve(160'000);
    const std::pair<const char*, LexicalClass> files[] = {{"noun", LexicalClass::noun},
                                                          {"verb", LexicalClass::verb},
                                                          {"adj", LexicalClass::adjective},
                                                          {"adv", LexicalClass::adverb}};
    for (const auto& [suffix, cls] : files) {
        readIndex(folder + u"/index."_s + QString::fromLatin1(suffix), cls, open_);
        readExceptions(folder + u'/' + QString::fromLatin1(suffix) + u".exc"_s, exceptions_);
    }
}

LexicalClass LexiconTagger::openClass(const QString& lower) const {
    if (auto it = open_.constFind(lower); it != open_.constEnd()) return it->first;
    if (auto it = exceptions_.constFind(lower); it != exceptions_.constEnd())
        if (auto b = open_.constFind(it.value()); b != open_.constEnd()) return b->first;
    static const std::pair<const char16_t*, const char16_t*> suffixes[] = {{u"ies", u"y"}, {u"es", u""},  {u"s", u""},
                                                                           {u"ed", u""},   {u"ed", u"e"}, {u"ing", u""},
                                                                           {u"ing", u"e"}, {u"ly", u""}};
    for (const auto& [suffix, replacement] : suffixes) {
        const QString s = QString::fromUtf16(suffix);
        if (lower.size() > s.size() + 2 && lower.endsWith(s)) {
            const QString base = lower.chopped(s.size()) + QString::fromUtf16(replacement);
            if (auto b = open_.constFind(base); b != open_.constEnd()) {
                if (s == u"ly") return LexicalClass::adverb;
                if (s == u"ed" || s == u"ing") return LexicalClass::verb;
                return b->first;
            }
        }
    }
    return LexicalClass::none;
}

LexicalClass LexiconTagger::classOfWord(const QString& lower) const {
    if (lower.isEmpty()) return LexicalClass::none;
    if (lower[0].isDigit()) return LexicalClass::number;
    if (auto it = closed_.constFind(lower); it != closed_.constEnd()) return it.value();
    return openClass(lower);
}

LexicalClass LexiconTagger::lexicalClass(const QString& text, qsizetype position) const {
    qsizetype start = 0;
    const QString word = wordAt(text, position, &start).toLower();
    const LexicalClass cls = classOfWord(word);
    if (cls == LexicalClass::verb) {
        // After a determiner a verb form is used as a noun ("the point", "a dash").
        qsizetype i = start - 1;
        while (i >= 0 && text[i].isSpace()) --i;
        if (i >= 0 && closed_.value(wordAt(text, i).toLower()) == LexicalClass::determiner) return LexicalClass::noun;
    }
    return cls;
}

NameType LexiconTagger::nameType(const QString& text, qsizetype position) const {
    const QString word = wordAt(text, position);
    if (word.isEmpty() || !word[0].isUpper()) return NameType::none;
    QString bare = word;
    if (bare.endsWith(u"'s") || bare.endsWith(u"’s")) bare.chop(2);
    return gazetteer_.value(bare, NameType::none);
}

}  // namespace corvella
