import { render } from 'preact';
import { useState } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { forgetKeptStores } from '../../../ui/common/keptState';
import type { Project } from '../api';
import { ToolArea } from './ToolArea';
import type { ProjectTool } from './tools';

let host: HTMLElement;

function Counter() {
  const [count, setCount] = useState(0);
  return (
    <button type="button" data-testid="count" onClick={() => setCount(count + 1)}>
      {count}
    </button>
  );
}

const tools: ProjectTool[] = [
  { id: 'one', label: '하나', icon: 'fi-rr-eye', Panel: Counter },
  { id: 'two', label: '둘', icon: 'fi-rr-hammer', Panel: () => <p data-testid="two">둘째</p> },
];
const project = { slug: 'p', name: 'P', path: '/tmp/p' } as Project;

function mount() {
  host = document.createElement('div');
  document.body.appendChild(host);
  act(() => render(<ToolArea project={project} tools={tools} />, host));
}

function click(selector: string) {
  act(() => (host.querySelector(selector) as HTMLElement).click());
}

afterEach(() => {
  render(null, host);
  host.remove();
  localStorage.clear();
  forgetKeptStores();
});

describe('ToolArea', () => {
  it('starts folded to icons and opens the chosen tool as a selected tab', () => {
    mount();
    expect(host.querySelector('[role="tablist"]')).toBeNull();
    click('[data-testid="tool-open-two"]');
    const selected = host.querySelector('[role="tab"][aria-selected="true"]');
    expect(selected?.textContent).toContain('둘');
    expect(host.querySelector('[data-testid="two"]')).not.toBeNull();
  });

  it('keeps a visited panel mounted, with its state, while another tool is shown', () => {
    mount();
    click('[data-testid="tool-open-one"]');
    click('[data-testid="count"]');
    click('[data-testid="tool-tab-two"]');
    const panel = host.querySelector('#tool-panel-one') as HTMLElement;
    expect(panel.hidden).toBe(true);
    click('[data-testid="tool-tab-one"]');
    expect(host.querySelector('[data-testid="count"]')?.textContent).toBe('1');
  });

  it('moves between tabs with the arrow keys and folds again', () => {
    mount();
    click('[data-testid="tool-open-one"]');
    const first = host.querySelector('[data-testid="tool-tab-one"]') as HTMLElement;
    act(() => {
      first.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    });
    expect(document.activeElement?.getAttribute('data-testid')).toBe('tool-tab-two');
    click('[aria-label="도구 접기"]');
    expect(host.querySelector('[role="tablist"]')).toBeNull();
  });
});
