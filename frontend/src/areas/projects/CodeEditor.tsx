// Hosts the CodeMirror editor, loaded on first use so the rest of the interface stays light.
import { useEffect, useRef } from 'preact/hooks';
import type { EditorHandle } from './editorSetup';
import styles from './ProjectView.module.css';

export interface EditorSeed {
  path: string;
  text: string;
}

interface Props {
  /** What to show; a new seed object replaces the content, edits flow out through onChange only. */
  seed: EditorSeed;
  onChange(text: string): void;
  onSave(): void;
}

export function CodeEditor({ seed, onChange, onSave }: Props) {
  const hostRef = useRef<HTMLDivElement>(null);
  const handleRef = useRef<EditorHandle | null>(null);
  const callbacks = useRef({ onChange, onSave });
  callbacks.current = { onChange, onSave };
  const wanted = useRef(seed);
  wanted.current = seed;

  useEffect(() => {
    let cancelled = false;
    void import('./editorSetup').then(({ createEditor }) => {
      if (cancelled || !hostRef.current) return;
      handleRef.current = createEditor(hostRef.current, {
        onChange: (text) => callbacks.current.onChange(text),
        onSave: () => callbacks.current.onSave(),
      });
      handleRef.current.load(wanted.current.path, wanted.current.text);
    });
    return () => {
      cancelled = true;
      handleRef.current?.destroy();
      handleRef.current = null;
    };
  }, []);

  useEffect(() => {
    handleRef.current?.load(seed.path, seed.text);
  }, [seed]);

  return <div ref={hostRef} class={styles.editorHost} data-testid="code-editor" />;
}
