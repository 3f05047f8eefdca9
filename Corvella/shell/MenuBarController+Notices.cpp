#include "Corvella/shell/MenuBarController.h"
#include "Corvella/shell/NoticeLayout.h"
#include "TessalineErrors/LogFormats.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Logging.h"
#include "platform/statusitem/StatusItem.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>

namespace corvella {

QString MenuBarController::elapsedTitle() const {
    MeetingRecorder* recorder = services_.meetingRecorder();
    return tr("Recording  %1").arg(tessaline::formatClockDuration(recorder ? recorder->elapsed() : 0));
}

void MenuBarController::addRecordingItems(QMenu* menu) {
    MeetingRecorder* recorder = services_.meetingRecorder();
    if (recorder && recorder->phase() != MeetingRecorder::Phase::idle) {
        QAction* line = menu->addAction(elapsedTitle());
        line->setEnabled(false);
        QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        digits.setPointSizeF(menu->font().pointSizeF());
        line->setFont(digits);
        elapsedItem_ = line;
        QAction* stop = addItem(menu, tr("Stop Recording"), "media-playback-stop", &MenuBarController::stopNotetaker);
        showChord(stop, GlobalShortcut::recording);
        return;
    }
    elapsedItem_.clear();
    CallDetector* calls = services_.callDetector();
    const bool onCall = calls && calls->currentCallName().has_value();
    QAction* start = addItem(menu, onCall ? tr("Record This Meeting") : tr("Start Recording"), "media-record",
                             &MenuBarController::startNotetaker);
    showChord(start, GlobalShortcut::recording);
}

void MenuBarController::startElapsedTicker() {
    elapsedTicker_.reset();
    if (!elapsedItem_) return;
    elapsedTicker_ = std::make_unique<QTimer>();
    elapsedTicker_->setInterval(500);
    connect(elapsedTicker_.get(), &QTimer::timeout, this, &MenuBarController::tick);
    elapsedTicker_->start();
}

void MenuBarController::tick() {
    MeetingRecorder* recorder = services_.meetingRecorder();
    if (elapsedItem_ && recorder && recorder->phase() != MeetingRecorder::Phase::idle) {
        elapsedItem_->setText(elapsedTitle());
        return;
    }
    elapsedTicker_.reset();
}

void MenuBarController::startNotetaker() {
    if (MeetingRecorder* recorder = services_.meetingRecorder()) recorder->startByHand();
}

void MenuBarController::stopNotetaker() {
    stopRecording();
}

void MenuBarController::stopRecording() {
    MeetingRecorder* recorder = services_.meetingRecorder();
    const auto followUp = recorder ? recorder->followUpTarget() : std::nullopt;
    if (!followUp) {
        library_->show(LibraryRoute::all(), recorder ? recorder->noteID() : std::nullopt);
        if (recorder) recorder->stop([](std::optional<QUuid>) {});
        return;
    }
    QPointer<MenuBarController> self(this);
    recorder->stop([self](std::optional<QUuid> note) {
        if (self && note) self->library_->show(LibraryRoute::all(), note);
    });
}

void MenuBarController::insertNotices(QMenu* menu) {
    const QFontMetricsF metrics(menu->font());
    const TextWidth measure = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    // A notice has no shortcut, so its lines may use the shortcut column as well as the titles'.
    qreal widestTitle = 0;
    qreal widestShortcut = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        const QString text = action->text();
        widestTitle = std::max(widestTitle, measure(text.section(u'\t', 0, 0)));
        const QString shortcut =
            text.contains(u'\t') ? text.section(u'\t', 1) : action->shortcut().toString(QKeySequence::NativeText);
        widestShortcut = std::max(widestShortcut, measure(shortcut));
    }
    const qreal width = widestTitle + widestShortcut - 2;

    QList<QAction*> made;
    // A menu item is drawn on one line, so each line of a wrapped notice is an item of its own,
    // and each shows the whole notice as its tool tip.
    auto makeNotice = [&](const QString& text) {
        const std::optional<QString> wrapped = layoutNotice(text, width, measure);
        for (const QString& line : wrapped ? wrapped->split(u'\n') : QStringList{text}) {
            auto* item = new QAction(line, menu);
            item->setEnabled(false);
            if (wrapped) item->setToolTip(text);
            made << item;
        }
    };
    // A dictation that failed says why here: the indicator is gone by the time the user looks.
    if (auto error = state_.lastError(); error && !error->isEmpty()) makeNotice(*error);
    if (auto notice = state_.fallbackNotice()) makeNotice(*notice);
    // A recording refused or ended on its own, begun or ended from anywhere, says why here too.
    if (MeetingRecorder* recorder = services_.meetingRecorder())
        if (auto message = recorder->message(); message && !message->isEmpty()) makeNotice(*message);
    if (auto notice = state_.learnedNotice()) {
        makeNotice(*notice);
        if (state_.lastLearnedCorrection()) {
            auto* undo = new QAction(tr("Undo Learning"), menu);
            const QIcon icon = QIcon::fromTheme(QStringLiteral("edit-undo"));
            if (!icon.isNull()) undo->setIcon(icon);
            connect(undo, &QAction::triggered, this, &MenuBarController::undoLearning);
            made << undo;
        }
    }
    if (made.isEmpty()) return;
    menu->setToolTipsVisible(true);
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    made << separator;
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertActions(first, made);
}

void MenuBarController::undoLearning() {
    if (state_.undoLearning) state_.undoLearning();
}

void MenuBarController::checkForUpdates() {
    Updater* updater = services_.updater();
    QPointer<MenuBarController> self(this);
    auto present = [self, updater](UpdateCheck check) {
        if (!self) return;
        AppState& state = self->state_;
        switch (check.kind) {
            case UpdateCheck::Kind::available:
                state.setAvailableUpdate(check.release);
                if (check.release) {
                    updater->download(*check.release);
                    updater->showUpdatePanel();
                }
                return;
            case UpdateCheck::Kind::upToDate:
                state.setAvailableUpdate(std::nullopt);
                self->showAlert(tr("Corvella is up to date."),
                                tr("You are running %1.").arg(tessaline::BundleInfo::main().shortVersion()));
                return;
            case UpdateCheck::Kind::unknown: {
                const QString host = updater->serviceHost();
                self->showAlert(tr("Could not check for updates."),
                                tr("Corvella could not reach %1. Try again later.").arg(host));
                return;
            }
        }
    };
    // Without a release feed and signing key there is nothing to ask; the menu says so on the item.
    if (updater) updater->check(present);
}

}  // namespace corvella
