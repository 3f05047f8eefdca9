#pragma once

#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/PoolJob.h"

#include <QThreadPool>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace corvella {

// Runs `work` on our long jobs' pool and resumes the caller on its own thread with the value, or
// with the exception the work threw.
template <typename F, typename R = std::invoke_result_t<F>>
QCoro::Task<R> runInBackground(F work) {
    return tessaline::runOnPool(tessaline::longJobs(), std::move(work));
}

}  // namespace corvella
