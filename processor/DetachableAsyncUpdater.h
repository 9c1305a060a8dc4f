// A request to run a job on the message thread, posted from any thread without allocating,
// which its owner can take back safely from any thread. A host may delete the plug-in on its
// own thread while the framework's message thread is delivering such a request; so the request
// lives apart from the plug-in, and the plug-in detaches from it when it is deleted: a job in
// progress is waited for, none runs afterwards, and the request itself is deleted on the
// message thread, the one thread that delivers it.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

class DetachableAsyncUpdater : private juce::AsyncUpdater
{
public:
    explicit DetachableAsyncUpdater (std::function<void()> jobToRun);

    // Asks for the job to run soon on the message thread; requests before it runs coalesce.
    void request() noexcept { triggerAsyncUpdate(); }

    // The owner's last call, on any thread: returns once no job is running, and none ever
    // runs again.
    static void detach (std::unique_ptr<DetachableAsyncUpdater> updater);

private:
    void handleAsyncUpdate() override;

    std::mutex jobLock; // held while the job runs
    std::function<void()> job;
};
