// The recogniser's runtime worker: ONNX Runtime (onnxruntime-node) running
// the two networks of the dictation model and the voice activity detector
// for the Python side, which talks to
// it over standard input and output and makes every choice itself.
//
// Messages both ways are frames: the header's length and the payload's length
// (unsigned 32-bit, little-endian), the header (JSON text), the payload. One
// request is answered before the next is read. Requests:
//   load   {folder, threads}          the model's two networks, on
//                                     `threads.encoder` and `threads.decoder`
//                                     threads, and the detector on one;
//                                     answers {vocabulary}
//   encode {handle} + float32 samples the encoder's output for 16 kHz audio,
//                                     kept under `handle`; answers {frames}
//   step   {encoder, state, into, token}
//                                     the decoder fed `token` after the state
//                                     kept as `state` (none: nothing fed yet),
//                                     the new state kept as `into`; answers
//                                     the scores of the next token (float32)
//   score  {encoder, tokens}          the log probability of `tokens`, then the
//                                     end of text, after the start token
//   voice  {chunks} + float32 state, context and samples
//                                     the detector run over `chunks` chunks of
//                                     16 kHz sound one after another, from its
//                                     state (256 values) and the sound before
//                                     them (64 samples); answers the chance of
//                                     speech in each chunk and the state after
//                                     the last (float32)
//   check  {}                         answers {} once the model is loaded
//   free   {}                         answers {} once the handles named in
//                                     `free` are forgotten
//   held   {}                         answers {encoded, states}: how many
//                                     encoder outputs and decoder states it
//                                     keeps
// Any request may name, in `free`, handles whose outputs and states the worker
// forgets before it does the rest (and once it has answered, collects what an
// encoder output forgotten leaves). A failure answers {error}; the worker
// goes on.
"use strict";

const fs = require("fs");
const path = require("path");
const {decoderModel} = require("./decoder_model.js");

const runtimeFolder = process.env.QV_RECOGNISER_RUNTIME;
const ort = require(path.join(runtimeFolder, "node_modules", "onnxruntime-node"));

const START_TOKEN = 1;
const END_TOKEN = 2;
const LAYERS = 6;
const HEADS = 8;
const HEAD_SIZE = 36;

// The detector's file in the model folder, the samples of a chunk it judges
// and of the sound before a chunk it hears with it, and its state's size.
const DETECTOR_FILE = "silero_vad_16k_op15.onnx";
const CHUNK = 512;
const CONTEXT = 64;
const DETECTOR_STATE = 2 * 128;

let encoder = null;
let decoder = null;
let detector = null;
let vocabulary = 0;
// handle -> {hidden, cross}: the encoder's output and, once a first step ran
// over it, the cross-attention keys and values every later step reuses.
const encoded = new Map();
// handle -> {past, length}: the decoder's own keys and values so far.
const states = new Map();

function pastNames(kind) {
  const names = [];
  for (let layer = 0; layer < LAYERS; layer++) {
    for (const part of ["key", "value"]) names.push(`past_key_values.${layer}.${kind}.${part}`);
  }
  return names;
}
const DECODER_PAST = pastNames("decoder");
const ENCODER_PAST = pastNames("encoder");
const STEP_OUTPUTS = ["logits", ...DECODER_PAST.map((name) => name.replace("past_key_values", "present"))];
const EMPTY = new ort.Tensor("float32", new Float32Array(0), [1, HEADS, 0, HEAD_SIZE]);

// A network's threads wait for their share of a run spinning: woken from
// sleep at every share, a second thread cost as much as it saved. They stop
// at the end of a run rather than spin on for tens of milliseconds.
const SPINNING = {intra_op: {allow_spinning: "1"}, force_spinning_stop: "1"};

// A run's buffers come from the C library, not from an arena of the
// runtime's own or a plan kept from the last run: an arena keeps the most
// any run ever took, and grew through a long dictation. The library gives
// large buffers back once a run frees them (the worker's environment sets
// its bound).
function options(threads, session) {
  return {
    intraOpNumThreads: threads,
    interOpNumThreads: 1,
    graphOptimizationLevel: "all",
    enableCpuMemArena: false,
    enableMemPattern: false,
    extra: {session},
  };
}

