#pragma once

#include "TessalineUtils/Logging.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBriefDirector)
