#pragma once

#include <QLoggingCategory>

// One category per type under "com.corvella".
Q_DECLARE_LOGGING_CATEGORY(lcParakeetEngine)
Q_DECLARE_LOGGING_CATEGORY(lcAsrGate)
Q_DECLARE_LOGGING_CATEGORY(lcTranscriptionService)
Q_DECLARE_LOGGING_CATEGORY(lcLivePreview)
Q_DECLARE_LOGGING_CATEGORY(lcParakeetJapaneseEngine)
Q_DECLARE_LOGGING_CATEGORY(lcJapaneseModelLoader)
Q_DECLARE_LOGGING_CATEGORY(lcSpeechAnalyzerEngine)
Q_DECLARE_LOGGING_CATEGORY(lcEngineRouter)
