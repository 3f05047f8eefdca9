#include "Corvella/brief/CallSignals.h"

#include "Corvella/brief/MeetingBrief.h"

#include <algorithm>

namespace corvella {

namespace {
struct CallTitleRule {
    std::optional<CallWho> who;
    std::optional<CallPurpose> purpose;
    QStringList keywords;
};

const QList<CallTitleRule>& callTitleRules() {
    using W = CallWho;
    using P = CallPurpose;
    static const QList<CallTitleRule> rules{
        {W::candidate,
         {},
         {u"interview"_qs, u"entretien"_qs, u"candidate"_qs, u"candidat"_qs, u"screening"_qs, u"面接"_qs, u"採用"_qs}},
        {W::team,
         P::oneToOne,
         {u"1 1"_qs, u"1on1"_qs, u"one on one"_qs, u"one to one"_qs, u"tete a tete"_qs, u"1対1"_qs,
          u"ワンオンワン"_qs}},
        {{},
         P::wrapUp,
         {u"wrap up"_qs, u"wrapup"_qs, u"cloture"_qs, u"handover"_qs, u"offboarding"_qs, u"振り返り"_qs}},
        {{},
         P::decide,
         {u"decision"_qs, u"negotiation"_qs, u"negociation"_qs, u"closing"_qs, u"signature"_qs, u"契約"_qs}},
        {{}, P::propose, {u"proposal"_qs, u"proposition"_qs, u"devis"_qs, u"pricing"_qs, u"提案"_qs, u"見積"_qs}},
        {W::prospect,
         P::discover,
         {u"discovery"_qs, u"decouverte"_qs, u"intro call"_qs, u"introduction"_qs, u"qualification"_qs,
          u"ヒアリング"_qs, u"初回"_qs}},
        {{},
         P::kickoff,
         {u"kickoff"_qs, u"kick off"_qs, u"demarrage"_qs, u"lancement"_qs, u"onboarding"_qs, u"キックオフ"_qs}},
        {{}, P::train, {u"training"_qs, u"formation"_qs, u"teaching"_qs, u"研修"_qs, u"トレーニング"_qs}},
        {{}, P::review, {u"demo"_qs, u"review"_qs, u"revue"_qs, u"walkthrough"_qs, u"デモ"_qs, u"レビュー"_qs}},
        {{},
         P::work,
         {u"workshop"_qs, u"atelier"_qs, u"strategy"_qs, u"strategie"_qs, u"clarity"_qs, u"coaching"_qs, u"scoping"_qs,
          u"cadrage"_qs, u"ワークショップ"_qs}},
        {{},
         P::checkIn,
         {u"weekly"_qs, u"hebdo"_qs, u"check in"_qs, u"checkin"_qs, u"sync"_qs, u"synchro"_qs, u"status"_qs,
          u"point d avancement"_qs, u"定例"_qs}},
        {{},
         P::resolve,
         {u"complaint"_qs, u"dispute"_qs, u"reclamation"_qs, u"litige"_qs, u"incident"_qs, u"クレーム"_qs}},
        {W::team,
         {},
         {u"standup"_qs, u"stand up"_qs, u"all hands"_qs, u"team meeting"_qs, u"reunion d equipe"_qs, u"internal"_qs,
          u"interne"_qs, u"全体会議"_qs}},
        {W::client, {}, {u"client"_qs, u"customer"_qs, u"clientele"_qs, u"お客様"_qs}},
        {W::prospect, {}, {u"prospect"_qs}},
        {W::vendor,
         {},
         {u"vendor"_qs, u"freelance"_qs, u"freelancer"_qs, u"contractor"_qs, u"supplier"_qs, u"fournisseur"_qs,
          u"prestataire"_qs, u"外注"_qs}},
        {W::provider,
         {},
         {u"doctor"_qs, u"dentist"_qs, u"clinic"_qs, u"physio"_qs, u"lawyer"_qs, u"attorney"_qs, u"accountant"_qs,
          u"medecin"_qs, u"docteur"_qs, u"dentiste"_qs, u"avocat"_qs, u"comptable"_qs, u"notaire"_qs, u"病院"_qs,
          u"歯医者"_qs, u"弁護士"_qs, u"税理士"_qs}},
        {W::community,
         {},
         {u"condo"_qs, u"hoa"_qs, u"syndic"_qs, u"copropriete"_qs, u"school"_qs, u"ecole"_qs, u"pta"_qs, u"club"_qs,
          u"neighbourhood"_qs, u"neighborhood"_qs, u"学校"_qs, u"管理組合"_qs, u"町内会"_qs}},
        {W::personal,
         {},
         {u"lunch"_qs, u"dinner"_qs, u"brunch"_qs, u"coffee"_qs, u"drinks"_qs, u"birthday"_qs, u"family"_qs,
          u"famille"_qs, u"dejeuner"_qs, u"diner"_qs, u"ランチ"_qs, u"飲み会"_qs, u"家族"_qs}},
    };
    return rules;
}

bool callTitleKeywordMatches(const QString& padded, const QString& keyword) {
    const bool ascii = std::all_of(keyword.begin(), keyword.end(), [](QChar c) { return c.unicode() < 128; });
    return ascii ? padded.contains(u' ' + keyword + u' ') : padded.contains(keyword);
}
}  // namespace

const QSet<QString>& CallSignals::commonMailDomains() {
    static const QSet<QString> domains{
        u"gmail.com"_qs,    u"googlemail.com"_qs, u"outlook.com"_qs,  u"hotmail.com"_qs, u"live.com"_qs,
        u"msn.com"_qs,      u"yahoo.com"_qs,      u"yahoo.co.uk"_qs,  u"yahoo.co.jp"_qs, u"icloud.com"_qs,
        u"me.com"_qs,       u"aol.com"_qs,        u"proton.me"_qs,    u"gmx.de"_qs,      u"orange.fr"_qs,
        u"free.fr"_qs,      u"laposte.net"_qs,    u"docomo.ne.jp"_qs, u"ezweb.ne.jp"_qs, u"softbank.ne.jp"_qs,
        u"hotmail.co.uk"_qs};
    return domains;
}

QString CallSignals::normalizeTitle(const QString& title) {
    return briefComparisonKey(title);
}

CallKind CallSignals::kindFromTitle(const QString& title) {
    CallKind kind;
    const QString normalized = normalizeTitle(title);
    if (normalized.isEmpty()) return kind;
    const QString padded = u' ' + normalized + u' ';
    for (const CallTitleRule& rule : callTitleRules()) {
        const bool hit = std::any_of(rule.keywords.begin(), rule.keywords.end(),
                                     [&](const QString& k) { return callTitleKeywordMatches(padded, k); });
        if (!hit) continue;
        if (kind.purpose == CallPurpose::other && rule.purpose) kind.purpose = *rule.purpose;
        if (kind.who == CallWho::other && rule.who) kind.who = *rule.who;
    }
    return kind;
}

QStringList CallSignals::externalDomains() const {
    QStringList out;
    for (const QString& d : domains)
        if (d != ownDomain && !commonMailDomains().contains(d.toLower())) out << d;
    return out;
}

bool CallSignals::isInternal() const {
    if (!ownDomain || commonMailDomains().contains(ownDomain->toLower()) || domains.isEmpty()) return false;
    return std::all_of(domains.begin(), domains.end(), [&](const QString& d) { return d == *ownDomain; });
}

std::optional<CallKind> CallSignals::guessKind() const {
    if (remembered && !remembered->isUnsure()) return remembered;
    CallKind fromTitle = kindFromTitle(title);
    CallWho who = fromTitle.who;
    CallPurpose purpose = fromTitle.purpose;
    const QStringList outside = externalDomains();
    const auto finish = [&]() -> std::optional<CallKind> {
        if (who == CallWho::other && purpose == CallPurpose::other) return std::nullopt;
        return CallKind{who, purpose, {}};
    };
    if (isInternal()) {
        if (who == CallWho::prospect || who == CallWho::client || who == CallWho::other) who = CallWho::team;
        if (who == CallWho::team && purpose == CallPurpose::other && domains.size() < 2 && participantCount == 2)
            purpose = CallPurpose::oneToOne;
        return finish();
    }
    if (who == CallWho::other) {
        if (std::any_of(outside.begin(), outside.end(), [&](const QString& d) { return clientDomains.contains(d); })) {
            who = CallWho::client;
            return finish();
        }
        bool fromHistory = false;
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            if (it->who == CallWho::other) continue;
            if (!outside.isEmpty()) {
                who = it->who;
                fromHistory = true;
            }
            break;
        }
        if (!fromHistory) {
            if (purpose == CallPurpose::discover || CallPurposes::isClosing(purpose))
                who = CallWho::prospect;
            else if (!outside.isEmpty() && purpose != CallPurpose::other)
                who = CallWho::client;
        }
    }
    if (who == CallWho::prospect && purpose == CallPurpose::other) {
        const auto had = [&](CallPurpose p) {
            return std::any_of(history.begin(), history.end(), [&](const CallKind& k) { return k.purpose == p; });
        };
        if (had(CallPurpose::propose))
            purpose = CallPurpose::decide;
        else if (had(CallPurpose::discover))
            purpose = CallPurpose::propose;
    }
    return finish();
}

}  // namespace corvella
