// A static file server for the built site, on a free port of the loopback
// interface, that counts the bytes it sends; with no caching allowed, or
// caching as common static hosts allow it.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.webmanifest': 'application/manifest+json',
};

// The file for a request's path: root is the site's directory, or an
// object of folders ("/tax90/") and the directory each serves.
function fileFor(root, path) {
  const mounts = typeof root === 'string' ? { '/': root } : root;
  for (const [folder, dir] of Object.entries(mounts)) {
    if (!path.startsWith(folder)) continue;
    const rest = path.slice(folder.length);
    const file = normalize(join(dir, rest === '' || rest.endsWith('/') ? join(rest, 'index.html') : rest));
    return file.startsWith(normalize(dir)) ? file : null;
  }
  return null;
}

// Serves `root` (see fileFor); resolves to { url, served, hold(path),
// close() } where served lists { path, bytes, status } for every response
// sent, and hold(path) keeps back the answers to requests for path until
// the function it returns is called. extra: pages served from memory, by
// path ("/empty.html": its HTML). The site's files are sent with
// "Cache-Control: no-store", or with options.lastModified as common static
// hosts send them: a Last-Modified from the file's time, no Cache-Control
// (so that browsers keep them for a while on their own), and 304 Not
// Modified to an If-Modified-Since not older than the file. options.types:
// other content types, by file name extension.
export async function serveSite(root, extra = {}, options = {}) {
  const types = { ...TYPES, ...options.types };
  const served = [];
  const held = new Map();
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    await held.get(path)?.promise;
    if (Object.hasOwn(extra, path)) {
      response.writeHead(200, { 'Content-Type': TYPES['.html'], 'Cache-Control': 'no-store' });
      response.end(extra[path]);
      served.push({ path, bytes: Buffer.byteLength(extra[path]), status: 200, extra: true });
      return;
    }
    const file = fileFor(root, path);
    if (!file) {
      response.writeHead(404).end();
      served.push({ path, bytes: 0, status: 404, missing: true });
      return;
    }
    try {
      const [body, info] = await Promise.all([readFile(file), stat(file)]);
      const headers = { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' };
      if (options.lastModified) {
        const modified = Math.floor(info.mtimeMs / 1000) * 1000;
        const since = Date.parse(request.headers['if-modified-since'] ?? '');
        headers['Last-Modified'] = new Date(modified).toUTCString();
        if (since >= modified) {
          response.writeHead(304, headers).end();
          served.push({ path, bytes: 0, status: 304 });
          return;
        }
      } else {
        headers['Cache-Control'] = 'no-store';
      }
      response.writeHead(200, headers);
      response.end(body);
      served.push({ path, bytes: body.length, status: 200 });
    } catch {
      response.writeHead(404).end();
      served.push({ path, bytes: 0, status: 404, missing: true });
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    served,
    hold: (path) => {
      let release;
      const promise = new Promise((resolve) => {
        release = resolve;
      });
      held.set(path, { promise });
      return () => {
        held.delete(path);
        release();
      };
    },
    // Closes the server and every connection a browser keeps open to it.
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
}
