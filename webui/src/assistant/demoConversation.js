// The conversation the preview shows with the query demo=chat: what an
// exchange looks like, without a key or a service.

export const demoConversation = Object.freeze([
  { role: "user", text: "Give me a darker progression for the pads in this key and a fill on the drums into the next bar" },
  { role: "tool", text: "get_set", detail: "{}" },
  { role: "tool", text: "list_progressions", detail: '{"key":9,"scale":"minor","style":"techno"}' },
  {
    role: "tool",
    text: "chord_progression",
    detail: '{"track_index":2,"clip_index":1,"key":9,"scale":"minor","chords":["i","bII","i","bVII"]}',
  },
  { role: "tool", text: "drum_fill", detail: '{"track_index":0,"clip_index":1,"length":4,"style":"toms","crash_out":true}' },
  {
    role: "assistant",
    text:
      "Wrote a Phrygian push (Am, Bb, Am, G) to Pads slot 2, four beats a chord with a bass note, and a one-bar tom fill "
      + "with a crash out to Kick slot 2. Fire scene 2 to hear them together; say the word and I will thin the hats for the "
      + "two bars before it.",
  },
]);
