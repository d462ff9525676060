import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { Markdown, parseBlocks } from './Markdown';

let host: HTMLElement | undefined;
const show = (text: string) => {
  host = document.createElement('div');
  document.body.appendChild(host);
  render(<Markdown text={text} />, host);
  return host.querySelector('.markdown') as HTMLElement;
};

afterEach(() => {
  if (host) render(null, host);
  host?.remove();
  host = undefined;
});

describe('parseBlocks', () => {
  it('splits a reply into headings, lists, code blocks and paragraphs', () => {
    const reply = [
      '## 빌드 방법',
      '먼저 의존성을 설치합니다.',
      '그 다음 빌드합니다.',
      '',
      '- 설치: `pnpm install`',
      '* 빌드',
      '```bash',
      'pnpm build',
      '',
      '# 주석이 아닌 코드',
      '```',
      '끝.',
    ].join('\r\n');
    expect(parseBlocks(reply)).toEqual([
      { kind: 'heading', level: 2, text: '빌드 방법' },
      { kind: 'paragraph', text: '먼저 의존성을 설치합니다.\n그 다음 빌드합니다.' },
      { kind: 'list', items: ['설치: `pnpm install`', '빌드'] },
      { kind: 'code', lang: 'bash', text: 'pnpm build\n\n# 주석이 아닌 코드' },
      { kind: 'paragraph', text: '끝.' },
    ]);
  });

  it('keeps an unclosed code block to the end of the reply', () => {
    expect(parseBlocks('보세요\n```\nnpm test\n- 목록 아님')).toEqual([
      { kind: 'paragraph', text: '보세요' },
      { kind: 'code', lang: '', text: 'npm test\n- 목록 아님' },
    ]);
  });
});

describe('Markdown', () => {
  it('draws headings bold, lists as lists, code in pre and inline code as code', () => {
    const view = show('# 제목\n- 하나 `a.js`\n- 둘\n```js\nlet x = 1;\n```\n본문 `code`');
    expect(view.querySelector('p > strong')?.textContent).toBe('제목');
    expect([...view.querySelectorAll('ul > li')].map((li) => li.textContent)).toEqual(['하나 a.js', '둘']);
    expect(view.querySelector('ul code')?.textContent).toBe('a.js');
    const pre = view.querySelector('pre') as HTMLElement;
    expect(pre.dataset.lang).toBe('js');
    expect(pre.querySelector('code')?.textContent).toBe('let x = 1;');
    expect(view.lastElementChild?.querySelector('code')?.textContent).toBe('code');
  });

  // Wherever a reply's hostile text lands, it is shown as the teacher would read it, never as markup.
  it.each([
    ['a paragraph', '<script>alert(1)</script>'],
    ['a heading', '# <img src=x onerror="alert(1)">'],
    ['a list item', '- <img src=x onerror=alert(1)>'],
    ['inline code', '보세요 `<script>alert(1)</script>`'],
    ['a code block', '```html\n<script>alert(1)</script>\n<img src=x onerror=alert(1)>\n```'],
  ])('shows HTML in %s as text', (_where, reply) => {
    const view = show(reply);
    expect(view.querySelector('script, img, [onerror]')).toBeNull();
    const visible = reply.replace(/^(#+|-)\s+/, '').replace(/```\w*\n?/g, '').replace(/`/g, '').trim();
    expect(view.textContent).toContain(visible);
  });
});
