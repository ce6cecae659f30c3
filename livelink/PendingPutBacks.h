// The process's keeper of put-backs (see PutBackKeeper): made with the first
// put-back, after the bridge drain, and gone at the framework's shutdown of
// the plug-in, before the drain, which hands what is still kept to the script
// unattended. Message thread.
#pragma once

#include "PutBackKeeper.h"

namespace PendingPutBacks
{
using PutBack = PutBackKeeper::PutBack;
using Sender = PutBackKeeper::Sender;

/// See PutBackKeeper::send.
int send (LiveBridge& bridge, PutBack putBack, Sender sender = {});
/// See PutBackKeeper::sendAgain.
bool sendAgain (int number);
/// See PutBackKeeper::drop.
void drop (int number);
/// See PutBackKeeper::waitingOn.
juce::String waitingOn (const juce::String& track, const juce::String& trackId = {});
/// See PutBackKeeper::unanswered; 0 before the first put-back.
int unanswered();
} // namespace PendingPutBacks
