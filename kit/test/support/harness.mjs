// Shared test setup: one Debian Chromium and one kit server per test file, a fresh browser
// context (own storage and IndexedDB) per test.
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';
import { startServer } from '../../scripts/serve.mjs';

const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'
];

export function useBrowser() {
  const env = {};
  before(async () => {
    env.server = await startServer();
    env.browser = await chromium.launch({
      executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_ARGS
    });
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  /**
   * Opens `path` of the kit server in a fresh context; `setup(page)` runs before navigation.
   * With `kit` (the default) it waits until the kit's elements are defined.
   */
  env.open = async (path, { setup, origin, kit = true } = {}) => {
    const context = await env.browser.newContext({ locale: 'ko-KR', viewport: { width: 1024, height: 768 } });
    const page = await context.newPage();
    page.on('pageerror', (error) => {
      page.errors = (page.errors || []).concat(String(error));
    });
    if (setup) await setup(page);
    await page.goto((origin || env.server.origin) + path);
    if (kit) await page.waitForFunction(() => customElements.get('edu-device-tag') !== undefined);
    return page;
  };
  return env;
}
