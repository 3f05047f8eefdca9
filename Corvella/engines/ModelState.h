#pragma once

#include <QString>

namespace corvella {

// The published state of the speech model. Equal when the kinds and their payloads are equal.
struct ModelState {
    enum class Kind { notDownloaded, downloading, downloaded, loading, ready, updateAvailable, error, cancelled };
    Kind kind = Kind::notDownloaded;
    double progress = 0;  // downloading
    QString current;      // updateAvailable
    QString newVersion;   // updateAvailable ("new")
    QString message;      // error

    static ModelState notDownloaded() { return {}; }
    static ModelState downloading(double progress) { return {Kind::downloading, progress, {}, {}, {}}; }
    static ModelState downloaded() { return {Kind::downloaded, 0, {}, {}, {}}; }
    static ModelState loading() { return {Kind::loading, 0, {}, {}, {}}; }
    static ModelState ready() { return {Kind::ready, 0, {}, {}, {}}; }
    static ModelState updateAvailable(QString current, QString newVersion) {
        return {Kind::updateAvailable, 0, std::move(current), std::move(newVersion), {}};
    }
    static ModelState error(QString message) { return {Kind::error, 0, {}, {}, std::move(message)}; }
    static ModelState cancelled() { return {Kind::cancelled, 0, {}, {}, {}}; }

    bool is(Kind k) const { return kind == k; }
    // A usable model is on disk and may be loaded from it (an offered update leaves the installed one usable).
    bool canLoadFromDisk() const { return kind == Kind::downloaded || kind == Kind::updateAvailable; }
    bool operator==(const ModelState&) const = default;
};

QString toString(ModelState::Kind kind);

}  // namespace corvella
