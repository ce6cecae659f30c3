// How many engine analysers the process holds: the editor's tests link the
// engine's dsp_analyser_new and dsp_analyser_free wrapped (-Wl,--wrap), so
// every analyser the editor's code makes and frees is counted, on any thread.
#pragma once

#include <cstdint>

/// Made and not yet freed.
int64_t liveAnalysers() noexcept;
