// The audio engine's flat interface: free functions over opaque handles.
//
// Conventions that hold for every function below:
//  - A null handle, or a null required destination, makes the call do nothing
//    and return 0 where it returns a value.
//  - Samples are 32-bit floats; frame counts and ring positions are unsigned
//    64-bit; stereo data is interleaved left, right.
//  - Buffers belong to the caller; the engine never keeps a pointer after a
//    call returns.
//  - No function reports an error: out-of-range arguments are clamped,
//    non-finite parameter values are ignored.
//  - The engine has no thread and takes no lock. dsp_engine_process and
//    dsp_engine_set_param run on the audio thread; the readers
//    (dsp_engine_get_meters, the history functions) may run on any other
//    thread at the same time and never block the writer. dsp_engine_new,
//    _prepare, _reset and _free must not overlap dsp_engine_process on the
//    same engine.
//  - dsp_engine_process and dsp_analyser_process run with flush-to-zero and
//    denormals-are-zero set and restore the caller's floating-point mode on
//    return: their cost does not depend on whether the caller set it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Engine Engine;
typedef struct Analyser Analyser;

/// The engine's meter snapshot: consecutive floats, copied out by
/// dsp_engine_get_meters. A copy may combine values of two consecutive blocks.
typedef struct TarnMeters {
    float rmsL, rmsR;          ///< smoothed RMS of the output, linear
    float peakL, peakR;        ///< decaying sample peaks of the output, linear
    float corr;                ///< left/right correlation of the output, -1..1
    float refRms;              ///< RMS of the reference's mono sum, linear
    float refPeak;             ///< decaying peak of the reference, linear
    float refCorr;             ///< correlation of output and reference mono sums
    float refActive;           ///< 1 when the last block had a reference, else 0
    float refLowCorr;          ///< correlation of the two signals below 150 Hz
    float refLowSum;           ///< dB change of summing the two low parts, -60..6
    float refLowBandSum[3];    ///< the same for the 40, 70 and 120 Hz bands
    float refLowBandLevel[3];  ///< output level in each of those bands, dB
    float matchGain;           ///< current level-match gain, 1/16..16
    float truePeakL, truePeakR;///< decaying true peaks, linear
    float maxTruePeak;         ///< highest true peak since the last loudness reset
    float clips;               ///< clipped frames since the last loudness reset
    float lufsM, lufsS, lufsI; ///< momentary, short-term, integrated; -100 when none
    float lra;                 ///< loudness range, LU
    float maxM, maxS;          ///< highest momentary / short-term since the last loudness reset
} TarnMeters;

/// Engine parameter indices as passed to dsp_engine_set_param.
enum EngineParam {
    ENGINE_PARAM_HP_FREQ = 0,          ///< Hz, 10 .. 0.49 fs
    ENGINE_PARAM_LP_FREQ = 1,          ///< Hz, 10 .. max(0.49 fs, 20000)
    ENGINE_PARAM_BAND_MODE = 2,        ///< 0 off, 1 band-pass, 2 peak boost, 3 peak cut, 4 notch
    ENGINE_PARAM_BAND_FREQ = 3,        ///< Hz, 10 .. 0.49 fs
    ENGINE_PARAM_BAND_Q = 4,           ///< 0.1 .. 40
    ENGINE_PARAM_POLARITY_LEFT = 5,    ///< switch
    ENGINE_PARAM_POLARITY_RIGHT = 6,   ///< switch
    ENGINE_PARAM_MONITOR = 7,          ///< 0 stereo, 1 mono, 2 mid, 3 side
    ENGINE_PARAM_OUTPUT_GAIN = 8,      ///< linear, 0 .. 16
    ENGINE_PARAM_XOVER_LOW = 9,        ///< Hz, 20 .. 0.49 fs
    ENGINE_PARAM_XOVER_HIGH = 10,      ///< Hz, 20 .. 0.49 fs
    ENGINE_PARAM_XOVER_SLOPE48 = 11,   ///< switch: 0 24 dB/oct, 1 48 dB/oct
    ENGINE_PARAM_XOVER_GAIN_LOW = 12,  ///< linear, 0 .. 16
    ENGINE_PARAM_XOVER_GAIN_MID = 13,  ///< linear, 0 .. 16
    ENGINE_PARAM_XOVER_GAIN_HIGH = 14, ///< linear, 0 .. 16
    ENGINE_PARAM_XOVER_SOLO_LOW = 15,  ///< switch
    ENGINE_PARAM_XOVER_SOLO_MID = 16,  ///< switch
    ENGINE_PARAM_XOVER_SOLO_HIGH = 17, ///< switch
    ENGINE_PARAM_LEVEL_MATCH = 18,     ///< switch
    ENGINE_PARAM_BAND_GAIN = 19,       ///< dB, 0 .. 24
    ENGINE_PARAM_TRAINER = 20,         ///< switch
    ENGINE_PARAM_LISTEN_FIRST = 21,    ///< 21..27: one listen band each (sub .. air)
    ENGINE_PARAM_TROUBLE_FIRST = 28,   ///< 28..32: 100, 250, 500, 4000, 6000 Hz
    ENGINE_PARAM_TROUBLE_CUT = 33,     ///< 0 boost, 1 cut
    ENGINE_PARAM_SIMULATE = 34,        ///< 0 off, 1..8 test signal
    ENGINE_PARAM_COUNT = 35
};

