// Checks of what a teacher sees, shared by the journeys: text contrast, the font Hangul is drawn
// with, and whether two elements overlap on screen.
import assert from 'node:assert/strict';

/** WCAG contrast of each visible, enabled element's text against the first opaque background behind it. */
export async function contrastOf(locator) {
  return locator.evaluateAll((elements) => {
    const rgba = (text) => (text.match(/[\d.]+/g) ?? ['0', '0', '0', '0']).map(Number);
    const luminance = ([r, g, b]) => {
      const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const backgroundOf = (element) => {
      for (let node = element; node; node = node.parentElement) {
        const color = rgba(getComputedStyle(node).backgroundColor);
        if (color.length < 4 || color[3] > 0.5) return color;
      }
      return [255, 255, 255];
    };
    return elements
      .filter((el) => el.getClientRects().length > 0 && !el.disabled && el.textContent.trim() !== '')
      .map((el) => {
        const [a, b] = [luminance(rgba(getComputedStyle(el).color)), luminance(backgroundOf(el))].sort((x, y) => y - x);
        return { text: el.textContent.trim(), ratio: Math.round(((a + 0.05) / (b + 0.05)) * 100) / 100 };
      });
  });
}

/** Fails unless every element of `locator` (at least one) has text contrast of 4.5:1 or more. */
export async function assertReadable(locator, what) {
  const measured = await contrastOf(locator);
  assert.ok(measured.length > 0, `${what}: nothing to measure`);
  const poor = measured.filter((m) => m.ratio < 4.5);
  assert.deepEqual(poor, [], `${what}: text with contrast below 4.5:1`);
  return measured;
}

/** The fonts the browser really drew the text of the first element matching `selector` with. */
export async function fontsDrawnFor(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
  const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
  await cdp.detach();
  return fonts;
}

/** True when the boxes of the two locators share any area on screen. */
export async function overlaps(a, b) {
  const [x, y] = [await a.boundingBox(), await b.boundingBox()];
  assert.ok(x && y, 'both elements are on screen');
  return x.x < y.x + y.width && y.x < x.x + x.width && x.y < y.y + y.height && y.y < x.y + x.height;
}
