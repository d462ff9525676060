// Builds the interface that is packed into the executable. No inline scripts or styles end up in
// index.html, so the strict Content-Security-Policy (script-src 'self'; style-src 'self') holds.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: '/',
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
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
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