/// The stages' bypass points: the high-pass runs only while its frequency is
/// above ENGINE_HP_OFF_UP_TO_HZ, the low-pass only while below
/// ENGINE_LP_OFF_FROM_HZ. At its lowest and highest settings a filter does
/// nothing audible, so it does not run, and the parameter reads "Off".
static const float ENGINE_HP_OFF_UP_TO_HZ = 10.5f;
static const float ENGINE_LP_OFF_FROM_HZ = 19990.0f;

/// Creates an engine. A rate that is not finite or not above 1000 Hz becomes
/// 48000. blockSize is ignored. Allocates the history rings once. Returns null
/// only when memory cannot be obtained (every function accepts null).
Engine* dsp_engine_new(float sampleRate, uint32_t blockSize);

/// Releases the engine and everything it owns; null is ignored.
void dsp_engine_free(Engine* engine);

/// Adopts a new rate (same rule as creation), redesigns everything that depends
/// on it, then resets. maxBlock, the longest block the host will pass, sizes
/// the test signal's buffers so that processing never allocates for blocks up
/// to max(8192, maxBlock) frames; a longer block still works.
void dsp_engine_prepare(Engine* engine, float sampleRate, int32_t maxBlock);

/// Clears all processing and meter state. Keeps the parameters, the history
/// rings with their positions and a pending loudness-reset request.
void dsp_engine_reset(Engine* engine);

/// Processes one block in place. Nothing happens when engine, left or right is
/// null or frames is 0. The reference is used only when both reference
/// pointers are non-null; it then has the same frame count. While the simulate
/// parameter is not 0, a test signal and its own reference replace the input
/// and the reference. left and right may be the same buffer: it then ends up
/// holding the right output.
void dsp_engine_process(Engine* engine, float* left, float* right,
                        const float* refLeft, const float* refRight, uint64_t frames);

/// Sets one parameter by index (see EngineParam). Ignored when value is not
/// finite or index is ENGINE_PARAM_COUNT or more; otherwise clamped. Switches
/// are on at >= 0.5; modes take the nearest integer (halves away from zero),
/// at least 0 and at most their maximum.
void dsp_engine_set_param(Engine* engine, uint32_t index, float value);

/// Asks the next processed block to restart the statistics since the last
/// loudness reset: integrated loudness, loudness range, the maxima of
/// momentary and short-term loudness and of the true peak, the true peaks and
/// the clip count. Momentary and short-term loudness go on without a gap.
/// Callable from any thread.
void dsp_engine_request_loudness_reset(Engine* engine);

/// Copies the published meter values; nothing when either pointer is null.
void dsp_engine_get_meters(const Engine* engine, TarnMeters* destination);

/// The longest window of a scope readout, in frames (262144, half a history ring).
uint64_t dsp_max_scope_frames(void);

