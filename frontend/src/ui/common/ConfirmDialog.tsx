// "Are you sure?" for actions that lose something (deleting a project, leaving unsaved edits),
// as a promise so callers read like a plain if.
import { useCallback, useState } from 'preact/hooks';
import type { ComponentChildren, VNode } from 'preact';
import { Dialog } from './Dialog';
import controls from './controls.module.css';

export interface ConfirmOptions {
  title: string;
  message: string;
  confirmLabel: string;
  danger?: boolean;
  /** Shown below the message, e.g. the command about to run. */
  body?: ComponentChildren;
}

interface Pending extends ConfirmOptions {
  resolve(answer: boolean): void;
}

export function useConfirm(): [VNode | null, (options: ConfirmOptions) => Promise<boolean>] {
  const [pending, setPending] = useState<Pending | null>(null);

  const confirm = useCallback(
    (options: ConfirmOptions) => new Promise<boolean>((resolve) => setPending({ ...options, resolve })),
    [],
  );

  const answer = (value: boolean) => {
    pending?.resolve(value);
    setPending(null);
  };

  const element = pending && (
    <Dialog
      title={pending.title}
      onCancel={() => answer(false)}
      onSubmit={() => answer(true)}
      actions={
        <>
          <button type="button" class={controls.button} onClick={() => answer(false)}>
            취소
          </button>
          <button type="submit" class={pending.danger ? controls.danger : controls.primary}>
            {pending.confirmLabel}
          </button>
        </>
      }
    >
      <p>{pending.message}</p>
      {pending.body}
    </Dialog>
  );
  return [element, confirm];
}
