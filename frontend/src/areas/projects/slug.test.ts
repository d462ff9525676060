import { describe, expect, it } from 'vitest';
import { romanize, slugProblem, suggestSlug } from './slug';

describe('suggestSlug', () => {
  it.each([
    ['분수 퀴즈', 'bunsu-kwijeu'],
    ['한글 놀이 2학년', 'hangeul-noli-2haknyeon'],
    ['My Quiz App', 'my-quiz-app'],
    ['  --Café!! 과학__실험  ', 'cafe-gwahak-silheom'],
    ['🎉', ''],
    ['', ''],
  ])('%j → %j', (name, slug) => {
    expect(suggestSlug(name)).toBe(slug);
    if (slug) expect(slugProblem(slug)).toBeNull();
  });

  it('stays within 63 characters and never ends with a hyphen after cutting', () => {
    const slug = suggestSlug(`${'a'.repeat(62)} b`);
    expect(slug).toBe('a'.repeat(62));
    expect(suggestSlug('가'.repeat(40)).length).toBeLessThanOrEqual(63);
    expect(slugProblem(suggestSlug('가'.repeat(40)))).toBeNull();
  });

  it('romanises decomposed (NFD) Hangul like composed text', () => {
    expect(suggestSlug('한글'.normalize('NFD'))).toBe('hangeul');
    expect(romanize('값')).toBe('gap');
  });
});

describe('slugProblem', () => {
  it.each([
    ['', '입력해 주세요'],
    ['-app', '하이픈'],
    ['app-', '하이픈'],
    ['my_app', '영문 소문자'],
    ['my app', '영문 소문자'],
    ['a'.repeat(64), '63자'],
  ])('refuses %j', (slug, reason) => {
    expect(slugProblem(slug)).toContain(reason);
  });

  it('accepts valid slugs in any letter case, as the back end lower-cases them, unless taken', () => {
    expect(slugProblem('a')).toBeNull();
    expect(slugProblem('My-App-2')).toBeNull();
    expect(slugProblem(' Quiz ', ['quiz'])).toContain('이미');
  });
});
