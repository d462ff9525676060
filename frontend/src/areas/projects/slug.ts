// Slug suggestion and checking for the "new project" form. Teachers name projects in Korean, so
// Hangul syllables are romanised (Revised Romanization, letter by letter, without the sound-change
// rules) rather than dropped; a name like "분수 퀴즈" becomes "bunsu-kwijeu".

const INITIALS = ['g', 'kk', 'n', 'd', 'tt', 'r', 'm', 'b', 'pp', 's', 'ss', '', 'j', 'jj', 'ch', 'k', 't', 'p', 'h'];
const VOWELS = [
  'a', 'ae', 'ya', 'yae', 'eo', 'e', 'yeo', 'ye', 'o', 'wa', 'wae', 'oe', 'yo', 'u', 'wo', 'we', 'wi', 'yu', 'eu', 'ui', 'i',
];
const FINALS = [
  '', 'k', 'k', 'k', 'n', 'n', 'n', 't', 'l', 'k', 'm', 'l', 'l', 'l', 'p', 'l', 'm', 'p', 'p', 't', 't', 'ng', 't', 't', 'k', 't', 'p', 't',
];
const SYLLABLE_FIRST = 0xac00;
const SYLLABLE_LAST = 0xd7a3;

/** The same rule the back end applies; checked here only to explain a bad slug before sending. */
export const SLUG_PATTERN = /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/;
const MAX_SLUG_LENGTH = 63;

export function romanize(text: string): string {
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0) ?? 0;
    if (code < SYLLABLE_FIRST || code > SYLLABLE_LAST) {
      out += ch;
      continue;
    }
    const index = code - SYLLABLE_FIRST;
    out += INITIALS[Math.floor(index / 588)] + VOWELS[Math.floor((index % 588) / 28)] + FINALS[index % 28];
  }
  return out;
}

/** A slug made from a project name; empty when the name holds nothing usable. */
export function suggestSlug(name: string): string {
  const ascii = romanize(name.normalize('NFC'))
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+/, '');
  return ascii.slice(0, MAX_SLUG_LENGTH).replace(/-+$/, '');
}

/** Why a slug cannot be used, in Korean, or null when it can. */
export function slugProblem(slug: string, taken: readonly string[] = []): string | null {
  const value = slug.trim().toLowerCase();
  if (value === '') return '프로젝트 식별자를 입력해 주세요.';
  if (value.length > MAX_SLUG_LENGTH) return '프로젝트 식별자는 63자까지 쓸 수 있습니다.';
  if (!SLUG_PATTERN.test(value)) {
    return '영문 소문자, 숫자, 하이픈(-)만 쓸 수 있고 하이픈으로 시작하거나 끝날 수 없습니다.';
  }
  if (taken.includes(value)) return '이미 같은 식별자의 프로젝트가 있습니다.';
  return null;
}
