// Builds the interface that is packed into the executable. No inline scripts or styles end up in
// index.html, so the strict Content-Security-Policy (script-src 'self'; style-src 'self') holds.
// The tool versions (Vite 6, Vitest 3) are the newest whose declared engines include Debian 12's
// own Node.js 18, so a fresh machine builds and tests with the distribution's node and npm.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: '/',
  esbuild: {
    jsx: 'automatic',
    jsxImportSource: 'preact',
  },
  build: {
    target: 'es2022',
    // Fonts and images stay files: the CSP allows data: only for images and fonts anyway, and
    // separate files keep the packed table readable.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    reportCompressedSize: false,
  },
  test: {
    // Only the components' tests need a page; the logic's tests run without one, which saves
    // setting up a DOM for each of their files. A logic test that does need one says so in its
    // first lines (`@vitest-environment happy-dom`).
    projects: [
      { extends: true, test: { name: 'logic', environment: 'node', include: ['src/**/*.test.ts'] } },
      { extends: true, test: { name: 'components', environment: 'happy-dom', include: ['src/**/*.test.tsx'] } },
    ],
  },
});
