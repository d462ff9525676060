// The tool column beside the editor: a tab for each project tool, folded to a strip of icons
// when no tool is open. A panel once opened stays mounted while the project is open, so a build
// or a check keeps running (and keeps its output) while the teacher looks at another tool.
import type { JSX } from 'preact';
import { useRef, useState } from 'preact/hooks';
import type { Project } from '../api';
import { keptStore, useKept } from '../../../ui/common/keptState';
import { PROJECT_TOOLS, type ProjectTool } from './tools';
import { openTool, tabAfterKey } from './toolTabs';
import controls from '../../../ui/common/controls.module.css';
import styles from './ToolArea.module.css';

interface Props {
  project: Project;
  tools?: readonly ProjectTool[];
}

export function ToolArea({ project, tools = PROJECT_TOOLS }: Props) {
  const ids = tools.map((tool) => tool.id);
  // The last tool a teacher had open, across projects and restarts.
  const [remembered, remember] = useKept(keptStore<string | null>('projectTool', null, { persist: true }));
  const active = openTool(ids, remembered);
  const [visited, setVisited] = useState<ReadonlySet<string>>(() => new Set(active ? [active] : []));
  const tabRefs = useRef(new Map<string, HTMLButtonElement>());

  if (tools.length === 0) return null;

  const show = (id: string | null) => {
    remember(id);
    if (id) setVisited((seen) => (seen.has(id) ? seen : new Set([...seen, id])));
  };

  const onTabKey = (event: JSX.TargetedKeyboardEvent<HTMLButtonElement>, id: string) => {
    const next = tabAfterKey(ids, id, event.key);
    if (!next) return;
    event.preventDefault();
    show(next);
    tabRefs.current.get(next)?.focus();
  };

  if (!active) {
    return (
      <nav class={styles.strip} aria-label="프로젝트 도구">
        {tools.map((tool) => (
          <button
            key={tool.id}
            type="button"
            class={styles.stripButton}
            title={tool.label}
            aria-label={`${tool.label} 열기`}
            data-testid={`tool-open-${tool.id}`}
            onClick={() => show(tool.id)}
          >
            <i class={tool.icon} aria-hidden="true" />
          </button>
        ))}
      </nav>
    );
  }

  return (
    <section class={styles.area} aria-label="프로젝트 도구">
      <div class={styles.bar}>
        <div role="tablist" aria-label="프로젝트 도구" class={styles.tabs}>
          {tools.map((tool) => (
            <button
              key={tool.id}
              ref={(el) => {
                if (el) tabRefs.current.set(tool.id, el);
                else tabRefs.current.delete(tool.id);
              }}
              type="button"
              role="tab"
              id={`tool-tab-${tool.id}`}
              aria-selected={tool.id === active}
              aria-controls={`tool-panel-${tool.id}`}
              tabIndex={tool.id === active ? 0 : -1}
              class={styles.tab}
              data-testid={`tool-tab-${tool.id}`}
              onClick={() => show(tool.id)}
              onKeyDown={(event) => onTabKey(event, tool.id)}
            >
              <i class={tool.icon} aria-hidden="true" /> {tool.label}
            </button>
          ))}
        </div>
        <button type="button" class={controls.icon} title="도구 접기" aria-label="도구 접기" onClick={() => show(null)}>
          <i class="fi-rr-angle-double-right" aria-hidden="true" />
        </button>
      </div>
      {tools
        .filter((tool) => visited.has(tool.id) || tool.id === active)
        .map(({ id, Panel }) => (
          <div
            key={id}
            role="tabpanel"
            id={`tool-panel-${id}`}
            aria-labelledby={`tool-tab-${id}`}
            class={styles.panel}
            hidden={id !== active}
          >
            <Panel project={project} />
          </div>
        ))}
    </section>
  );
}
