// The template picker's order and icons. The back end lists templates in no fixed order, so the
// picker sorts them into the order teachers know, with unknown ones after, by id.
import type { TemplateInfo } from './api';

const KNOWN_ORDER = ['web-static', 'react-vite', 'vanilla-game', 'go-api', 'edu-app-standard', 'edu-lesson'];
export const DEFAULT_TEMPLATE = 'web-static';

export function orderTemplates(templates: readonly TemplateInfo[]): TemplateInfo[] {
  const rank = (id: string) => {
    const i = KNOWN_ORDER.indexOf(id);
    return i < 0 ? KNOWN_ORDER.length : i;
  };
  return [...templates].sort((a, b) => rank(a.id) - rank(b.id) || a.id.localeCompare(b.id));
}

/** The icon font's class names from a template's icon text; anything else is dropped. */
export function iconClasses(icon: string): string {
  const classes = icon.split(/\s+/).filter((c) => /^fi(-rr-[a-z0-9-]+)?$/.test(c));
  return classes.some((c) => c.startsWith('fi-rr-')) ? classes.join(' ') : 'fi fi-rr-cube';
}
