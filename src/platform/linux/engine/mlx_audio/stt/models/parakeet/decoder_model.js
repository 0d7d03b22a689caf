// The dictation model's decoder as the worker runs it. Its output layer
// scores every word piece against the 8-bit table of piece embeddings (32,768
// pieces of 288 weights) that its input side looks pieces up in. As stored,
// the table is turned back into floats for the output layer: the runtime held
// a 38 MB float copy of it in each of the decoder's two branches (before and
// after the keys and values of the text so far are kept) and read one whole at
// every step, most of the step's time. Rewritten here before the runtime reads
// it, the output layer reads the 8-bit table as it is, in blocks of 32 weights
// under the table's own scale and zero point (the runtime's MatMulNBits, the
// step's input quantized block by block): a step takes half the time, the
// worker holds 60 MB less, and the texts of the recorded speech we measure
// are the same but for one word, wrong either way.
"use strict";

const wire = require("./protobuf_wire.js");

// Field numbers of the ONNX messages read and written.
const MODEL = {graph: 7, opsetImport: 8};
const GRAPH = {node: 1, initializer: 5};
const NODE = {input: 1, output: 2, name: 3, opType: 4, attribute: 5, domain: 7};
const ATTRIBUTE = {name: 1, integer: 3, tensor: 5, graph: 6, type: 20};
const ATTRIBUTE_TYPE = {integer: 2, tensor: 4};
const TENSOR = {dims: 1, dataType: 2, name: 8, rawData: 9};
const TENSOR_INT64 = 7;
const OPSET = {domain: 1, version: 2};

const CONTRIB_DOMAIN = "com.microsoft";
const LOGITS = "logits";
// Weights per block; a table's rows hold a whole number of them.
const BLOCK = 32;
// The step's input quantized to 8 bits block by block: with a float input the
// runtime turns every block back into floats at every step, ten times slower.
const ACCURACY_INT8 = 4;

function nodeOf(bytes, field) {
  const node = {field, inputs: [], outputs: [], name: "", op: "", attributes: []};
  for (const part of wire.fieldsOf(bytes, field.valueStart, field.valueEnd)) {
    if (part.number === NODE.input) node.inputs.push(wire.textOf(bytes, part));
    else if (part.number === NODE.output) node.outputs.push(wire.textOf(bytes, part));
    else if (part.number === NODE.name) node.name = wire.textOf(bytes, part);
    else if (part.number === NODE.opType) node.op = wire.textOf(bytes, part);
    else if (part.number === NODE.attribute) node.attributes.push(part);
  }
  return node;
}

// name -> dims of the initializers of the graph in `field`.
function initializerDims(bytes, field) {
  const dims = new Map();
  for (const part of wire.fieldsOf(bytes, field.valueStart, field.valueEnd)) {
    if (part.number !== GRAPH.initializer) continue;
    const tensor = wire.fieldsOf(bytes, part.valueStart, part.valueEnd);
    const name = tensor.find((f) => f.number === TENSOR.name);
    if (name) dims.set(wire.textOf(bytes, name), wire.integersOf(bytes, tensor.filter((f) => f.number === TENSOR.dims)));
  }
  return dims;
}

function node(op, inputs, output, name, extra = []) {
  return wire.message(GRAPH.node, Buffer.concat([
    ...inputs.map((input) => wire.text(NODE.input, input)), wire.text(NODE.output, output), wire.text(NODE.name, name),
    wire.text(NODE.opType, op), ...extra]));
}

function integerAttribute(name, value) {
  return wire.message(NODE.attribute, Buffer.concat([
    wire.text(ATTRIBUTE.name, name), wire.integer(ATTRIBUTE.integer, value),
    wire.integer(ATTRIBUTE.type, ATTRIBUTE_TYPE.integer)]));
}

function constantShape(output, values) {
  const raw = Buffer.alloc(8 * values.length);
  values.forEach((value, index) => raw.writeBigInt64LE(BigInt(value), 8 * index));
  const tensor = Buffer.concat([
    wire.integer(TENSOR.dims, values.length), wire.integer(TENSOR.dataType, TENSOR_INT64), wire.message(TENSOR.rawData, raw)]);
  const value = wire.message(NODE.attribute, Buffer.concat([
    wire.text(ATTRIBUTE.name, "value"), wire.message(ATTRIBUTE.tensor, tensor),
    wire.integer(ATTRIBUTE.type, ATTRIBUTE_TYPE.tensor)]));
  return node("Constant", [], output, output, [value]);
}

