#pragma once

// A meeting point that shows several threads running at once.

#include <chrono>
#include <condition_variable>
#include <mutex>

// Lets threads wait until a number of them are there at the same time. Where
// fewer can run at once, the wait times out instead of hanging the test.
class TMeeting {
public:
    explicit TMeeting(int Expected) : FExpected(Expected) {}

    // False when the others did not come in time.
    bool Arrive() {
        std::unique_lock lock(FMutex);
        if (++FArrived >= FExpected)
            FAllThere.notify_all();
        return FAllThere.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return FArrived >= FExpected; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FAllThere;
    int FArrived = 0;
    const int FExpected;
};
