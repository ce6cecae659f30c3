// Preview mode has no native side: timers stand in for its two events, with
// a host playing at 124 bpm in 4/4 and a spectrum that hears A minor.

export const meterPeriodMs = 33;
export const spectrumPeriodMs = 60;

const step = 0.05;

/** The meter frame after `ticks` ticks: the clock moves a beat about every 0.48 s. */
export function syntheticMeterFrame(ticks) {
  const ppq = (ticks / 30) * (124 / 60);
  return {
    transport: { playing: true, bpm: 124, ppq, barStart: Math.floor(ppq / 4) * 4, sigNum: 4, sigDen: 4 },
  };
}

const chroma = Array.from({ length: 12 }, (_, pc) => ([0, 4, 9].includes(pc) ? 0.2 : 0.04));

export function syntheticSpectrumFrame() {
  return {
    chroma: [...chroma],
    key: {
      capturing: false, progress: 0, valid: true, index: 21, runnerUp: 0, correlation: 0.82, margin: 0.14,
      chroma: [...chroma],
    },
  };
}

/** Starts both timers; returns their stop. */
export function startPreviewFrames(meterStore, spectrumStore, timers = globalThis) {
  let phase = 0;
  const meters = timers.setInterval(() => {
    phase += step;
    meterStore.set(syntheticMeterFrame(Math.round(phase / step)));
  }, meterPeriodMs);
  const spectra = timers.setInterval(() => spectrumStore.set(syntheticSpectrumFrame()), spectrumPeriodMs);
  return () => {
    timers.clearInterval(meters);
    timers.clearInterval(spectra);
  };
}
