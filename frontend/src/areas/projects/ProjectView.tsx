// One project: its file tree, the editor of the open file, the terminal and the project tools.
// Unsaved edits are marked, saved with Ctrl+S or the save button, and never dropped without the
// teacher's consent. Files the editor cannot carry intact (binary, not UTF-8) open read-only and
// are never saved; pictures among them are drawn.
import type { JSX } from 'preact';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { createFile, createFolder, getTree, getTreeAt, readFile, writeFile, type FileNode, type Project } from './api';
import { CodeEditor, type EditorSeed } from './CodeEditor';
import { EDITOR_EXIT_ANNOUNCEMENT, EDITOR_EXIT_WINDOW_MS, EDITOR_KEYS_HINT } from './editorKeys';
import { guardByContent, guardByName, guardNotice, type FileGuard } from './fileGuard';
import { InvokeError } from '../../api/invoke';
import { isMissingFolderMessage } from './missingFolder';
import { MissingFolder } from './MissingFolder';
import { useConfirm } from '../../ui/common/ConfirmDialog';
import { entryPathProblem, entryPrefix } from './entryPath';
import { toastFailure } from '../../ui/common/errors';
import { FileTree } from './FileTree';
import { ancestorsOf, BUILD_OUTPUT_FOLDER, keepExisting, targetFolder, toggled, visibleRows, withBuildOutput } from './fileTree';
import { canSave, edited, isDirty, opened, recallSession, rememberSession, savedAs, type OpenDocument } from './openDocument';
import { PictureView } from './PictureView';
import { PromptDialog } from '../../ui/common/PromptDialog';
import { TerminalPanel } from './TerminalPanel';
import { ToolArea } from './tools/ToolArea';
import { BUILD_FINISHED_EVENT, concernsProject, dispatchFileSaved, OPEN_FILE_EVENT, useProjectEvents, type ProjectEventDetail } from './projectEvents';
import controls from '../../ui/common/controls.module.css';
import styles from './ProjectView.module.css';

interface Props {
  project: Project;
  onBack(): void;
  /** The project's entry was removed (its folder had gone), or replaced by `next`. */
  onReplaced(next: Project | null): void;
  /** Grows each time the teacher asks for the list from outside (the sidebar). */
  leaveRequest?: number;
}

/** Why the file list could not be shown: the folder is gone, or another failure. */
type TreeProblem = { kind: 'missing' } | { kind: 'failed'; text: string; detail: string | null };

type NewEntry = 'file' | 'folder' | null;

/** What the editor shows: the text, read-only for a guarded file; nothing for binary data. */
function seedFor(path: string, text: string, guard: FileGuard | null): EditorSeed | null {
  if (guard?.kind === 'image' || guard?.kind === 'binary') return null;
  return { path, text, readOnly: !!guard };
}

async function loadTree(project: Project): Promise<FileNode> {
  const [tree, dist] = await Promise.all([
    getTree(project.slug),
    // The project tree leaves build output out; teachers still want to see that a build made it.
    getTreeAt(`${project.path}/${BUILD_OUTPUT_FOLDER}`).catch(() => null),
  ]);
  return withBuildOutput(tree, dist);
}

