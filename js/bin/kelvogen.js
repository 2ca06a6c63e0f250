#!/usr/bin/env node
// The kelvogen program on node. This entry loads the command itself, so
// that a load that fails, as when few file descriptors are left, is told in
// the program's words instead of as node's stack trace.
import fs from 'node:fs';

const reasons = {
  EMFILE: 'Too many open files',
  ENFILE: 'Too many open files in system',
  ENOMEM: 'Cannot allocate memory',
};

try {
  await import('./command.js');
} catch (error) {
  if (!(error instanceof RangeError) && !(error.code in reasons)) throw error;
  const reason = error instanceof RangeError ? 'not enough memory' : reasons[error.code];
  try {
    fs.writeSync(2, `kelvogen: could not start\n    (${reason})\n`);
  } catch {
    // standard error is lost too
  }
  process.exitCode = 1;
}
