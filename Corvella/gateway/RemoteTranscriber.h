#pragma once

#include "Corvella/gateway/JSONValue.h"
#include "TessalineUtils/Cancellation.h"

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella::gateway {

class RemoteLibrary;

// Transcribes audio files of the library into a new meeting note.
class RemoteTranscriber {
public:
    struct Request {
        QStringList files;  // absolute, inside the library
        QString title;
        std::optional<QString> spaceID;
        QString language = QStringLiteral("en");
        QString captureState = QStringLiteral("filed");
    };
    virtual ~RemoteTranscriber() = default;
    virtual QCoro::Task<JSONValue> transcribe(Request request, const RemoteLibrary& library,
                                              tessaline::CancellationToken token) = 0;
};

}  // namespace corvella::gateway
