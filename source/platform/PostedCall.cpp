#include "platform/PostedCall.h"

PostedCall::PostedCall (std::function<void()> callToMake)
    : call (std::move (callToMake))
{
}

PostedCall::~PostedCall() { cancelPendingUpdate(); }

void PostedCall::post()
{
    posted.store (true);
    triggerAsyncUpdate();
}

void PostedCall::withdraw() noexcept { posted.store (false); }

void PostedCall::handleAsyncUpdate()
{
    if (posted.exchange (false))
        call();
}
