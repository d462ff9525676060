// The project as its preview server shows it, in a frame beside the editor: the built app once a
// build has produced dist/index.html, the project's own files before. The frame reloads by
// itself after a build of this project or a save in the editor, and on the reload button;
// "브라우저에서 열기" hands the same address to Chrome or the default browser.
//
// The frame is sandboxed without top navigation: the previewed page runs on its own loopback
// origin and cannot navigate the editor away or reach the editor's page.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { messageOf } from '../../../api/invoke';
import type { ToolPanelProps } from '../tools/tools';
import { getPreviewUrl, openBuildResult } from './previewApi';
import { openedMessage } from './previewEvents';
import { BUILD_FINISHED_EVENT, FILE_SAVED_EVENT, useProjectEvents } from '../projectEvents';
import controls from '../../../ui/common/controls.module.css';
import styles from './PreviewPanel.module.css';

// A build or a save of this project shows in the frame at once.
const RELOAD_EVENTS = [BUILD_FINISHED_EVENT, FILE_SAVED_EVENT];

const FRAME_SANDBOX = 'allow-scripts allow-same-origin allow-forms allow-modals allow-popups allow-downloads';

type Opening = { state: 'idle' } | { state: 'busy' } | { state: 'done'; text: string } | { state: 'failed'; text: string };

export function PreviewPanel({ project }: ToolPanelProps) {
  const slug = project.slug;
  const [url, setUrl] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  // Bumped to load the frame afresh: a new frame element always fetches the page again.
  const [loads, setLoads] = useState(0);
  const reload = useCallback(() => setLoads((n) => n + 1), []);
  const [opening, setOpening] = useState<Opening>({ state: 'idle' });

  useEffect(() => {
    let current = true;
    setUrl(null);
    setProblem(null);
    getPreviewUrl(slug)
      .then((address) => current && setUrl(address.url))
      .catch((reason) => current && setProblem(messageOf(reason) || '미리보기 주소를 가져오지 못했습니다'));
    return () => {
      current = false;
    };
  }, [slug]);

  useProjectEvents(slug, RELOAD_EVENTS, reload);

  const open = async () => {
    setOpening({ state: 'busy' });
    try {
      const opened = await openBuildResult(slug);
      setOpening({ state: 'done', text: openedMessage(opened.chrome) });
    } catch (reason) {
      setOpening({ state: 'failed', text: messageOf(reason) || '브라우저를 열지 못했습니다' });
    }
  };

  return (
    <div class={styles.panel} data-testid="preview-panel">
      <div class={styles.toolbar}>
        <span class={styles.address} title={url ?? undefined} data-testid="preview-address">
          {url ?? '미리보기를 준비하는 중…'}
        </span>
        <button
          type="button"
          class={controls.icon}
          title="새로 고침"
          aria-label="미리보기 새로 고침"
          disabled={!url}
          onClick={reload}
        >
          <i class="fi-rr-refresh" aria-hidden="true" />
        </button>
        <button type="button" class={controls.button} disabled={opening.state === 'busy'} onClick={() => void open()}>
          <i class="fi-rr-browser" aria-hidden="true" /> 브라우저에서 열기
        </button>
      </div>
      <div class={styles.messages}>
        {opening.state === 'done' && (
          <p role="status" class={styles.note} data-testid="preview-opened">
            {opening.text}
          </p>
        )}
        {opening.state === 'failed' && (
          <p role="alert" class={controls.problem} data-testid="preview-open-failed">
            {opening.text}
          </p>
        )}
        {problem && (
          <p role="alert" class={controls.problem} data-testid="preview-problem">
            {problem}
          </p>
        )}
      </div>
      {url && (
        <iframe
          key={loads}
          class={styles.frame}
          title={`${project.name} 미리보기`}
          src={url}
          sandbox={FRAME_SANDBOX}
          data-testid="preview-frame"
        />
      )}
    </div>
  );
}
