// What `npm pack` makes, installed into a new project as a user would: a
// script that imports it, one that requires it and `npx kelvogen` each
// convert the worked example byte-exactly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fixtures } from './support.js';

const tarball = process.env.KELVOGEN_TARBALL;
const skip = tarball && fixtures ? false : 'KELVOGEN_TARBALL and KELVOGEN_FIXTURES are not set';

test('the packed package converts the worked example', { skip, timeout: 240_000 }, () => {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-project-'));
  try {
    fs.writeFileSync(path.join(project, 'package.json'),
      JSON.stringify({ name: 'uses-kelvogen', private: true, type: 'module' }));
    const npm = { cwd: project, stdio: 'pipe' };
    execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', tarball], npm);
    fs.copyFileSync(path.join(fixtures, 'worked_example.css'), path.join(project, 'Site.css'));
    const expected = fs.readFileSync(path.join(fixtures, 'worked_example.xml'));

    fs.writeFileSync(path.join(project, 'convert.js'), [
      "import { readFileSync, writeFileSync } from 'node:fs';",
      "import { convert } from 'kelvogen';",
      "writeFileSync('from-script.xml', convert(readFileSync('Site.css')));",
    ].join('\n'));
    fs.writeFileSync(path.join(project, 'convert.cjs'), [
      "const { readFileSync, writeFileSync } = require('node:fs');",
      "const { convert } = require('kelvogen');",
      "writeFileSync('from-require.xml', convert(readFileSync('Site.css')));",
    ].join('\n'));
    for (const [script, document] of [['convert.js', 'from-script.xml'],
      ['convert.cjs', 'from-require.xml']]) {
      execFileSync('node', [script], npm);
      assert.deepEqual(fs.readFileSync(path.join(project, document)), expected, script);
    }

    const saved = execFileSync('npx', ['--offline', 'kelvogen', 'Site.css'], npm);
    assert.equal(saved.toString(), 'kelvogen: Saved to "site.xml"\n');
    assert.deepEqual(fs.readFileSync(path.join(project, 'site.xml')), expected);
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});
