// The same round trip from a page in headless Chromium: 1,000 sequential fetch calls of the
// interface's HTTP bridge (what window.tavelund does in serve mode), timed inside the page.
//   node bench/serve/browser_bench.mjs URL [CALLS]
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { chromium } = createRequire(path.join(repoRoot, 'frontend/package.json'))('playwright-core');
const url = process.argv[2];
const calls = Number(process.argv[3] ?? 1000);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.goto(url);
  await page.getByTestId('app-version').waitFor();
  const results = await page.evaluate(async (n) => {
    const token = sessionStorage.getItem('tavelund.serveToken');
    const call = (method, body) =>
      fetch('/__bridge/call', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tavelund-Token': token },
        body,
        credentials: 'omit',
        cache: 'no-store',
      }).then((r) => r.json());
    // Baseline: Chromium's own cost of one same-origin request, a tiny packed file.
    const fetchStatic = () => fetch('/favicon.svg', { cache: 'no-store' }).then((r) => r.text());
    const kinds = [
      ['(baseline) GET /favicon.svg', null, null],
      ['GetAppInfo', 'GetAppInfo', JSON.stringify({ method: 'GetAppInfo', args: [] })],
      ['InvokeModule (unknown module)', 'InvokeModule', JSON.stringify({ method: 'InvokeModule', args: ['nosuch', 'listProjects', '{}'] })],
    ];
    const out = [];
    for (const [name, method, body] of kinds) {
      const once = method === null ? fetchStatic : () => call(method, body);
      for (let i = 0; i < 50; i++) await once();
      const times = [];
      const start = performance.now();
      for (let i = 0; i < n; i++) {
        const t0 = performance.now();
        await once();
        times.push(performance.now() - t0);
      }
      const total = performance.now() - start;
      times.sort((a, b) => a - b);
      out.push({ name, mean: (total / n) * 1000, median: times[n >> 1] * 1000, p99: times[Math.floor(n * 0.99)] * 1000 });
    }
    return out;
  }, calls);
  console.log(`${calls} sequential calls each, from a page in headless Chromium (fetch)`);
  for (const r of results) {
    console.log(`  ${r.name.padEnd(30)} mean ${r.mean.toFixed(1).padStart(7)} µs   median ${r.median.toFixed(1).padStart(7)} µs   p99 ${r.p99.toFixed(1).padStart(7)} µs`);
  }
} finally {
  await browser.close();
}