// The output layer of a graph's nodes: the product that makes the logits of
// a transposed table turned back into floats; null when the graph has none.
function outputLayer(nodes) {
  const made = (name, op) => nodes.find((found) => found.op === op && found.outputs[0] === name);
  const product = nodes.find((found) => found.op === "MatMul" && found.outputs[0] === LOGITS);
  const dequantized = product && made(product.inputs[1], "DequantizeLinear");
  const transposed = dequantized && made(dequantized.inputs[0], "Transpose");
  return transposed ? {product, dequantized, transposed} : null;
}

// The nodes that score the pieces from the 8-bit table itself, in place of
// `layer`'s; the table is `rows` pieces of `width` weights.
function blockProduct(layer, rows, width) {
  const {product, dequantized, transposed} = layer;
  const blocks = width / BLOCK;
  const prefix = product.name.replace(/\/[^/]*$/, "");
  const named = (what) => `${prefix}/${what}`;
  return Buffer.concat([
    constantShape(named("blocks_shape"), [rows, blocks, BLOCK]),
    node("Reshape", [transposed.inputs[0], named("blocks_shape")], named("blocks"), named("blocks")),
    constantShape(named("scales_shape"), [rows * blocks]),
    node("Expand", [dequantized.inputs[1], named("scales_shape")], named("scales"), named("scales")),
    node("Expand", [dequantized.inputs[2], named("scales_shape")], named("zero_points"), named("zero_points")),
    node("MatMulNBits", [product.inputs[0], named("blocks"), named("scales"), named("zero_points")], LOGITS, product.name, [
      integerAttribute("K", width), integerAttribute("N", rows), integerAttribute("bits", 8),
      integerAttribute("block_size", BLOCK), integerAttribute("accuracy_level", ACCURACY_INT8),
      wire.text(NODE.domain, CONTRIB_DOMAIN)]),
  ]);
}

// The graph in `field` with its output layer, and those of the graphs nested
// in its nodes, reading the 8-bit table; `dims` holds the initializers of the
// graphs around it. Counts the layers rewritten in `done`.
function rewrittenGraph(bytes, field, dims, done) {
  const inScope = new Map([...dims, ...initializerDims(bytes, field)]);
  const nodes = wire.fieldsOf(bytes, field.valueStart, field.valueEnd)
    .filter((part) => part.number === GRAPH.node)
    .map((part) => nodeOf(bytes, part));
  const layer = outputLayer(nodes);
  const table = layer && inScope.get(layer.transposed.inputs[0]);
  const rewrite = table && table.length === 2 && table[1] % BLOCK === 0 ? layer : null;
  const byField = new Map(nodes.map((found) => [found.field.at, found]));
  const nestedGraphs = (attribute) =>
    attribute.number === ATTRIBUTE.graph ? rewrittenGraph(bytes, attribute, inScope, done) : undefined;
  return wire.rewrittenField(bytes, field, (part) => {
    const found = byField.get(part.at);
    if (!found) return undefined;
    if (rewrite && (found === rewrite.dequantized || found === rewrite.transposed)) return null;
    if (rewrite && found === rewrite.product) {
      done.count++;
      return blockProduct(rewrite, table[0], table[1]);
    }
    if (!found.attributes.length) return undefined;
    return wire.rewrittenField(bytes, part, (inner) =>
      inner.number === NODE.attribute ? wire.rewrittenField(bytes, inner, nestedGraphs) : undefined);
  });
}

// The decoder model `bytes` (an ONNX file) with its output layer reading the
// 8-bit table; throws when it has no such layer.
function decoderModel(bytes) {
  const done = {count: 0};
  const fields = wire.fieldsOf(bytes);
  const usesContrib = fields.some((field) => field.number === MODEL.opsetImport && wire.fieldsOf(bytes, field.valueStart, field.valueEnd)
    .some((part) => part.number === OPSET.domain && wire.textOf(bytes, part) === CONTRIB_DOMAIN));
  const model = wire.rewritten(bytes, 0, bytes.length, (field) =>
    field.number === MODEL.graph ? rewrittenGraph(bytes, field, new Map(), done) : undefined,
    usesContrib ? [] : [wire.message(MODEL.opsetImport, Buffer.concat([
      wire.text(OPSET.domain, CONTRIB_DOMAIN), wire.integer(OPSET.version, 1)]))]);
  if (!done.count) throw new Error("the decoder has no output layer over an 8-bit table");
  return model;
}

module.exports = {decoderModel};
