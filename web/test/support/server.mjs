// A static file server for the built site, on a free port of the loopback
// interface, that counts the bytes it sends.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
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

// Serves `root`; resolves to { url, served, hold(path), close() } where
// served lists { path, bytes } for every response sent, and hold(path)
// keeps back the answers to requests for path until the function it returns
// is called. extra: pages served from memory, by path ("/empty.html": its
// HTML).
export async function serveSite(root, extra = {}) {
  const served = [];
  const held = new Map();
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    await held.get(path)?.promise;
    if (Object.hasOwn(extra, path)) {
      response.writeHead(200, { 'Content-Type': TYPES['.html'], 'Cache-Control': 'no-store' });
      response.end(extra[path]);
      served.push({ path, bytes: Buffer.byteLength(extra[path]), extra: true });
      return;
    }
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(normalize(root))) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(body);
      served.push({ path, bytes: body.length });
    } catch {
      response.writeHead(404).end();
      served.push({ path, bytes: 0, missing: true });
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
