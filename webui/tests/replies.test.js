import { describe, expect, it } from "vitest";
import { normaliseInfo, normalisePeers } from "../src/lib/replies.js";

const fallbackSelf = { id: 0, name: "Velorin", colour: "#888888" };

describe("normalisePeers", () => {
  it("keeps a well-formed reply as it is", () => {
    const reply = {
      peers: [{ id: 2, name: "Bass", colour: "#4FD1C5" }],
      refPeer: "Bass",
      self: { id: 1, name: "Kick", colour: "#FF9A3C" },
    };
    expect(normalisePeers(reply)).toEqual(reply);
  });

  it.each([
    ["not an object", "peers", undefined],
    ["an array", [], undefined],
    ["no keys", {}, { self: fallbackSelf, peers: [], refPeer: "" }],
    [
      "a self without a text name and peers that is not a list",
      { self: { id: 3, name: 7 }, peers: { id: 2, name: "x" }, refPeer: 5 },
      { self: fallbackSelf, peers: [], refPeer: "" },
    ],
    [
      "entries with wrongly typed fields",
      {
        self: { name: "Pad", id: "1", colour: 0xff0000 },
        peers: [null, "Bass", { id: 2 }, { id: Number.NaN, name: "Lead" }, { id: 4, name: "", colour: "#123456" }],
      },
      {
        self: { id: 0, name: "Pad", colour: "#888888" },
        peers: [
          { id: 0, name: "Lead", colour: "#888888" },
          { id: 4, name: "", colour: "#123456" },
        ],
        refPeer: "",
      },
    ],
  ])("%s", (_, reply, expected) => {
    expect(normalisePeers(reply)).toEqual(expected);
  });
});

describe("normaliseInfo", () => {
  it("reads the five texts and defaults the rest", () => {
    expect(normaliseInfo({ name: "Velorin", version: "0.1.0", format: 3, host: "Unknown" })).toEqual({
      name: "Velorin",
      company: "",
      version: "0.1.0",
      format: "",
      host: "Unknown",
    });
    expect(normaliseInfo(undefined)).toBeUndefined();
    expect(normaliseInfo("Velorin")).toBeUndefined();
  });
});
