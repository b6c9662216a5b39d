#pragma once

// The platform thread class.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

// A worker thread that runs Execute once. It starts as soon as it is created,
// is never freed by itself, and talks to the UI thread (the thread of the
// QCoreApplication) only through Synchronize.
class TThread {
public:
    // Constructs a T and starts its thread; the object outlives the thread.
    template <class T, class... A> static std::unique_ptr<T> CreateRunning(A&&... Args) {
        static_assert(std::is_base_of_v<TThread, T>);
        auto thread = std::make_unique<T>(std::forward<A>(Args)...);
        static_cast<TThread&>(*thread).Start();
        return thread;
    }

    // Joins the thread. A derived object's own part is gone by then, and its
    // Execute with it: free a thread only once it has finished.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // True once Execute has returned, normally or by an exception.
    bool Finished() const { return FFinished.load(std::memory_order_acquire); }
    // The exception that ended Execute; null while running or after a normal end.
    std::exception_ptr FatalException() const;

protected:
    TThread() = default;

    virtual void Execute() = 0;

    // Runs Method on the UI thread while this thread waits; an exception
    // thrown by Method is rethrown here. On the UI thread it calls Method.
    void Synchronize(const std::function<void()>& Method);

private:
    void Start();
    void Run();
    // Lets a UI thread blocked in processEvents look at Finished again.
    static void WakeUiThread();

    std::thread FThread;
    std::atomic<bool> FFinished{false};
    std::exception_ptr FFatalException;
};
