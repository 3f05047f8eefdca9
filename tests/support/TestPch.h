// The tests' precompiled header: what nearly every test file parses beyond cmake/pch.h.
#pragma once
#ifdef __cplusplus
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#endif
