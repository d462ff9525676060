// @vitest-environment node
// Every area's stylesheet is a CSS module, and all of them are bundled into one stylesheet that
// every screen loads: a rule that starts with an element name instead of the module's own class
// (say `button { color: #fff }`) restyles every screen. Only global.css may do that.
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// Read from disk: the test runner hands CSS modules over already compiled.
const src = fileURLToPath(new URL('..', import.meta.url));
const sheets: Record<string, string> = Object.fromEntries(
  (readdirSync(src, { recursive: true }) as string[])
    .filter((file) => file.endsWith('.module.css'))
    .map((file) => [file, readFileSync(`${src}/${file}`, 'utf8')]),
);

/** The selectors of a stylesheet's style rules, keyframe steps and at-rule preludes left out. */
export function selectorsOf(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/@keyframes[^{]*\{(?:[^{}]*\{[^}]*\})*[^}]*\}/g, '');
  const selectors: string[] = [];
  for (const match of text.matchAll(/([^{};]+)\{/g)) {
    const prelude = match[1].trim();
    if (prelude.startsWith('@')) continue;
    selectors.push(...prelude.split(',').map((s) => s.trim()));
  }
  return selectors;
}

describe('area stylesheets', () => {
  it('finds the sheets and reads selectors, including a bare element rule', () => {
    expect(Object.keys(sheets).length).toBeGreaterThan(5);
    expect(selectorsOf('.a, button:disabled { x: 1 } @media (x) { .b p { y: 2 } } @keyframes k { to { z: 3 } }')).toEqual([
      '.a',
      'button:disabled',
      '.b p',
    ]);
  });

  it.each(Object.keys(sheets))('%s scopes every rule to its own classes', (file) => {
    const unscoped = selectorsOf(sheets[file]).filter((s) => !s.startsWith('.'));
    expect(unscoped).toEqual([]);
  });
});
