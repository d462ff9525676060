import { describe, expect, it } from 'vitest';
import type { TemplateInfo } from './api';
import { iconClasses, orderTemplates } from './templates';

const t = (id: string): TemplateInfo => ({ id, name: id, description: '', category: 'web', icon: '', recommendedBuildCmd: '' });

describe('templates', () => {
  it('sorts the six known templates into their usual order, unknown ones last by id', () => {
    const ids = ['edu-lesson', 'zeta', 'go-api', 'web-static', 'alpha', 'react-vite', 'edu-app-standard', 'vanilla-game'];
    expect(orderTemplates(ids.map(t)).map((x) => x.id)).toEqual([
      'web-static', 'react-vite', 'vanilla-game', 'go-api', 'edu-app-standard', 'edu-lesson', 'alpha', 'zeta',
    ]);
  });

  it.each([
    ['fi fi-rr-browser', 'fi fi-rr-browser'],
    ['fi  fi-rr-graduation-cap ', 'fi fi-rr-graduation-cap'],
    ['fi fi-rr-atom" onclick="x', 'fi fi-rr-cube'],
    ['', 'fi fi-rr-cube'],
  ])('icon %j → %j', (icon, classes) => expect(iconClasses(icon)).toBe(classes));
});
