// The tests' precompiled header: what nearly every test file parses beyond cmake/pch.h.
// GoogleMock stays out: no test uses it, and it added 0.1 s to every test compile.
#pragma once
#ifdef __cplusplus
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#endif
