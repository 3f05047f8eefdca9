#pragma once

#include "TessalineUtils/Logging.h"

Q_DECLARE_LOGGING_CATEGORY(lcDictationController)

#include <QString>
#include <exception>

namespace corvella {
// The user-facing text of a failure: an Error's message, else what() of the exception.
QString describe(const std::exception& e);
}  // namespace corvella
