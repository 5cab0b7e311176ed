// Runs the page's test files (those named, or every *.test.mjs here),
// three at a time, each within FILE_TIMEOUT_MS, with the test runner of
// Node.js 18 (Debian 12's) or later: its report on standard output, as
// TAP, and exit status 1 when a test failed.
// Usage: node web/test/run.mjs [FILE...]
import { readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { run } from 'node:test';
import { tap } from 'node:test/reporters';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const CONCURRENCY = 3;
// For a whole file; every wait in a test has its own, shorter deadline.
const FILE_TIMEOUT_MS = 300000;

const named = process.argv.slice(2).map((file) => resolve(file));
const files = named.length > 0 ? named : readdirSync(HERE).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => join(HERE, name));

const stream = run({ files, concurrency: CONCURRENCY, timeout: FILE_TIMEOUT_MS });
stream.on('test:fail', () => {
  process.exitCode = 1;
});
stream.compose(tap).pipe(process.stdout);
