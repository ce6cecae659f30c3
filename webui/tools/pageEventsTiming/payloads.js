// Event payloads shaped and sized as the editor sends them at its default
// settings (a meter event with a 512-frame scope and a 100 ms wave envelope;
// a spectrum event at block 8192 with the space curves), as the JSON text its
// script hands to emitByBackend. Frame `i` moves the transport and the chroma,
// so that each one changes what the page shows, unless `still`: then every
// frame shows what the first did, as with no host and no sound.

const floats = (count, seed) => {
  const values = new Float32Array(count);
  for (let i = 0; i < count; i += 1) values[i] = -60 + 40 * Math.sin(0.001 * i * seed + seed);
  return Buffer.from(values.buffer).toString("base64");
};

const scope = floats(2 * 512, 1);
const wave = floats(2 * 1104, 2);
const curves = [floats(4097, 3), floats(4097, 4), floats(4097, 5)];

export function meterPayload(i, still = false) {
  const ppq = still ? 0 : i * 0.066;
  return JSON.stringify({
    rmsL: 0.1, rmsR: 0.1, peakL: 0.3, peakR: 0.3, corr: 0.9, refActive: false, refRms: 0, refPeak: 0, refCorr: 0,
    matchGain: 1, refLowCorr: 0, refLowSum: 0, refLowBandSum: [0, 0, 0], refLowBandLevel: [0, 0, 0], refSource: "none",
    refPeer: "", refSnapshot: "", truePeakL: 0.31, truePeakR: 0.31, maxTruePeak: 0.31, clips: 0, lufsM: -18.2,
    lufsS: -18.4, lufsI: -18.5, lra: 3.1, maxM: -17, maxS: -17.5, scope, wave, waveRef: "", hostMs: 0.4,
    hostBreakdown: { meters: 0.1, spectrum: 0.3, peers: 0 },
    transport: { playing: !still, bpm: 124, ppq, barStart: Math.floor(ppq / 4) * 4, sigNum: 4, sigDen: 4 },
    waveMs: 100, waveBeats: 0, waveAnchored: false, waveEnvelope: true,
  });
}

export function spectrumPayload(i, still = false) {
  const chroma = Array.from({ length: 12 }, (_, pc) => (still ? 0 : 0.5 + 0.5 * Math.sin(0.3 * i + pc)));
  return JSON.stringify({
    bins: 4097, block: 8192, sampleRate: 48000, avg: curves[0], ref: "",
    snapshot: { list: [], active: "", wanted: "", capturing: false, name: "", progress: 0, waiting: false, source: "" },
    chroma, peers: { peers: [], refPeer: "" }, spaceBlock: 8192, spaceL: curves[1], spaceR: curves[2],
    key: { capturing: false, progress: 0, valid: false, index: 0, runnerUp: 0, correlation: 0, margin: 0, chroma },
  });
}
