// A dialog asking for one line of text (a project's new name, a new file or folder path). It
// stays open with the typed text when the request fails, so nothing has to be typed again.
import { useState } from 'preact/hooks';
import { Dialog } from './Dialog';
import controls from './controls.module.css';

interface Props {
  title: string;
  label: string;
  initial?: string;
  hint?: string;
  submitLabel: string;
  /** Why the value cannot be used, or null. */
  check(value: string): string | null;
  /** Resolves when done; rejects (after showing why) to keep the dialog open. */
  onSubmit(value: string): Promise<void>;
  onClose(): void;
}

export function PromptDialog({ title, label, initial = '', hint, submitLabel, check, onSubmit, onClose }: Props) {
  const [value, setValue] = useState(initial);
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const problem = check(value);

  const submit = async () => {
    setShown(true);
    if (problem || busy) return;
    setBusy(true);
    try {
      await onSubmit(value.trim());
      onClose();
    } catch {
      setBusy(false);
    }
  };

  return (
    <Dialog
      title={title}
      onCancel={onClose}
      onSubmit={() => void submit()}
      actions={
        <>
          <button type="button" class={controls.button} onClick={onClose}>
            취소
          </button>
          <button type="submit" class={controls.primary} disabled={busy}>
            {submitLabel}
          </button>
        </>
      }
    >
      <label class={controls.field}>
        {label}
        <input
          lang="ko"
          autoFocus
          value={value}
          aria-invalid={shown && !!problem}
          onInput={(e) => setValue(e.currentTarget.value)}
        />
        {hint && <span class={controls.hint}>{hint}</span>}
        {shown && problem && (
          <span class={controls.problem} role="alert">
            {problem}
          </span>
        )}
      </label>
    </Dialog>
  );
}
