#include "TessalineUtils/PoolJob.h"

#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include <qcoro/qcorofuture.h>

namespace tessaline {

QCoro::Task<> runJobOnPool(QThreadPool& pool, std::unique_ptr<PoolJob> job) {
    QFuture<std::exception_ptr> future =
        QtConcurrent::run(&pool, [job = std::move(job)]() mutable -> std::exception_ptr {
            std::exception_ptr error;
            try {
                job->run();
            } catch (...) {
                error = std::current_exception();
            }
            // The job's captures end on the pool's thread, as they would inside QtConcurrent.
            job.reset();
            return error;
        });
    std::exception_ptr error = co_await future;
    if (error) std::rethrow_exception(error);
}

}  // namespace tessaline
