// Where the tests find the staged package, the native program and the
// fixtures; CTest sets these. Without a package the tests skip, saying why.
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const packageFolder = process.env.KELVOGEN_PACKAGE;
export const nativeProgram = process.env.KELVOGEN_PROGRAM;
export const casesProgram = process.env.KELVOGEN_CASES_PROGRAM;
export const fixtures = process.env.KELVOGEN_FIXTURES;
export const skip = packageFolder && nativeProgram && fixtures
  ? false
  : 'KELVOGEN_PACKAGE, KELVOGEN_PROGRAM and KELVOGEN_FIXTURES are not set';

export async function loadPackage() {
  return import(pathToFileURL(path.join(packageFolder, 'index.js')).href);
}

// The package's entry for require(), as a CommonJS caller gets it.
export function requirePackage() {
  return createRequire(import.meta.url)(path.join(packageFolder, 'index.cjs'));
}