// The runtime's outputs are buffers outside the JavaScript heap, a step's
// decoder state as large as all the text before it, and the engine collects
// them only once tens of megabytes have piled up: left to itself, the worker
// grew by fifty megabytes over a dictation's first minutes. Once a stretch's
// encoder output goes and the outputs made since the last collection reach
// COLLECT_AFTER_BYTES, what they left is collected (the worker is started with
// the collector exposed): the young generation alone would miss what a long
// stretch's decode kept long enough to grow old.
const COLLECT_AFTER_BYTES = 16 * 1024 * 1024;
let madeSinceCollected = 0;

async function run(session, feeds, fetches) {
  const output = await session.run(feeds, fetches);
  for (const tensor of Object.values(output)) madeSinceCollected += tensor.data.byteLength;
  return output;
}

async function load(header) {
  const named = (file) => path.join(header.folder, file);
  encoder = await ort.InferenceSession.create(named("encoder_model.onnx"), options(header.threads.encoder, SPINNING));
  const decoderFile = decoderModel(fs.readFileSync(named("decoder_model_merged.onnx")));
  decoder = await ort.InferenceSession.create(decoderFile, options(header.threads.decoder, SPINNING));
  detector = await ort.InferenceSession.create(named(DETECTOR_FILE), options(1, {}));
  // The model's bytes read for the decoder go now, not at the first collection.
  if (global.gc) global.gc();
  const logits = decoder.outputMetadata.find((output) => output.name === "logits");
  vocabulary = logits && logits.shape ? Number(logits.shape[logits.shape.length - 1]) : 0;
  return [{vocabulary}, null];
}

async function encode(header, payload) {
  const samples = new Float32Array(payload.buffer, payload.byteOffset, payload.byteLength / 4);
  const output = await run(encoder, {input_values: new ort.Tensor("float32", samples.slice(), [1, samples.length])});
  const hidden = output.last_hidden_state;
  encoded.set(header.handle, {hidden, cross: null});
  return [{frames: hidden.dims[1]}, null];
}

function feeds(entry, past, ids) {
  const feed = {
    input_ids: new ort.Tensor("int64", BigInt64Array.from(ids.map(BigInt)), [1, ids.length]),
    encoder_hidden_states: entry.hidden,
    use_cache_branch: new ort.Tensor("bool", [entry.cross !== null && past !== null]),
  };
  DECODER_PAST.forEach((name, index) => (feed[name] = past ? past[index] : EMPTY));
  ENCODER_PAST.forEach((name, index) => (feed[name] = entry.cross && past ? entry.cross[index] : EMPTY));
  return feed;
}

function presents(output, kind) {
  const found = [];
  for (let layer = 0; layer < LAYERS; layer++) {
    for (const part of ["key", "value"]) found.push(output[`present.${layer}.${kind}.${part}`]);
  }
  return found;
}

function required(map, handle, what) {
  const found = map.get(handle);
  if (!found) throw new Error(`no ${what} ${handle}`);
  return found;
}

async function step(header) {
  const entry = required(encoded, header.encoder, "encoder output");
  const past = header.state === null ? null : required(states, header.state, "decoder state").past;
  // Once the cross-attention keys and values are kept, a step fetches only
  // what changes: copied out at every step, they would be most of its output.
  const output = await run(decoder, feeds(entry, past, [header.token]), entry.cross === null ? undefined : STEP_OUTPUTS);
  if (entry.cross === null) entry.cross = presents(output, "encoder");
  states.set(header.into, {past: presents(output, "decoder")});
  const logits = output.logits;
  const size = logits.dims[logits.dims.length - 1];
  const last = logits.data.subarray(logits.data.length - size);
  return [{}, Buffer.from(last.buffer, last.byteOffset, last.byteLength)];
}

