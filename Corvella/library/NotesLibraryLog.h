#pragma once

#include "TessalineUtils/Logging.h"

Q_DECLARE_LOGGING_CATEGORY(notesLibraryLog)
