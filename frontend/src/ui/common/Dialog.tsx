// A modal dialog on the native <dialog> element: Escape cancels, Tab and Shift+Tab go round the
// dialog's own controls (the browser alone lets focus leave for its address bar and back into a
// page it made inert), and focus returns to where it was when the dialog closes. Every area's
// dialogs are built on it.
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

const FOCUSABLE = 'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';

/** The controls Tab reaches inside `root`, in order. */
export function tabStops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !(el as HTMLButtonElement).disabled && el.tabIndex >= 0 && el.getClientRects().length > 0,
  );
}

/** Keeps Tab inside the dialog: from the last control to the first, and back with Shift. */
function keepTabInside(event: JSX.TargetedKeyboardEvent<HTMLDialogElement>) {
  if (event.key !== 'Tab') return;
  const stops = tabStops(event.currentTarget);
  if (stops.length === 0) {
    event.preventDefault();
    return;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const active = document.activeElement;
  const inside = active instanceof Node && event.currentTarget.contains(active);
  if (event.shiftKey && (active === first || !inside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !inside)) {
    event.preventDefault();
    first.focus();
  }
}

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
      onKeyDown={keepTabInside}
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
