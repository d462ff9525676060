import { render } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TitleBar } from './TitleBar';

let host: HTMLElement;

function mount(node: preact.ComponentChild): HTMLElement {
  host = document.createElement('div');
  document.body.appendChild(host);
  render(node, host);
  return host;
}

afterEach(() => {
  render(null, host);
  host.remove();
});

describe('TitleBar', () => {
  it('shows the version and no window controls without a shell (serve mode)', () => {
    const root = mount(<TitleBar version="0.1.96" testBuild={true} />);
    expect(root.querySelector('[data-testid="app-version"]')?.textContent).toBe('v0.1.96');
    expect(root.querySelectorAll('button')).toHaveLength(0);
  });

  it('offers minimise, maximise and close through the shell in the window', () => {
    const shell = { Minimise: vi.fn(), ToggleMaximise: vi.fn(), Close: vi.fn(), StartDrag: vi.fn() };
    const root = mount(<TitleBar version="0.1.96" testBuild={false} shell={shell} />);
    const buttons = [...root.querySelectorAll('button')];
    expect(buttons.map((b) => b.getAttribute('aria-label'))).toEqual(['최소화', '최대화 또는 복원', '닫기']);
    buttons.forEach((b) => b.click());
    expect(shell.Minimise).toHaveBeenCalledOnce();
    expect(shell.ToggleMaximise).toHaveBeenCalledOnce();
    expect(shell.Close).toHaveBeenCalledOnce();
    root.querySelector('header')?.dispatchEvent(new MouseEvent('mousedown', { button: 0, detail: 1, bubbles: true }));
    expect(shell.StartDrag).toHaveBeenCalledOnce();
  });

  it('shows the signed-in teacher and opens the account area', () => {
    const onAccount = vi.fn();
    const root = mount(
      <TitleBar version="0.1.96" testBuild={false} session={{ isLoggedIn: true, name: '김선생', nickname: '별빛', token: 'tok-secret' }} onAccount={onAccount} />,
    );
    const button = root.querySelector<HTMLButtonElement>('[data-testid="title-account"]');
    expect(button?.textContent).toContain('별빛');
    expect(root.textContent).not.toContain('tok-secret');
    button?.click();
    expect(onAccount).toHaveBeenCalledOnce();
    render(<TitleBar version="0.1.96" testBuild={false} session={{ isLoggedIn: false }} onAccount={onAccount} />, host);
    expect(root.querySelector('[data-testid="title-account"]')?.textContent).toBe('로그인');
  });
});
