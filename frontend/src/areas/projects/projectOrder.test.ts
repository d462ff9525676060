import { describe, expect, it } from 'vitest';
import type { Project } from './api';
import { byLastChange } from './projectOrder';

const p = (slug: string, updatedAt: string): Project => ({ name: slug, slug, template: 'blank', path: `/p/${slug}`, createdAt: updatedAt, updatedAt });

describe('byLastChange', () => {
  it('puts the latest change first across time zones, keeps ties in order, unreadable stamps last', () => {
    const list = [
      p('old', '2026-03-01T09:00:00+09:00'),
      p('broken', 'yesterday'),
      p('new', '2026-03-02T00:30:00Z'),
      p('same-a', '2026-03-02T09:00:00+09:00'),
      p('same-b', '2026-03-02T00:00:00Z'),
    ];
    expect(byLastChange(list).map((x) => x.slug)).toEqual(['new', 'same-a', 'same-b', 'old', 'broken']);
  });
});