async function voice(header, payload) {
  const values = new Float32Array(payload.buffer.slice(payload.byteOffset, payload.byteOffset + payload.byteLength));
  const chunks = header.chunks;
  if (values.length !== DETECTOR_STATE + CONTEXT + chunks * CHUNK) throw new Error("a voice request of the wrong size");
  let state = values.slice(0, DETECTOR_STATE);
  const sound = values.subarray(DETECTOR_STATE);
  const rate = new ort.Tensor("int64", BigInt64Array.from([16000n]));
  const chances = new Float32Array(chunks + DETECTOR_STATE);
  for (let index = 0; index < chunks; index++) {
    // Each chunk is heard after the last samples of the one before it.
    const input = sound.slice(index * CHUNK, index * CHUNK + CONTEXT + CHUNK);
    const output = await run(detector, {
      input: new ort.Tensor("float32", input, [1, CONTEXT + CHUNK]),
      state: new ort.Tensor("float32", state, [2, 1, 128]),
      sr: rate,
    });
    chances[index] = output.output.data[0];
    state = output.stateN.data;
  }
  chances.set(state, chunks);
  return [{}, Buffer.from(chances.buffer)];
}

function logProbability(row, token) {
  let top = -Infinity;
  for (const value of row) top = Math.max(top, value);
  let sum = 0;
  for (const value of row) sum += Math.exp(value - top);
  return row[token] - top - Math.log(sum);
}

async function score(header) {
  const entry = required(encoded, header.encoder, "encoder output");
  const ids = [START_TOKEN, ...header.tokens];
  const output = await run(decoder, feeds({hidden: entry.hidden, cross: null}, null, ids));
  const logits = output.logits.data;
  const size = output.logits.dims[2];
  const targets = [...header.tokens, END_TOKEN];
  let total = 0;
  targets.forEach((token, index) => {
    total += logProbability(logits.subarray(index * size, (index + 1) * size), token);
  });
  return [{score: total}, null];
}

function check() {
  return [{}, null];
}

function free() {
  return [{}, null];
}

function held() {
  return [{encoded: encoded.size, states: states.size}, null];
}

// Forgets `handles`; whether an encoder output was among them.
function forget(handles) {
  let released = false;
  for (const handle of handles || []) {
    released = encoded.delete(handle) || released;
    states.delete(handle);
  }
  return released;
}

// Collects what the outputs forgotten left, once enough were made (above).
function collect() {
  if (!global.gc || madeSinceCollected < COLLECT_AFTER_BYTES) return;
  global.gc();
  madeSinceCollected = 0;
}

const OPERATIONS = {load, encode, step, score, voice, check, free, held};

function answer(id, header, payload) {
  const text = Buffer.from(JSON.stringify(Object.assign({id}, header)), "utf8");
  const body = payload || Buffer.alloc(0);
  const lengths = Buffer.alloc(8);
  lengths.writeUInt32LE(text.length, 0);
  lengths.writeUInt32LE(body.length, 4);
  process.stdout.write(Buffer.concat([lengths, text, body]));
}

async function serve(header, payload) {
  const operation = OPERATIONS[header.op];
  const released = forget(header.free);
  try {
    if (!operation) throw new Error(`unknown request ${header.op}`);
    if (header.op !== "load" && (!encoder || !decoder || !detector)) throw new Error("no model loaded");
    const [result, body] = await operation(header, payload);
    answer(header.id, result, body);
  } catch (error) {
    answer(header.id, {error: String(error && error.message ? error.message : error)}, null);
  }
  // After the answer: the Python side goes on meanwhile.
  if (released) collect();
}

let buffered = Buffer.alloc(0);
let queue = Promise.resolve();
process.stdin.on("data", (chunk) => {
  buffered = Buffer.concat([buffered, chunk]);
  while (buffered.length >= 8) {
    const headerLength = buffered.readUInt32LE(0);
    const payloadLength = buffered.readUInt32LE(4);
    if (buffered.length < 8 + headerLength + payloadLength) break;
    const header = JSON.parse(buffered.subarray(8, 8 + headerLength).toString("utf8"));
    const payload = Buffer.from(buffered.subarray(8 + headerLength, 8 + headerLength + payloadLength));
    buffered = buffered.subarray(8 + headerLength + payloadLength);
    queue = queue.then(() => serve(header, payload));
  }
});
// The Python side went away: so does the worker.
process.stdin.on("end", () => process.exit(0));
