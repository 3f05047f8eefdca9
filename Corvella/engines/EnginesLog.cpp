#include "Corvella/engines/EnginesLog.h"

#include "TessalineUtils/Logging.h"

CORVELLA_LOG(lcParakeetEngine, "ParakeetEngine")
CORVELLA_LOG(lcAsrGate, "AsrGate")
CORVELLA_LOG(lcTranscriptionService, "TranscriptionService")
CORVELLA_LOG(lcLivePreview, "LivePreview")
CORVELLA_LOG(lcParakeetJapaneseEngine, "ParakeetJapaneseEngine")
CORVELLA_LOG(lcJapaneseModelLoader, "JapaneseModelLoader")
CORVELLA_LOG(lcSpeechAnalyzerEngine, "SpeechAnalyzerEngine")
CORVELLA_LOG(lcEngineRouter, "EngineRouter")
