#pragma once

#include "Corvella/notes/NoteSegment.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

class LinkSession;

// A video's captions as transcript segments, read from the video service's player interface.
// Both requests go through the link session, so they pass the public host guard and the size cap.
namespace YouTubeCaptions {

// `webHost` is the video service's web address (scheme and host).
QCoro::Task<QList<NoteSegment>> fetch(QString videoID, LinkSession& session, QUrl webHost);
QCoro::Task<std::optional<QUrl>> captionTrackURL(QString videoID, LinkSession& session, QUrl webHost);
// The track chosen from the player's answer: the first manual English track, else the first manual
// one, else the first of all.
std::optional<QUrl> chooseTrack(const QByteArray& playerResponse);
// Cues in seconds ("<text start dur>") or, when those give nothing, in milliseconds ("<p t d>").
QList<NoteSegment> parseTimedText(const QString& text);

}  // namespace YouTubeCaptions

}  // namespace corvella
