#pragma once

#include "TessalineUtils/Error.h"

namespace corvella {

enum class DictationIntentErrorCode { notReady, notTrusted, busy };

// Why a dictation, recording or open-note action could not run.
class DictationIntentError : public ErrorOf<DictationIntentError, DictationIntentErrorCode> {
public:
    explicit DictationIntentError(DictationIntentErrorCode code);
    static QString text(DictationIntentErrorCode code);
};

enum class CaptureIntentErrorCode { nothingToKeep };

class CaptureIntentError : public ErrorOf<CaptureIntentError, CaptureIntentErrorCode> {
public:
    explicit CaptureIntentError(CaptureIntentErrorCode code = CaptureIntentErrorCode::nothingToKeep);
    static QString text(CaptureIntentErrorCode code);
};

// Refusals this system adds to the actions: a locked session, a write that did not reach the disk, a
// recording that did not start, a note that is not in the library, a request id that names another action.
enum class IntentRefusalCode { sessionLocked, notSaved, recordingNotStarted, noSuchNote, requestIdTaken };

class IntentRefusal : public ErrorOf<IntentRefusal, IntentRefusalCode> {
public:
    explicit IntentRefusal(IntentRefusalCode code);
    static QString text(IntentRefusalCode code);
};

// The D-Bus error name of an action's failure ("com.corvella.app.Error.NotReady"); a failure that is none
// of the actions' own gets "com.corvella.app.Error.Failed".
QString intentErrorName(const std::exception& error);

}  // namespace corvella
