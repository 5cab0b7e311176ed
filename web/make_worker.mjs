// Writes the service worker (sw.js) from its template (sw.js.in): the
// site's files it keeps, each with the SHA-256 of its content as a
// request's integrity, and a cache name made from all of those hashes and
// the template, so that any change to any file's content gives a new name,
// and no two workers that differ share a cache.
// Usage: node make_worker.mjs SITE_DIR TEMPLATE OUTPUT NAME...
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [site, template, output, ...names] = process.argv.slice(2);
if (!output || names.length === 0) {
  console.error('usage: node make_worker.mjs SITE_DIR TEMPLATE OUTPUT NAME...');
  process.exit(2);
}

const digest = (bytes) => createHash('sha256').update(bytes).digest('base64');
const files = names.map((name) => [name, `sha256-${digest(readFileSync(join(site, name)))}`]);
// The page is also kept under its folder's address.
const page = files.find(([name]) => name === 'index.html');
if (page) files.unshift(['./', page[1]]);
const code = readFileSync(template, 'utf8');
const hash = createHash('sha256')
  .update(code)
  .update(files.map(([name, integrity]) => `${name} ${integrity}\n`).join(''))
  .digest('hex')
  .slice(0, 16);
const list = files.map(([name, integrity]) => `\n  ['${name}', '${integrity}'],`).join('');
const worker = code.replace('@SITE_HASH@', hash).replace('@SITE_FILES@', `${list}\n`);
writeFileSync(output, worker);
