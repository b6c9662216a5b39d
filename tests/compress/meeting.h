#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Lets threads wait until a number of them are there at the same time. Where
// fewer can run at once, the wait times out instead of hanging the test.
class TMeeting {
public:
    explicit TMeeting(int expected) : fExpected(expected) {}

    // False when the others did not come in time.
    bool Arrive() {
        std::unique_lock lock(fMutex);
        if (++fArrived >= fExpected)
            fAllThere.notify_all();
        return fAllThere.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return fArrived >= fExpected; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fAllThere;
    int fArrived = 0;
    const int fExpected;
};
