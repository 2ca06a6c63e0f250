// How a call into the WebAssembly converter words what stopped it: memory
// running out is a RangeError, any other trap an error that says what it
// was, and either way the next call gets a fresh instance.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { skip, packageFolder } from './support.js';

const { callWithBytes } = skip ? {} : await import(
  pathToFileURL(path.join(packageFolder, 'call_with_bytes.js')).href);

// An instance whose call traps with error after its abort handler was told
// reason (undefined: a trap without an abort).
function trappingConverter(error, reason) {
  const converter = {
    made: 0,
    instance: null,
    instantiate() {
      converter.made += 1;
      return {
        HEAPU8: new Uint8Array(64),
        _malloc: () => 8,
        _free() {},
        _kelvogen_convert() {
          if (reason !== undefined) this.abortReason = reason;
          throw error;
        },
      };
    },
    tooLarge: (what) => new RangeError(`${what} does not fit`),
    failed: (status) => new Error(`failed with code ${status}`),
    stopped: (trap) => new Error(`stopped: ${trap.message}`),
  };
  return converter;
}

const { RuntimeError } = WebAssembly;
const cases = [
  // The C++ runtime's abort() for an allocation that failed.
  { name: 'bare abort', error: new RuntimeError('Aborted()'), reason: '',
    expected: { name: 'RangeError', message: 'the document does not fit' } },
  // emscripten's random device without a random source.
  { name: 'abort with a reason', error: new RuntimeError('Aborted(randomDevice)'),
    reason: 'randomDevice',
    expected: { name: 'Error', message: 'stopped: Aborted(randomDevice)' } },
  { name: 'trap without an abort', error: new RuntimeError('unreachable'),
    expected: { name: 'Error', message: 'stopped: unreachable' } },
];
for (const { name, error, reason, expected } of cases) {
  test(`a ${name} is told as ${expected.name}`, { skip }, () => {
    const converter = trappingConverter(error, reason);
    assert.throws(
      () => callWithBytes(converter, '_kelvogen_convert', new Uint8Array(3), 'the document'),
      (thrown) => thrown.constructor.name === expected.name && thrown.message === expected.message);
    assert.equal(converter.made, 2, 'the stopped instance is replaced');
  });
}

test('an error that is not a trap passes through', { skip }, () => {
  const error = new TypeError('not a trap');
  const converter = trappingConverter(error, undefined);
  assert.throws(
    () => callWithBytes(converter, '_kelvogen_convert', new Uint8Array(3), 'the document'),
    (thrown) => thrown === error);
});

test('a text whose room cannot grow is a RangeError, its room freed', { skip }, () => {
  const freed = [];
  let converted = false;
  const instance = {
    HEAPU8: new Uint8Array(64),
    _malloc: () => 8,
    _realloc: () => 0,
    _free: (address) => freed.push(address),
    _kelvogen_convert() { converted = true; },
  };
  const converter = {
    instance,
    instantiate: () => instance,
    tooLarge: (what) => new RangeError(`${what} does not fit`),
  };
  assert.throws(() => callWithBytes(converter, '_kelvogen_convert', 'a { b: "ééé" }', 'the document'),
    { name: 'RangeError', message: 'the document does not fit' });
  assert.deepEqual(freed, [8]);
  assert.equal(converted, false);
});
