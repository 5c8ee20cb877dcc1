#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** A call that any thread may ask for and that the message thread makes, for a thread of a device
    that must not touch what belongs to the message thread (the state tree, the graph, the views).

    post() sets a flag and triggers an update whose message was made beforehand: it makes no message
    of its own and takes no lock but the message queue's, for the moment of the post. The message thread makes the call
    once for any number of posts that came before it got to it. The flag is set before the trigger and
    exchanged by the message thread before the call, both sequentially consistent: the call sees what
    the posting thread did before it posted, also when the post found a message already on its way.

    The owner's lifetime guards the call: destroying the PostedCall drops a post not answered yet, so
    the call never reaches an owner that has gone. withdraw() (message thread) drops it as well. */
class PostedCall final : private juce::AsyncUpdater
{
public:
    explicit PostedCall (std::function<void()> callToMake);
    ~PostedCall() override;

    PostedCall (const PostedCall&) = delete;
    PostedCall& operator= (const PostedCall&) = delete;

    /** Any thread: asks the message thread to make the call. */
    void post();

    /** Message thread: a post not answered yet is dropped. */
    void withdraw() noexcept;

private:
    void handleAsyncUpdate() override;

    std::function<void()> call;
    std::atomic<bool> posted { false };
};
