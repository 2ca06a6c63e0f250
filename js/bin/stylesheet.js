// Reading the stylesheet: a regular file only, opened without blocking, and
// read to its end whatever its size says. Its path is bytes.
import fs from 'node:fs';
import { memoryLeftForTheProcess } from './memory.js';

// A failure of kelvogen's own, by the code that the front end words.
const failure = (code) => Object.assign(new Error(code), { code });
const NOT_A_REGULAR_FILE = 'NOT_A_REGULAR_FILE';
const NOT_ENOUGH_MEMORY = 'NOT_ENOUGH_MEMORY';

// What the WebAssembly converter can take, whatever the machine has.
const LARGEST_STYLESHEET = 2 ** 32 - 1;
const CHUNK = 1 << 16;

// Reads from fd to the end into a buffer that grows as needed, starting
// from sizeHint. Beyond what the converter can take, the file cannot be
// converted: that is running out of memory, not a read to go on with.
function readToEnd(fd, sizeHint) {
  let buffer;
  try {
    buffer = Buffer.allocUnsafe(Math.min(sizeHint, LARGEST_STYLESHEET) + CHUNK);
  } catch (error) {
    // A sparse file may claim far more than fits; only what it holds must.
    if (!(error instanceof RangeError)) throw error;
    buffer = Buffer.allocUnsafe(CHUNK);
  }
  let size = 0;
  for (;;) {
    if (buffer.length - size < CHUNK) {
      if (buffer.length > LARGEST_STYLESHEET) throw failure(NOT_ENOUGH_MEMORY);
      const grown = Buffer.allocUnsafe(Math.min(buffer.length * 2, LARGEST_STYLESHEET + CHUNK));
      buffer.copy(grown, 0, 0, size);
      buffer = grown;
    }
    const got = fs.readSync(fd, buffer, size, buffer.length - size, null);
    if (got === 0) break;
    size += got;
  }
  if (size > LARGEST_STYLESHEET) throw failure(NOT_ENOUGH_MEMORY);
  return buffer.subarray(0, size);
}

// The bytes of the stylesheet at path. A FIFO, a device or a folder is
// refused, saying what it is; without O_NONBLOCK a FIFO without a writer
// would hold the open forever. A size that is wrong or sparse is only a
// hint for the first buffer.
export function readStylesheet(path) {
  const { O_RDONLY, O_NONBLOCK, O_NOCTTY } = fs.constants;
  const fd = fs.openSync(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  try {
    const info = fs.fstatSync(fd);
    if (info.isDirectory()) throw Object.assign(new Error('EISDIR'), { code: 'EISDIR' });
    if (!info.isFile()) throw failure(NOT_A_REGULAR_FILE);
    // A size that cannot fit is refused at once, instead of after reading
    // until memory runs out or the kernel ends the process; a size that is
    // too small, as /proc gives, is still read to the end.
    if (info.size > LARGEST_STYLESHEET || info.size > memoryLeftForTheProcess()) {
      throw failure(NOT_ENOUGH_MEMORY);
    }
    return readToEnd(fd, info.size);
  } finally {
    fs.closeSync(fd);
  }
}
