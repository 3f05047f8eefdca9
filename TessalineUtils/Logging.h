#pragma once

#include <QLoggingCategory>

// One category per type: "com.corvella.<Type>" in the application, "com.fernhall.tessaline.<Type>"
// in the packages. Declare in the header with Q_DECLARE_LOGGING_CATEGORY(name) and define in the
// source with CORVELLA_LOG(name, "Type") or TESSALINE_LOG(name, "Type").
#define CORVELLA_LOG(name, type) Q_LOGGING_CATEGORY(name, "com.corvella." type)
#define TESSALINE_LOG(name, type) Q_LOGGING_CATEGORY(name, "com.fernhall.tessaline." type)
