import { describe, expect, it } from 'vitest';
import { formatWhen, historyRows, shortDigest } from './history';

const record = (seq: number, deployedAt: string, over = {}) => ({
  slug: 'quiz',
  appId: 101,
  seq,
  digest: `sha256:${String(seq).repeat(64)}`.slice(0, 71),
  artifactSha256: 'a'.repeat(64),
  url: `https://platform.tavelund.test/apps/quiz/?rev=${seq}`,
  deployedAt,
  ...over,
});

describe('historyRows', () => {
  it('puts the newest first across time zones, and keeps the order of equal times', () => {
    const rows = historyRows(
      [
        record(1, '2026-12-15T09:00:00+09:00'),
        record(3, '2026-12-15T01:00:00Z'), // 10:00 in Seoul: newest
        record(2, '2026-12-15T09:00:00+09:00'),
        record(9, 'not a time'),
      ],
      [{ id: 101, title: '우리 반 퀴즈', slug: 'quiz' }],
    );
    expect(rows.map((r) => r.revision)).toEqual(['리비전 3', '리비전 1', '리비전 2', '리비전 9']);
    expect(rows[0].app).toBe('우리 반 퀴즈 (#101)');
    expect(rows[3].when).toBe('not a time');
    expect(rows[3].isoTime).toBe('');
    expect(rows[0].link).toBe('https://platform.tavelund.test/apps/quiz/?rev=3');
  });

  it('names an unknown app by number and never links an address that is not a web address', () => {
    const [row] = historyRows([record(1, '2026-12-15T09:00:00+09:00', { appId: 555, url: 'javascript:alert(1)' })], null);
    expect(row.app).toBe('앱 #555');
    expect(row.link).toBeNull();
    expect(row.address).toBe('javascript:alert(1)');
  });
});

it('formats the time in local time with minutes', () => {
  const stamp = formatWhen('2026-12-15T21:05:09+09:00');
  const d = new Date(stamp.time);
  expect(stamp.when).toBe(`${d.getFullYear()}-12-${String(d.getDate()).padStart(2, '0')} ${String(d.getHours()).padStart(2, '0')}:05`);
});

it.each([
  ['sha256:' + 'ab'.repeat(32), 'sha256:abababababab…'],
  ['abc', 'abc'],
  ['', '—'],
])('shortens %s', (digest, expected) => expect(shortDigest(digest)).toBe(expected));
