// The host transport as last reported, written by the audio thread and read by
// the message thread; each field is one atomic, so a reader may combine values
// of two blocks but never sees a torn one.
#pragma once

#include <atomic>

struct TransportState
{
    std::atomic<bool> playing { false };
    std::atomic<double> bpm { 0.0 };
    std::atomic<double> ppq { 0.0 };
    std::atomic<double> barStart { 0.0 };
    std::atomic<int> sigNum { 4 };
    std::atomic<int> sigDen { 4 };
};
