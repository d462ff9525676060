import type { Area } from './areas';
import styles from './Sidebar.module.css';

interface Props {
  areas: readonly Area[];
  current: string;
  onSelect(id: string): void;
}

export function Sidebar({ areas, current, onSelect }: Props) {
  return (
    <nav class={styles.sidebar} aria-label="영역">
      <ul>
        {areas.map((area) => (
          <li key={area.id}>
            <button
              type="button"
              class={area.id === current ? `${styles.item} ${styles.active}` : styles.item}
              aria-current={area.id === current ? 'page' : undefined}
              onClick={() => onSelect(area.id)}
            >
              <i class={area.icon} aria-hidden="true" />
              <span>{area.label}</span>
            </button>
          </li>
        ))}
      </ul>
    </nav>
  );
}
