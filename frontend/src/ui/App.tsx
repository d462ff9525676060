// The window's layout: own title bar, sidebar of areas, main panel, toast area.
import { useEffect, useState } from 'preact/hooks';
import { FALLBACK_VERSION, loadAppInfo, type ShownAppInfo } from '../api/app-info';
import { sandboxStore } from '../api/sandbox';
import type { ShellControls } from '../bridge/types';
import { useSession } from '../areas/account/AccountPanel';
import { getSession } from '../areas/account/api';
import { sessionStore } from '../areas/account/session';
import { AREAS } from './areas';
import { PANELS } from './panels';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { ToastArea } from './ToastArea';
import styles from './App.module.css';

interface Props {
  shell?: ShellControls;
}

// Past the title bar and the sidebar to the area's content; the address stays as it is.
function skipToMain(event: Event) {
  event.preventDefault();
  document.getElementById('main-content')?.focus();
}

export function App({ shell }: Props) {
  const [info, setInfo] = useState<ShownAppInfo>({ version: FALLBACK_VERSION, testBuild: true, sandbox: null });
  const [area, setArea] = useState('projects');
  const [visit, setVisit] = useState(0);

  const session = useSession();

  useEffect(() => {
    void loadAppInfo().then((loaded) => {
      setInfo(loaded);
      sandboxStore.set(loaded.sandbox);
    });
    // The teacher of the last run, restored from the shared profile file, for the title bar.
    getSession().then(sessionStore.set, () => undefined);
  }, []);
  useEffect(() => {
    document.title = `타벨룬드 에디터 v${info.version}${info.testBuild ? ' (테스트)' : ''}`;
  }, [info]);

  const current = AREAS.find((a) => a.id === area) ?? AREAS[0];
  const Panel = PANELS[current.id];

  return (
    <div class={styles.root}>
      <a class={styles.skip} href="#main-content" onClick={skipToMain}>
        본문으로 건너뛰기
      </a>
      <TitleBar
        version={info.version}
        testBuild={info.testBuild}
        shell={shell}
        session={session}
        onAccount={() => (area === 'account' ? setVisit((v) => v + 1) : setArea('account'))}
      />
      <div class={styles.body}>
        <Sidebar
          areas={AREAS}
          current={current.id}
          onSelect={(id) => {
            if (id === current.id) setVisit((v) => v + 1);
            else setArea(id);
          }}
        />
        <main id="main-content" tabIndex={-1} class={styles.main} data-area={current.id}>
          {Panel ? (
            <Panel info={info} visit={visit} />
          ) : (
            <section class={styles.placeholder}>
              <h1>{current.label}</h1>
              <p>이 영역은 준비 중입니다.</p>
            </section>
          )}
        </main>
      </div>
      <ToastArea />
    </div>
  );
}
