import { render } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { subscribeToasts, type Toast } from '../../ui/toasts';
import type { TemplateInfo } from './api';
import { CreateProjectDialog } from './CreateProjectDialog';

const template = (id: string, name: string, icon: string): TemplateInfo => ({
  id, name, icon, description: `${name} 설명`, category: 'web', recommendedBuildCmd: 'pnpm build',
});
const TEMPLATES = [
  template('go-api', 'Go 경량 API 서버', 'fi fi-rr-server'),
  template('web-static', '정적 웹 (Vanilla Web)', 'fi fi-rr-browser'),
];

let host: HTMLElement;
let invoke: ReturnType<typeof vi.fn>;
let toasts: readonly Toast[] = [];
let created: Record<string, string> | null = null;
let unsubscribe: () => void;

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const field = (label: string) =>
  [...host.querySelectorAll('label')].find((l) => l.textContent?.startsWith(label))?.querySelector('input') as HTMLInputElement;
const type = (input: HTMLInputElement, value: string) => {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
const submit = () => host.querySelector('form')?.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));

beforeEach(async () => {
  invoke = vi.fn(async (_module: string, operation: string) => {
    if (operation === 'listTemplates') return JSON.stringify(TEMPLATES);
    if (operation === 'createProject' && created) return JSON.stringify(created);
    throw Object.assign(new Error('이미 존재하는 프로젝트 식별자(slug)입니다'), {});
  });
  window.tavelund = { GetAppInfo: vi.fn(), GetModules: vi.fn(), InvokeModule: invoke } as never;
  unsubscribe = subscribeToasts((list) => (toasts = list));
  host = document.createElement('div');
  document.body.appendChild(host);
  render(<CreateProjectDialog takenSlugs={['taken']} onCreated={vi.fn()} onClose={vi.fn()} />, host);
  await flush();
  await flush();
});

afterEach(() => {
  created = null;
  render(null, host);
  host.remove();
  unsubscribe();
  delete window.tavelund;
});

describe('CreateProjectDialog', () => {
  it('says at once when the new project cannot be built on this computer yet', async () => {
    const NO_GO = 'Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다';
    created = { name: 'API 실습', slug: 'api', template: 'go-api', path: '/h/api', createdAt: '', updatedAt: '', notice: NO_GO };
    type(field('프로젝트 이름'), 'API 실습');
    await flush();
    submit();
    await flush();
    await flush();
    expect(toasts.map((t) => [t.kind, t.text])).toContainEqual(['info', `'API 실습' 프로젝트를 만들었습니다. 빌드하기 전에 확인하세요: ${NO_GO}`]);
  });

  it('offers the templates in their usual order with their icons, web-static chosen', () => {
    const radios = [...host.querySelectorAll<HTMLInputElement>('input[type=radio]')];
    expect(radios.map((r) => r.value)).toEqual(['web-static', 'go-api']);
    expect(radios[0].checked).toBe(true);
    expect([...host.querySelectorAll('[role=radiogroup] i')].map((i) => i.className)).toEqual([
      'fi fi-rr-browser',
      'fi fi-rr-server',
    ]);
  });

  it('suggests the slug from the name until the slug is edited by hand', async () => {
    type(field('프로젝트 이름'), '분수 퀴즈');
    await flush();
    expect(field('프로젝트 식별자').value).toBe('bunsu-kwijeu');
    type(field('프로젝트 식별자'), 'fractions');
    type(field('프로젝트 이름'), '분수 퀴즈 2');
    await flush();
    expect(field('프로젝트 식별자').value).toBe('fractions');
    // Emptying the slug hands it back to the suggestion.
    type(field('프로젝트 식별자'), '');
    type(field('프로젝트 이름'), '분수');
    await flush();
    expect(field('프로젝트 식별자').value).toBe('bunsu');
  });

  it('explains bad input in Korean without calling the back end', async () => {
    type(field('프로젝트 식별자'), 'taken');
    submit();
    await flush();
    const alerts = [...host.querySelectorAll('[role=alert]')].map((a) => a.textContent);
    expect(alerts).toEqual(['프로젝트 이름을 입력해 주세요.', '이미 같은 식별자의 프로젝트가 있습니다.']);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('shows a refused creation as a toast and keeps what was typed', async () => {
    type(field('프로젝트 이름'), '과학 실험');
    await flush();
    submit();
    await flush();
    expect(invoke).toHaveBeenLastCalledWith(
      'workspace',
      'createProject',
      JSON.stringify({ name: '과학 실험', slug: 'gwahak-silheom', template: 'web-static' }),
    );
    expect(toasts.map((t) => t.text)).toContain('이미 존재하는 프로젝트 식별자(slug)입니다');
    expect(field('프로젝트 이름').value).toBe('과학 실험');
  });
});