export function ProjectView({ project, onBack, onReplaced, leaveRequest = 0 }: Props) {
  const { slug } = project;
  const [tree, setTree] = useState<FileNode | null>(null);
  const [problem, setProblem] = useState<TreeProblem | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(recallSession(slug).expanded));
  const [selected, setSelected] = useState<string | null>(() => recallSession(slug).doc?.path ?? null);
  const [doc, setDoc] = useState<OpenDocument | null>(() => recallSession(slug).doc);
  const [seed, setSeed] = useState<EditorSeed | null>(() => {
    const d = recallSession(slug).doc;
    return d && seedFor(d.path, d.text, d.guard);
  });
  const [exitAnnouncement, setExitAnnouncement] = useState('');
  const headingRef = useRef<HTMLHeadingElement>(null);
  const [saving, setSaving] = useState(false);
  const [newEntry, setNewEntry] = useState<NewEntry>(null);
  const [confirmElement, confirm] = useConfirm();
  const docRef = useRef(doc);
  docRef.current = doc;

  useEffect(() => rememberSession(slug, { doc, expanded: [...expanded] }), [slug, doc, expanded]);

  // The button that opened the project (or the dialog that created it) is gone: focus lands on
  // the project's name so keyboard and screen-reader users know where they are.
  useEffect(() => headingRef.current?.focus(), []);

  useEffect(() => {
    if (!exitAnnouncement) return;
    const timer = setTimeout(() => setExitAnnouncement(''), EDITOR_EXIT_WINDOW_MS);
    return () => clearTimeout(timer);
  }, [exitAnnouncement]);

  const refresh = useCallback(async () => {
    try {
      const next = await loadTree(project);
      setTree(next);
      setProblem(null);
      setExpanded((current) => keepExisting(next, current));
    } catch (reason) {
      const raw = reason instanceof InvokeError ? reason.rawMessage : '';
      if (isMissingFolderMessage(raw, project.path)) {
        setTree(null);
        setProblem({ kind: 'missing' });
      } else if (reason instanceof InvokeError) {
        // The list stays as it was when there is one; without one, say so instead of loading on.
        setProblem((current) => current ?? { kind: 'failed', text: reason.message, detail: reason.detail });
        toastFailure(reason);
      } else {
        setProblem({ kind: 'failed', text: String(reason), detail: null });
      }
    }
  }, [project]);
  useEffect(() => void refresh(), [refresh]);
  // A build in the build tool writes dist/, which the file list shows.
  useProjectEvents(slug, [BUILD_FINISHED_EVENT], refresh);

  const rows = visibleRows(tree, expanded);

  const confirmDiscard = () =>
    !isDirty(docRef.current) ||
    confirm({
      title: '저장하지 않은 변경 사항',
      message: `"${docRef.current?.path}" 파일의 변경 사항이 저장되지 않았습니다. 저장하지 않고 계속하면 변경 사항이 사라집니다.`,
      confirmLabel: '저장하지 않고 계속',
      danger: true,
    });

  const openFile = async (path: string, line = 0) => {
    const current = docRef.current;
    if (current?.path === path) {
      // Already open: only move to the line, keeping the teacher's unsaved edits.
      if (line > 0) setSeed((s) => (s ? { path, text: current.text, readOnly: s.readOnly, line } : s));
      return;
    }
    if (!(await confirmDiscard())) return;
    try {
      // Pictures, fonts and the like are not even read: their bytes cannot come through as text.
      const byName = guardByName(path);
      const content = byName ? '' : await readFile(slug, path);
      const guard = byName ?? guardByContent(content);
      setDoc(opened(path, content, guard));
      const next = seedFor(path, content, guard);
      setSeed(next && line > 0 ? { ...next, line } : next);
      setSelected(path);
    } catch (reason) {
      toastFailure(reason);
    }
  };

  // A tool (the publishing check) names a file and line to open.
  const openFileRef = useRef(openFile);
  openFileRef.current = openFile;
  useEffect(() => {
    const listener = (event: Event) => {
      if (!concernsProject(event, slug)) return;
      const { path, line } = (event as CustomEvent<ProjectEventDetail>).detail;
      if (typeof path === 'string' && path !== '') void openFileRef.current(path, typeof line === 'number' ? line : 0);
    };
    window.addEventListener(OPEN_FILE_EVENT, listener);
    return () => window.removeEventListener(OPEN_FILE_EVENT, listener);
  }, [slug]);

  const save = async () => {
    const current = docRef.current;
    if (!canSave(current) || saving) return;
    setSaving(true);
    try {
      await writeFile(slug, current.path, current.text);
      dispatchFileSaved(slug, current.path);
      setDoc((d) => (d && d.path === current.path ? savedAs(d, current.text) : d));
    } catch (reason) {
      toastFailure(reason);
    } finally {
      setSaving(false);
    }
  };

  const back = async () => {
    if (await confirmDiscard()) onBack();
  };

  const firstLeaveRequest = useRef(leaveRequest);
  useEffect(() => {
    if (leaveRequest !== firstLeaveRequest.current) void back();
  }, [leaveRequest]);

  const createEntry = async (kind: 'file' | 'folder', path: string) => {
    try {
      await (kind === 'file' ? createFile(slug, path) : createFolder(slug, path));
    } catch (reason) {
      toastFailure(reason);
      throw reason;
    }
    await refresh();
    setExpanded((current) => new Set([...current, ...ancestorsOf(path), ...(kind === 'folder' ? [path] : [])]));
    setSelected(path);
    if (kind === 'file') await openFile(path);
  };

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (event.defaultPrevented || !(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 's') return;
    event.preventDefault();
    void save();
  };

  const dirty = isDirty(doc);

  return (
    <div class={styles.view} onKeyDown={onKeyDown}>
      <header class={styles.header}>
        <button type="button" class={controls.button} onClick={() => void back()}>
          <i class="fi-rr-arrow-left" aria-hidden="true" /> 프로젝트 목록
        </button>
        <h1 ref={headingRef} tabIndex={-1}>
          {project.name}
        </h1>
      </header>
      {problem?.kind === 'missing' ? (
        <MissingFolder
          project={project}
          onRetry={() => void refresh()}
          onRemoved={() => onReplaced(null)}
          onTakenBack={(next) => onReplaced(next)}
        />
      ) : (
      <div class={styles.body}>
        <aside class={styles.files} aria-label="파일 탐색기">
          <div class={styles.filesBar}>
            <span>파일</span>
            <button type="button" class={controls.icon} title="새 파일" aria-label="새 파일" onClick={() => setNewEntry('file')}>
              <i class="fi-rr-add-document" aria-hidden="true" />
            </button>
            <button type="button" class={controls.icon} title="새 폴더" aria-label="새 폴더" onClick={() => setNewEntry('folder')}>
              <i class="fi-rr-add-folder" aria-hidden="true" />
            </button>
            <button type="button" class={controls.icon} title="새로 고침" aria-label="파일 목록 새로 고침" onClick={() => void refresh()}>
              <i class="fi-rr-refresh" aria-hidden="true" />
            </button>
          </div>
          <p id="file-tree-keys" class={styles.keys}>
            ↑↓ 이동 · →← 펼치기·접기 · Enter 열기
          </p>
          {tree === null && problem?.kind === 'failed' ? (
            <div class={styles.muted} role="alert" data-testid="tree-problem">
              <p>파일 목록을 불러오지 못했습니다. {problem.text}</p>
              <button type="button" class={controls.button} onClick={() => void refresh()}>
                다시 시도
              </button>
            </div>
          ) : tree === null ? (
            <p class={styles.muted}>파일을 불러오는 중입니다…</p>
          ) : (
            <FileTree
              describedBy="file-tree-keys"
              rows={rows}
              selected={selected}
              openPath={doc?.path ?? null}
              onSelect={setSelected}
              onToggle={(path) => setExpanded((current) => toggled(current, path))}
              onOpen={(path) => void openFile(path)}
            />
          )}
        </aside>
        <div class={styles.work}>
          <section class={styles.editor} aria-label="편집기">
            {doc?.guard && (
              <>
                <div class={styles.editorBar}>
                  <span class={styles.path} data-testid="open-file">
                    {doc.path}
                  </span>
                  <span class={styles.readOnly}>읽기 전용</span>
                </div>
                <div class={styles.guard} role="status" data-testid="file-guard">
                  <i class="fi-rr-lock" aria-hidden="true" />
                  <div>
                    <strong>{guardNotice(doc.guard).title}</strong>
                    <p>{guardNotice(doc.guard).detail}</p>
                  </div>
                </div>
                {doc.guard.kind === 'image' && <PictureView key={doc.path} slug={slug} path={doc.path} />}
                {seed && <CodeEditor seed={seed} onChange={() => undefined} onSave={() => undefined} />}
              </>
            )}
            {doc && !doc.guard && seed ? (
              <>
                <div class={styles.editorBar}>
                  <span class={styles.path} data-testid="open-file">
                    {doc.path}
                  </span>
                  {dirty && (
                    <span class={styles.unsaved} data-testid="unsaved-marker">
                      <span aria-hidden="true">●</span> 저장되지 않음
                    </span>
                  )}
                  {!dirty && !saving && <span class={styles.saved}>저장됨</span>}
                  <button
                    type="button"
                    class={controls.primary}
                    disabled={!dirty || saving}
                    aria-keyshortcuts="Control+S"
                    title="저장 (Ctrl+S)"
                    onClick={() => void save()}
                  >
                    <i class="fi-rr-disk" aria-hidden="true" /> {saving ? '저장 중…' : '저장'}
                  </button>
                </div>
                <p class={styles.keys}>{EDITOR_KEYS_HINT}</p>
                <CodeEditor
                  seed={seed}
                  onChange={(text) => setDoc((d) => d && edited(d, text))}
                  onSave={() => void save()}
                  onEscape={() => setExitAnnouncement(EDITOR_EXIT_ANNOUNCEMENT)}
                />
                <p class="visually-hidden" role="status">
                  {exitAnnouncement}
                </p>
              </>
            ) : doc?.guard ? null : (
              <p class={styles.placeholder}>왼쪽 파일 목록에서 파일을 선택하면 여기에서 편집할 수 있습니다.</p>
            )}
          </section>
          <div class={styles.terminal}>
            <TerminalPanel slug={slug} onFinished={() => void refresh()} />
          </div>
        </div>
        <ToolArea project={project} />
      </div>
      )}
      {newEntry && (
        <PromptDialog
          title={newEntry === 'file' ? '새 파일' : '새 폴더'}
          label={newEntry === 'file' ? '파일 경로' : '폴더 경로'}
          hint="프로젝트 폴더 기준 경로입니다. 예: css/theme.css"
          initial={entryPrefix(targetFolder(rows, selected))}
          submitLabel="만들기"
          check={entryPathProblem}
          onSubmit={(path) => createEntry(newEntry, path)}
          onClose={() => setNewEntry(null)}
        />
      )}
      {confirmElement}
    </div>
  );
}
