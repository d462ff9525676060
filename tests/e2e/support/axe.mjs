// Accessibility audits inside the journeys: axe-core (from frontend/'s devDependencies) run in the
// page on the screen the journey reached. The audit is evaluated through the DevTools protocol,
// so the page's Content-Security-Policy stays as strict as the teacher gets it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { repoRoot } from './editor.mjs';

const AUDITED_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const BLOCKING = new Set(['critical', 'serious']);

let source;
function axeSource() {
  source ??= readFileSync(createRequire(path.join(repoRoot, 'frontend/package.json')).resolve('axe-core/axe.min.js'), 'utf8');
  return source;
}

/** The violations on the page now, as { id, impact, nodes: [selector…], help }. */
export async function auditPage(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource());
  const violations = await page.evaluate(
    (tags) =>
      window.axe
        .run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] })
        .then((r) => r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => [n.target.join(' '), n.any[0]?.message ?? ''].join(' — ')) }))),
    AUDITED_TAGS,
  );
  return violations;
}

/**
 * Fails when the screen has a critical or serious violation of WCAG 2.1 A/AA or axe's best
 * practice; lesser ones are printed so they are seen without blocking.
 */
export async function assertAccessible(page, screen) {
  const violations = await auditPage(page);
  const blocking = violations.filter((v) => BLOCKING.has(v.impact));
  const minor = violations.filter((v) => !BLOCKING.has(v.impact));
  if (minor.length) console.log(`axe (${screen}), not blocking: ${JSON.stringify(minor)}`);
  assert.deepEqual(blocking, [], `axe on ${screen}: ${JSON.stringify(blocking, null, 1)}`);
  return violations;
}
