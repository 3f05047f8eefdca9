#include "Corvella/settings/HistoryPaneModel.h"

#include "Corvella/dictation/TranscriptHistory.h"
#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/settings/InstalledApp.h"
#include "TessalineUtils/Clock.h"
#include "platform/pasteboard/Pasteboard.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <QDateTime>
#include <QLocale>
#include <QUuid>
#include <QVariantMap>
#include <memory>

namespace corvella {

QString relativeShortDateTime(const QDateTime& date) {
    // The day as ICU words it ("Today", "12/13/26"); the time as every other view shows it.
    static const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(
        icu::DateFormat::kShortRelative, icu::Locale(QLocale::system().name().toUtf8().constData())));
    const QString time = LocalizedDates::clockTime(date);
    if (!format) return QLocale::system().toString(date.toLocalTime().date(), QLocale::ShortFormat) + QStringLiteral(", ") + time;
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length()) + QStringLiteral(", ") + time;
}

HistoryPaneModel::HistoryPaneModel(QObject* parent)
    : HistoryPaneModel(TranscriptHistoryStore::shared(), tessaline::Clock::system(), parent) {}

HistoryPaneModel::HistoryPaneModel(TranscriptHistoryStore& store, tessaline::Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock) {
    connect(&store_, &TranscriptHistoryStore::recordsChanged, this, &HistoryPaneModel::recordsChanged);
    connect(&store_, &TranscriptHistoryStore::isEnabledChanged, this, &HistoryPaneModel::isEnabledChanged);
}

bool HistoryPaneModel::isEnabled() const {
    return store_.isEnabled();
}

void HistoryPaneModel::setEnabled(bool enabled) {
    store_.setEnabled(enabled);
}

int HistoryPaneModel::count() const {
    return int(store_.records().size());
}

QVariantList HistoryPaneModel::records() const {
    QVariantList out;
    for (const TranscriptRecord& r : store_.records()) {
        const QString app = r.appBundleIdentifier.value_or(QString());
        out.append(QVariantMap{{QStringLiteral("id"), r.id.toString(QUuid::WithoutBraces)},
                               {QStringLiteral("delivered"), r.delivered},
                               {QStringLiteral("original"), r.original.value_or(QString())},
                               {QStringLiteral("edited"), r.original.has_value()},
                               {QStringLiteral("app"), app},
                               {QStringLiteral("appName"), app.isEmpty() ? QString() : InstalledApp::displayName(app)},
                               {QStringLiteral("date"), relativeShortDateTime(r.date)}});
    }
    return out;
}

void HistoryPaneModel::copyAll(bool asInserted) {
    store_.copyAll(asInserted);
    if (!didCopyAll_) {
        didCopyAll_ = true;
        emit didCopyAllChanged();
    }
    // Each choice resets on its own; a later one does not postpone the first.
    clock_.schedule(std::chrono::milliseconds(1400), this, [this] {
        if (!didCopyAll_) return;
        didCopyAll_ = false;
        emit didCopyAllChanged();
    });
}

void HistoryPaneModel::clearAll() {
    store_.clear();
}

void HistoryPaneModel::forget(const QString& id) {
    store_.remove(QUuid::fromString(id));
}

void HistoryPaneModel::copyText(const QString& text) {
    platform::Pasteboard& pasteboard = platform::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(text);
}

void HistoryPaneModel::copyDelivered(const QString& id) {
    for (const TranscriptRecord& r : store_.records())
        if (r.id == QUuid::fromString(id)) return copyText(r.delivered);
}

void HistoryPaneModel::copyOriginal(const QString& id) {
    for (const TranscriptRecord& r : store_.records())
        if (r.id == QUuid::fromString(id) && r.original) return copyText(*r.original);
}

}  // namespace corvella

#include "moc_HistoryPaneModel.cpp"
