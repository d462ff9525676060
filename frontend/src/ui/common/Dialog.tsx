// A modal dialog on the native <dialog> element: the browser keeps focus inside, Escape cancels,
// and focus returns to where it was when the dialog closes. Every area's dialogs are built on it.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import styles from './Dialog.module.css';

interface Props {
  title: string;
  onCancel(): void;
  onSubmit(): void;
  wide?: boolean;
  children: ComponentChildren;
  actions: ComponentChildren;
}

let nextId = 1;

export function Dialog({ title, onCancel, onSubmit, wide, children, actions }: Props) {
  const ref = useRef<HTMLDialogElement>(null);
  const headingId = useRef(`dialog-title-${nextId++}`).current;

  useEffect(() => {
    const dialog = ref.current;
    const opener = document.activeElement as HTMLElement | null;
    if (dialog && !dialog.open) dialog.showModal?.();
    return () => {
      if (dialog?.open) dialog.close();
      opener?.focus?.();
    };
  }, []);

  const submit = (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit();
  };

  return (
    <dialog
      ref={ref}
      class={wide ? styles.wide : styles.dialog}
      aria-labelledby={headingId}
      onCancel={(event) => {
        event.preventDefault();
        onCancel();
      }}
    >
      <form class={styles.form} onSubmit={submit} noValidate>
        <h2 id={headingId}>{title}</h2>
        {children}
        <div class={styles.actions}>{actions}</div>
      </form>
    </dialog>
  );
}
