// A small loopback HTTP server: the kit's files, and the submission routes of a classroom hub and
// of the classroom cloud service, so the gallery and the SDK can be tried and tested offline.
// `npm run serve` starts one on http://127.0.0.1:8765/gallery.html.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kitRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.jpg': 'image/jpeg'
};

const SUBMIT_ROUTES = [
  { route: 'lan_hub', pattern: /^\/api\/materials\/([^/]+)\/submit$/ },
  { route: 'lan_hub', pattern: /^\/api\/tools\/([^/]+)\/submissions$/ },
  { route: 'cloud_api', pattern: /^\/api\/student\/materials\/([^/]+)\/submit$/ }
];

/**
 * Starts a server on 127.0.0.1 (a free port unless `port` is given).
 * Returns { url, origin, received, setAvailable(bool), nextSubmission(), close() }.
 * Files are served from `root` (the kit folder) under "/" and under "/dist/"; `received` lists
 * every accepted submission as { route, path, param, studentKeyHeader, body }.
 * While unavailable, the submission routes answer 503 as a hub that is down would.
 */
export async function startServer({ root = kitRoot, port = 0, serveFiles = true } = {}) {
  const received = [];
  const waiters = [];
  let available = true;

  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let pathname;
    try {
      pathname = decodeURIComponent(url.pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const submitRoute = SUBMIT_ROUTES.find(({ pattern }) => pattern.test(url.pathname));

    if (submitRoute || request.method === 'OPTIONS') {
      response.setHeader('access-control-allow-origin', '*');
      response.setHeader('access-control-allow-methods', 'POST, OPTIONS');
      response.setHeader('access-control-allow-headers', 'content-type, x-student-key');
    }
    if (request.method === 'OPTIONS') {
      response.writeHead(204).end();
      return;
    }
    if (submitRoute && request.method === 'POST') {
      const chunks = [];
      for await (const chunk of request) chunks.push(chunk);
      if (!available) {
        response.writeHead(503, { 'content-type': 'application/json' }).end('{"error":"unavailable"}');
        return;
      }
      let body;
      try {
        body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
      } catch {
        response.writeHead(400).end();
        return;
      }
      const entry = {
        route: submitRoute.route,
        path: url.pathname,
        param: decodeURIComponent(url.pathname.match(submitRoute.pattern)[1]),
        studentKeyHeader: request.headers['x-student-key'] || null,
        body
      };
      received.push(entry);
      waiters.splice(0).forEach((resolve) => resolve(entry));
      response.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({ ok: true, receiptNo: received.length }));
      return;
    }
    if (!serveFiles || request.method !== 'GET') {
      response.writeHead(404).end();
      return;
    }
    const relative = pathname.replace(/^\/dist\//, '/').replace(/^\/+/, '') || 'gallery.html';
    const filePath = path.resolve(root, relative);
    if (!filePath.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const data = await readFile(filePath);
      response.writeHead(200, {
        'content-type': CONTENT_TYPES[path.extname(filePath)] || 'application/octet-stream',
        'cache-control': 'no-store'
      }).end(data);
    } catch {
      response.writeHead(404).end();
    }
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    url: (p = '') => origin + p,
    port: server.address().port,
    received,
    setAvailable(value) {
      available = value;
    },
    nextSubmission() {
      return new Promise((resolve) => waiters.push(resolve));
    },
    close() {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(resolve));
    }
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const server = await startServer({ port: Number(process.env.PORT) || 8765 });
  console.log(`kit gallery: ${server.url('/gallery.html')}`);
}
