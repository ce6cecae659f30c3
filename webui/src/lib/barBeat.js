// Where the host's transport stands in bars and beats.

/** {bar, beat, phase} of a transport: bar and beat from 1, phase in [0, 1) within the beat. */
export function barBeat({ ppq, barStart, sigNum, sigDen }) {
  const beatLength = 4 / Math.max(1, sigDen);
  const sinceBar = Math.max(0, ppq - barStart);
  const beats = sinceBar / beatLength;
  return {
    bar: Math.floor(barStart / (beatLength * sigNum)) + 1,
    beat: (Math.floor(beats) % sigNum) + 1,
    phase: beats % 1,
  };
}
