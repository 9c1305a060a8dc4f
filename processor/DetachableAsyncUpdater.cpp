#include "DetachableAsyncUpdater.h"

DetachableAsyncUpdater::DetachableAsyncUpdater (std::function<void()> jobToRun)
    : job (std::move (jobToRun))
{
}

void DetachableAsyncUpdater::handleAsyncUpdate()
{
    const std::lock_guard<std::mutex> running (jobLock);
    if (job)
        job();
}

void DetachableAsyncUpdater::detach (std::unique_ptr<DetachableAsyncUpdater> updater)
{
    if (updater == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> waitForTheJob (updater->jobLock);
        updater->job = nullptr;
    }
    updater->cancelPendingUpdate();

    // On the message thread no delivery can be under way, and without a message manager none
    // can come: then it goes now. Otherwise the message thread deletes it, after any delivery
    // it may be making at this moment.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    std::shared_ptr<DetachableAsyncUpdater> onTheMessageThread (std::move (updater));
    juce::MessageManager::callAsync ([onTheMessageThread] {});
}
