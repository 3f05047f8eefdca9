#include "platform/spelling/HunspellSpellChecker.h"

#include <hunspell/hunspell.hxx>

#include <QDir>
#include <QFileInfo>

namespace corvella {

HunspellSpellChecker::HunspellSpellChecker(const QString& folder) : folder_(folder) {
    const QStringList dics = QDir(folder).entryList({QStringLiteral("*.dic")}, QDir::Files, QDir::Name);
    for (const QString& dic : dics) {
        const QString name = QFileInfo(dic).completeBaseName();
        // Hyphenation and thesaurus files share the folder; a dictionary has its .aff beside it.
        if (QFileInfo::exists(folder + u'/' + name + QStringLiteral(".aff"))) languages_.append(name);
    }
}

HunspellSpellChecker::~HunspellSpellChecker() {
    for (const Dictionary& d : std::as_const(loaded_)) delete d.hunspell;
}

QStringList HunspellSpellChecker::availableLanguages() const {
    return languages_;
}

const HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionary(const QString& language) const {
    if (!languages_.contains(language)) return nullptr;
    auto it = loaded_.constFind(language);
    if (it != loaded_.constEnd()) return &it.value();
    const QByteArray base = QFile::encodeName(folder_ + u'/' + language);
    auto* h = new Hunspell((base + ".aff").constData(), (base + ".dic").constData());
    // The Debian dictionaries of the five languages are UTF-8; others are Latin-1 at worst.
    const bool utf8 = QByteArray(h->get_dict_encoding().c_str()).toUpper().replace('-', "") == "UTF8";
    return &loaded_.insert(language, Dictionary{h, utf8}).value();
}

bool HunspellSpellChecker::accepts(const QString& word, const QString& language) const {
    if (word.isEmpty()) return false;
    QMutexLocker lock(&mutex_);
    const Dictionary* d = dictionary(language);
    if (!d) return false;
    const QByteArray bytes = d->utf8 ? word.toUtf8() : word.toLatin1();
    return d->hunspell->spell(std::string(bytes.constData(), size_t(bytes.size())));
}

std::shared_ptr<const SpellChecker> sharedSpellChecker() {
    static const std::shared_ptr<const SpellChecker> shared = std::make_shared<HunspellSpellChecker>();
    return shared;
}

}  // namespace corvella