/// The frame index (0..524287) that the next output frame will occupy in the
/// output history ring.
uint64_t dsp_engine_history_position(const Engine* engine);

/// Copies the newest min(frames, 524288) output frames, oldest first, as
/// interleaved pairs into destination (2 floats per frame). Returns the
/// number of frames copied.
uint64_t dsp_engine_copy_history(const Engine* engine, float* destination, uint64_t frames);

/// Scope readout of the window of output frames that ends with the newest
/// frame. The window is clamped to 2..262144 frames. Each destination holds
/// 2 x points floats: when the window has at most `points` frames they
/// receive its frames as raw (left, right) pairs; otherwise the window is cut
/// into groups of ceil(window / (points / 2)) frames and each group gives two
/// pairs, (min left, min right) then (max left, max right). With trigger != 0
/// the window is moved back to start window/20 frames before a rising edge of
/// |L + R| through 30 % of the recent peak: the newest edge at or before the
/// window's start that follows 480 quieter frames, else the newest edge at or
/// before it, searching 32768 frames back; silence (peak <= 0.0001) and windows of 262144 frames
/// or more are not moved. refDestination (may be null) receives the same
/// frames of the reference history (zeros where a block had no reference).
/// Returns the number of pairs written to mainDestination; 0, writing
/// nothing, when points < 2.
uint64_t dsp_engine_scope(const Engine* engine, float* mainDestination, float* refDestination,
                          uint64_t points, uint64_t window, int32_t trigger);

/// The same readout for the window that starts at ring frame `start` (taken
/// modulo 524288, e.g. dsp_engine_history_position less a frame's age). The
/// window is not checked against the position: frames past it come from the
/// previous turn of the ring. Returns the number of pairs written to
/// mainDestination; 0, writing nothing, when points < 2.
uint64_t dsp_engine_scope_at(const Engine* engine, float* mainDestination, float* refDestination,
                             uint64_t points, uint64_t window, uint64_t start);

// Spectrum analysers. An analyser turns the newest N frames of one of an
// engine's history rings into a spectrum of N/2 + 1 bins in dB (bin k at
// k x sampleRate / N Hz), a peak line and a chroma. It is not tied to an
// engine: each process call names the engine to read. It keeps running
// averages between calls, so feed one analyser from one source only. An
// analyser has no thread and no lock: use each one from one thread at a
// time (the editor's message thread). Every dB value it publishes is at
// least -140. Transforms start on FFTW's estimated plan; the engine's planner
// thread (one per process, running only while it has work) measures a faster
// plan of each size in use, which analysers switch to at their next frame.

/// Receives the analysers' planning wisdom in its saved form (header and
/// FFTW's text, at most 1 MiB), to be stored whole and handed back by the next
/// run. Runs on the engine's planner thread; `saved` lives for the call only.
typedef void (*DspFftWisdomSink)(void* context, const char* saved, uint64_t length);

/// Where the analysers' measured plans are remembered between runs. Call once
/// per process, with what the sink was last given (null or length 0 when
/// there is nothing), ideally before the first analyser exists; later calls
/// are ignored. Returns at once: the engine's planner thread reads the saved
/// wisdom, ignoring it unless it was made by this FFTW on this processor and
/// is intact, plans every size it covers, and calls `sink` (null for none)
/// with the whole wisdom whenever a new measurement added to it. Analysers
/// work the same without it; they only take longer to reach their fastest
/// transform.
void dsp_fft_use_wisdom(const char* saved, uint64_t length, DspFftWisdomSink sink, void* context);

/// Creates an analyser with the best transform plan of its size that the
/// process has, never waiting for a measurement: N is the smallest power of
/// two at or above size clamped to 256..65536 (0 .. 256 give 256, 300 gives
/// 512, anything above 65536 gives 65536). A rate that is not finite or not
/// above 1000 Hz becomes 48000. Tilt 0, smoothing 0, peak line off; spectrum
/// and peak line at -140. Returns null only when memory cannot be obtained.
Analyser* dsp_analyser_new(uint64_t size, float sampleRate);

/// Releases the analyser; null is ignored. The plans stay with the process.
void dsp_analyser_free(Analyser* analyser);

