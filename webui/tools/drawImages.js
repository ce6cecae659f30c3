// Draws the page's two images into public/, from which the build copies them
// beside index.html: the header mark "pemmo-head.png" (512 x 512, grey with
// alpha) and the page icon "ombrafex-icon.png" (1024 x 1024, RGB).
// Run with: node tools/drawImages.js
import { writeFileSync } from "node:fs";
import path from "node:path";
import { deflateSync } from "node:zlib";

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A PNG of `size` x `size` pixels, `channels` bytes each (2: grey and alpha, 3: RGB), from pixel(x, y). */
export function encodePng(size, channels, pixel) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;
  header[9] = channels === 2 ? 4 : 2;
  const rows = Buffer.alloc(size * (1 + size * channels));
  let at = 0;
  for (let y = 0; y < size; y += 1) {
    rows[at++] = 0;
    for (let x = 0; x < size; x += 1) {
      for (const v of pixel(x, y)) rows[at++] = Math.max(0, Math.min(255, Math.round(v)));
    }
  }
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(rows, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

// Coverage of a shape from its signed distance in pixels (inside < 0): a soft one-pixel edge.
const cover = (distance) => Math.max(0, Math.min(1, 0.5 - distance));
const circle = (x, y, cx, cy, r) => Math.hypot(x - cx, y - cy) - r;

/** The header mark: a round head with two eyes and a smile, light grey on nothing. */
export function pemmoHead(x, y) {
  const s = 512;
  const head = cover(circle(x, y, s / 2, s / 2, s * 0.44));
  const eyes = Math.max(cover(circle(x, y, s * 0.36, s * 0.42, s * 0.06)), cover(circle(x, y, s * 0.64, s * 0.42, s * 0.06)));
  const smileRing = Math.abs(circle(x, y, s / 2, s * 0.5, s * 0.2)) - s * 0.025;
  const smile = y > s * 0.58 ? cover(smileRing) : 0;
  const ink = Math.max(eyes, smile);
  return [200 - 150 * ink, 255 * head];
}

/** The page icon: a "V" of two strokes over a diagonal blend of the brand's blue, purple and orange. */
export function ombrafexIcon(x, y) {
  const s = 1024;
  const t = (x + y) / (2 * s);
  const stops = [[124, 155, 255], [200, 70, 190], [255, 120, 60]];
  const [a, b, u] = t < 0.55 ? [stops[0], stops[1], t / 0.55] : [stops[1], stops[2], (t - 0.55) / 0.45];
  const background = a.map((v, i) => v + (b[i] - v) * u);
  const stroke = (x0, y0, x1, y1) => {
    const dx = x1 - x0;
    const dy = y1 - y0;
    const k = Math.max(0, Math.min(1, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(x - (x0 + k * dx), y - (y0 + k * dy)) - s * 0.06;
  };
  const v = cover(Math.min(stroke(s * 0.28, s * 0.26, s * 0.5, s * 0.76), stroke(s * 0.72, s * 0.26, s * 0.5, s * 0.76)));
  return background.map((c) => c + (245 - c) * v);
}

if (process.argv[1] === import.meta.filename) {
  const out = path.resolve(import.meta.dirname, "..", "public");
  writeFileSync(path.join(out, "pemmo-head.png"), encodePng(512, 2, pemmoHead));
  writeFileSync(path.join(out, "ombrafex-icon.png"), encodePng(1024, 3, ombrafexIcon));
}
