#include "Corvella/brief/BriefOverlayModel.h"

#include "Corvella/brief/BriefDirector.h"
#include "TessalineErrors/LogFormats.h"

#include <QCoreApplication>
#include <tuple>

namespace corvella::brief {

namespace {
QString overlayTr(const char* text) {
    return QCoreApplication::translate("BriefOverlay", text);
}

// One menu row per case, the current one marked with a check.
template <typename Case, std::size_t N, typename Describe>
QVariantList overlayMenuRows(const Case (&cases)[N], Case current, Describe describe) {
    QVariantList out;
    for (Case c : cases) {
        const auto [raw, title, symbol] = describe(c);
        out << QVariantMap{
            {u"raw"_qs, raw}, {u"title"_qs, title}, {u"symbol"_qs, c == current ? u"checkmark"_qs : symbol}};
    }
    return out;
}
}  // namespace

BriefOverlayModel::BriefOverlayModel(BriefDirector* director, QObject* parent) : QObject(parent), director_(director) {
    if (director) connect(director, &BriefDirector::changed, this, &BriefOverlayModel::changed);
}

QString BriefOverlayModel::stage() const {
    if (!director_) return u"off"_qs;
    switch (director_->stage().kind) {
        case BriefDirector::Stage::Kind::off:
            return u"off"_qs;
        case BriefDirector::Stage::Kind::listening:
            return u"listening"_qs;
        case BriefDirector::Stage::Kind::live:
            return u"live"_qs;
        case BriefDirector::Stage::Kind::rating:
            return u"rating"_qs;
        case BriefDirector::Stage::Kind::rated:
            return u"rated"_qs;
        case BriefDirector::Stage::Kind::failed:
            return u"failed"_qs;
    }
    return u"off"_qs;
}

QString BriefOverlayModel::statusLine() const {
    if (!director_) return overlayTr("Listening");
    switch (director_->stage().kind) {
        case BriefDirector::Stage::Kind::rated:
            return overlayTr("How it went");
        case BriefDirector::Stage::Kind::failed:
            return overlayTr("Not running");
        case BriefDirector::Stage::Kind::rating:
            return overlayTr("Scoring the call");
        case BriefDirector::Stage::Kind::live: {
            const qsizetype open = director_->brief().openPoints().size();
            return open > 0 ? QCoreApplication::translate("BriefOverlay", "%n still to ask", nullptr, int(open))
                            : overlayTr("Everything asked");
        }
        default:
            return overlayTr("Listening");
    }
}

QString BriefOverlayModel::failureMessage() const {
    return director_ ? director_->stage().message : QString();
}

bool BriefOverlayModel::showsAsk() const {
    return director_ && director_->stage().isFollowing();
}

QString BriefOverlayModel::kindTitle() const {
    return director_ ? director_->brief().kind.title() : QString();
}

QString BriefOverlayModel::kindSymbol() const {
    return director_ ? director_->brief().kind.symbol() : QString();
}

QVariantList BriefOverlayModel::whoOptions() const {
    return overlayMenuRows(allCallWhos, director_ ? director_->brief().kind.who : CallWho::other, [](CallWho w) {
        return std::tuple(CallWhos::rawValue(w), CallWhos::title(w), CallWhos::symbol(w));
    });
}

QVariantList BriefOverlayModel::purposeOptions() const {
    return overlayMenuRows(
        allCallPurposes, director_ ? director_->brief().kind.purpose : CallPurpose::other, [](CallPurpose p) {
            return std::tuple(CallPurposes::rawValue(p), CallPurposes::title(p), CallPurposes::symbol(p));
        });
}

QString BriefOverlayModel::aimLine() const {
    if (!director_ || director_->stage().kind != BriefDirector::Stage::Kind::live) return {};
    return director_->brief().aim.trimmed();
}

QVariantList BriefOverlayModel::openPoints() const {
    QVariantList out;
    if (!director_ || director_->stage().kind != BriefDirector::Stage::Kind::live) return out;
    for (const BriefPoint& p : director_->brief().openPoints())
        out << QVariantMap{{u"id"_qs, p.id.toString()}, {u"text"_qs, p.text}};
    return out;
}

QVariantList BriefOverlayModel::coveredPoints() const {
    QVariantList out;
    if (!director_ || director_->stage().kind != BriefDirector::Stage::Kind::live) return out;
    for (const BriefPoint& p : director_->brief().coveredPoints())
        out << QVariantMap{{u"id"_qs, p.id.toString()},
                           {u"text"_qs, p.text},
                           {u"quote"_qs, p.quote.value_or(QString())},
                           {u"time"_qs, p.coveredAt ? tessaline::formatRoundedClockDuration(*p.coveredAt) : QString()}};
    return out;
}

bool BriefOverlayModel::isThinking() const {
    return director_ && director_->isThinking();
}

bool BriefOverlayModel::isCollapsed() const {
    return director_ && director_->isCollapsed();
}

bool BriefOverlayModel::nothingNow() const {
    return director_ && director_->nothingNow();
}

QString BriefOverlayModel::notice() const {
    return director_ ? director_->notice().value_or(QString()) : QString();
}

QVariantMap BriefOverlayModel::live() const {
    if (!director_ || !director_->live()) return {};
    const LiveLine& line = *director_->live();
    return {{u"label"_qs, LiveLine::label(line.slot)}, {u"lines"_qs, line.lines}};
}

QVariantMap BriefOverlayModel::cue() const {
    if (!director_ || !director_->cue()) return {};
    const CoachCue& cue = *director_->cue();
    return {{u"headline"_qs, coachCueHeadline(cue)}, {u"say"_qs, cue.say}, {u"next"_qs, cue.next}};
}

QVariantMap BriefOverlayModel::debrief() const {
    if (!director_ || !director_->stage().debrief) return {};
    const Debrief& d = *director_->stage().debrief;
    return {{u"score"_qs, d.score ? QVariant(qint64(*d.score)) : QVariant()},
            {u"verdict"_qs, d.verdict},
            {u"wentWell"_qs, d.wentWell},
            {u"missed"_qs, d.missed}};
}

void BriefOverlayModel::chooseWho(const QString& raw) {
    if (const auto who = CallWhos::fromRaw(raw); who && director_) director_->chooseKind(*who, std::nullopt);
}

void BriefOverlayModel::choosePurpose(const QString& raw) {
    if (const auto purpose = CallPurposes::fromRaw(raw); purpose && director_)
        director_->chooseKind(std::nullopt, *purpose);
}

void BriefOverlayModel::readNow() {
    if (director_) director_->readNow();
}

void BriefOverlayModel::toggleCollapsed() {
    if (director_) director_->toggleCollapsed();
}

void BriefOverlayModel::close() {
    if (director_) director_->close();
}

void BriefOverlayModel::hideCard() {
    if (director_) director_->hideCard();
}

}  // namespace corvella::brief

#include "moc_BriefOverlayModel.cpp"
