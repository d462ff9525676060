import { render, type VNode } from 'preact';
import { useState } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ProjectPicker, useProjectChoices } from './ProjectPicker';

let host: HTMLElement;
let invoke: ReturnType<typeof vi.fn>;

/** Renders (or lets pending calls settle) with every effect and re-render done. */
const settle = (work?: () => void) =>
  act(async () => {
    work?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
const show = (panel: VNode) => settle(() => render(panel, host)).then(() => settle());
const select = () => host.querySelector('select') as HTMLSelectElement;
const choose = (value: string) => {
  select().value = value;
  select().dispatchEvent(new Event('change', { bubbles: true }));
};

/** A panel using both pieces the way the AI helper and the lesson plan do. */
function Panel(props: { onError?: (reason: unknown) => void; onPick?: (slug: string) => void }) {
  const projects = useProjectChoices(props.onError);
  const [slug, setSlug] = useState('none');
  return (
    <ProjectPicker
      label="프로젝트"
      projects={projects}
      value={slug}
      onChange={(next) => {
        setSlug(next);
        props.onPick?.(next);
      }}
      none={{ value: 'none', text: '프로젝트 없이 대화' }}
    />
  );
}

beforeEach(() => {
  invoke = vi.fn();
  window.tavelund = { GetAppInfo: vi.fn(), GetModules: vi.fn(), InvokeModule: invoke } as never;
  host = document.createElement('div');
  document.body.appendChild(host);
});

afterEach(() => {
  render(null, host);
  host.remove();
  delete window.tavelund;
});

describe('ProjectPicker with useProjectChoices', () => {
  it('lists the workspace projects after the "no project" choice, under its label', async () => {
    invoke.mockResolvedValue(JSON.stringify([
      { name: '분수 퀴즈', slug: 'fraction', path: '/w/fraction' },
      { name: '국어 5', slug: 'korean-5', path: '/w/korean-5' },
    ]));
    await show(<Panel />);
    expect(invoke).toHaveBeenCalledWith('workspace', 'listProjects', '{}');
    // The select sits inside its label, which is what gives it its accessible name.
    expect(select().closest('label')?.firstChild?.textContent).toBe('프로젝트');
    expect([...select().options].map((o) => [o.value, o.text])).toEqual([
      ['none', '프로젝트 없이 대화'],
      ['fraction', '분수 퀴즈 (fraction)'],
      ['korean-5', '국어 5 (korean-5)'],
    ]);
    expect(select().value).toBe('none');
  });

  it('hands the chosen slug up and shows it chosen', async () => {
    invoke.mockResolvedValue(JSON.stringify([{ name: '분수 퀴즈', slug: 'fraction' }]));
    const onPick = vi.fn();
    await show(<Panel onPick={onPick} />);
    await settle(() => choose('fraction'));
    expect(onPick).toHaveBeenCalledWith('fraction');
    expect(select().value).toBe('fraction');
  });

  it.each([
    ['an empty result', ''],
    ['null', 'null'],
    ['an object', '{"projects":[]}'],
  ])('offers only "no project" for %s', async (_what, text) => {
    invoke.mockResolvedValue(text);
    await show(<Panel />);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(select().options).toHaveLength(1);
  });

  it('passes a failed load to the handler and offers only "no project"', async () => {
    invoke.mockRejectedValue(new Error('workspace unavailable'));
    const onError = vi.fn();
    await show(<Panel onError={onError} />);
    expect(onError).toHaveBeenCalledTimes(1);
    expect(onError.mock.calls[0][0]).toMatchObject({ name: 'InvokeError', message: 'workspace unavailable' });
    expect(select().options).toHaveLength(1);
  });
});