/// Takes one new frame: the newest N frames of the engine's reference ring
/// when source is 1, else of its output ring; channel 0 left, 1 right,
/// 3 side (L - R) / 2, any other value mid (L + R) / 2; non-finite samples
/// count as 0. The periodic Hann-windowed power is averaged exponentially
/// over avg frames (0 counts as 1; the first frame after creation or reset is
/// taken as it is), smoothed over the configured fraction of an octave, put
/// in dB, tilted around 1 kHz (bin 0 never), and merged into the peak line.
/// A sine of amplitude 1 centred on a bin reads 0 dB there. Allocates
/// nothing. Safe while the engine's audio thread writes the rings; reading a
/// peer's engine needs whatever keeps that engine alive (the registry's
/// mutex). Returns N/2 + 1, or 0 when either handle is null.
uint64_t dsp_analyser_process(Analyser* analyser, const Engine* engine, int32_t source, int32_t channel,
                              uint32_t avg);

/// Copies n = min(max, N/2 + 1) values of the spectrum into spectrumDb and
/// of the peak line into peakDb, each only when not null. Returns n.
uint64_t dsp_analyser_get_spectrum(const Analyser* analyser, float* spectrumDb, float* peakDb, uint64_t max);

/// Forgets every frame: the next one is taken without averaging; spectrum and
/// peak line back to -140. Keeps tilt, smoothing and peak mode.
void dsp_analyser_reset(Analyser* analyser);

/// Sets the peak line to -140.
void dsp_analyser_reset_peaks(Analyser* analyser);

/// tilt: dB per octave around 1 kHz, clamped to -12..12; it moves every
/// bin but 0, the -140 of silent bins included, and the result is floored at
/// -140 again. smoothing: width of
/// the averaging window in octaves, geometrically centred on each bin,
/// clamped to 0..1 (0 off). peakMode: 1 decay (the line falls 0.25 dB per
/// process call until it meets the spectrum), 2 hold, anything else off (the
/// line follows the spectrum). A change of peak mode clears the line; the
/// same mode again keeps it. A non-finite tilt or smoothing keeps its current
/// value. Takes effect from the next process call; cheap to repeat before
/// every frame.
void dsp_analyser_configure(Analyser* analyser, float tilt, float smoothing, int32_t peakMode);

/// N/2 + 1, the number of values in a spectrum.
uint64_t dsp_analyser_bin_count(const Analyser* analyser);

/// N, the transform size.
uint64_t dsp_analyser_fft_size(const Analyser* analyser);

/// Writes 12 values, index 0 = C: per pitch class, the summed magnitudes of
/// the averaged (unsmoothed, untilted) spectrum's bins from 55 Hz to 5 kHz,
/// each bin counting for its nearest equal-tempered note (A = 440 Hz).
/// Normalised to sum 1 when anything was heard there; otherwise the raw,
/// near-zero sums (all 0 for silence). Nothing when destination is null.
void dsp_analyser_chroma(const Analyser* analyser, float* destination);

/// Names the key that best fits a 12-value pitch-class profile (index 0 = C;
/// need not be normalised): the Pearson correlation, in 32-bit floats, with the
/// Krumhansl-Kessler major and minor profiles in all twelve transpositions.
/// Returns the key index: 0..11 major with tonic pitch class = index, 12..23
/// minor with tonic pitch class = index - 12 (9 A major, 21 A minor). Of equal
/// correlations the lower index wins. Writes the best key's correlation, the
/// margin over the runner-up (never negative) and the runner-up's index into
/// the destinations that are not null. A flat chroma (all values equal, zeros
/// included), or one with non-finite values or values too large for 32-bit
/// sums of squares (beyond about 1e18), correlates 0 with every key: result 0,
/// runner-up 1, correlation 0, margin 0; callers judge validity from the
/// chroma's total. A null chroma returns 0 and writes nothing. No handle, no
/// state, no allocation: callable on any thread.
int32_t dsp_detect_key(const float* chroma, float* bestCorrelation, float* margin,
                       int32_t* runnerUp);

#ifdef __cplusplus
}
#endif
