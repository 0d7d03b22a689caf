// Protocol buffer messages (an ONNX model is one) read and rewritten at the
// wire level: a message is its fields one after another, each a key (field
// number and wire type) and a value; a nested message is a length-delimited
// field, rewritten by rewriting its bytes and writing it again with its new
// length. Fields left alone are copied as they are.
"use strict";

const VARINT = 0;
const FIXED64 = 1;
const DELIMITED = 2;
const FIXED32 = 5;

// The varint at `at` and the place after it (exact up to 2^53).
function readVarint(bytes, at) {
  let value = 0;
  let scale = 1;
  let byte;
  do {
    if (at >= bytes.length) throw new Error("the model ends inside a number");
    byte = bytes[at++];
    value += (byte & 0x7f) * scale;
    scale *= 128;
  } while (byte & 0x80);
  return [value, at];
}

function varint(value) {
  const out = [];
  while (value >= 0x80) {
    out.push((value % 128) | 0x80);
    value = Math.floor(value / 128);
  }
  out.push(value);
  return Buffer.from(out);
}

// The fields of the message in bytes[start, end): for each its number, wire
// type, where it starts (`at`) and ends, and where its value lies.
function fieldsOf(bytes, start = 0, end = bytes.length) {
  const found = [];
  let place = start;
  while (place < end) {
    const at = place;
    let key;
    [key, place] = readVarint(bytes, place);
    const wire = key % 8;
    let valueStart = place;
    if (wire === VARINT) {
      [, place] = readVarint(bytes, place);
    } else if (wire === DELIMITED) {
      let length;
      [length, valueStart] = readVarint(bytes, place);
      place = valueStart + length;
    } else if (wire === FIXED64 || wire === FIXED32) {
      place += wire === FIXED64 ? 8 : 4;
    } else {
      throw new Error(`the model holds a field of wire type ${wire}`);
    }
    if (place > end) throw new Error("the model ends inside a field");
    found.push({number: Math.floor(key / 8), wire, at, valueStart, valueEnd: place, end: place});
  }
  return found;
}

function textOf(bytes, field) {
  return bytes.toString("utf8", field.valueStart, field.valueEnd);
}

// The integers of a repeated integer field, packed or one by one.
function integersOf(bytes, fields) {
  const values = [];
  for (const field of fields) {
    if (field.wire === VARINT) {
      values.push(readVarint(bytes, field.valueStart)[0]);
      continue;
    }
    for (let place = field.valueStart; place < field.valueEnd;) {
      let value;
      [value, place] = readVarint(bytes, place);
      values.push(value);
    }
  }
  return values;
}

function message(number, body) {
  return Buffer.concat([varint(number * 8 + DELIMITED), varint(body.length), body]);
}

function text(number, value) {
  return message(number, Buffer.from(value, "utf8"));
}

function integer(number, value) {
  return Buffer.concat([varint(number * 8 + VARINT), varint(value)]);
}

// The message in bytes[start, end) with each field that `edit` answers for
// replaced by what it answers (the whole field, encoded; null drops it), then
// `appended`.
function rewritten(bytes, start, end, edit, appended = []) {
  const parts = [];
  for (const field of fieldsOf(bytes, start, end)) {
    const made = edit(field);
    if (made === undefined) parts.push(bytes.subarray(field.at, field.end));
    else if (made !== null) parts.push(made);
  }
  return Buffer.concat([...parts, ...appended]);
}

// The nested message `field` rewritten as `rewritten` does, as a field again.
function rewrittenField(bytes, field, edit) {
  return message(field.number, rewritten(bytes, field.valueStart, field.valueEnd, edit));
}

module.exports = {fieldsOf, textOf, integersOf, message, text, integer, rewritten, rewrittenField};
