// The platform thread: Execute on its own thread, Synchronize on the UI thread.
#include "tthread.h"

#include "exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

TThread::~TThread() {
    if (FThread.joinable())
        FThread.join();
}

std::exception_ptr TThread::FatalException() const {
    return Finished() ? FFatalException : nullptr;
}

void TThread::Synchronize(const std::function<void()>& Method) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        throw Exception("Synchronize needs a running application");
    // A blocking call to its own thread would wait for itself forever.
    if (QThread::currentThread() == application->thread()) {
        Method();
        return;
    }
    // An exception must not unwind through the UI thread's event loop.
    std::exception_ptr error;
    const auto guarded = [&Method, &error] {
        try {
            Method();
        } catch (...) {
            error = std::current_exception();
        }
    };
    if (!QMetaObject::invokeMethod(application, guarded, Qt::BlockingQueuedConnection))
        throw Exception("The UI thread did not take the synchronized call");
    if (error)
        std::rethrow_exception(error);
}

void TThread::Start() {
    FThread = std::thread(&TThread::Run, this);
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        FFatalException = std::current_exception();
    }
    FFinished.store(true, std::memory_order_release);
    WakeUiThread();
}

void TThread::WakeUiThread() {
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [] {}, Qt::QueuedConnection);
}
