// Choosing one of the teacher's projects from a drop-down, for areas that work inside a project
// (the AI helper's conversation, the lesson plan's export). The projects area keeps its own list.
import { useEffect, useState } from 'preact/hooks';
import { invokeModule } from '../../api/invoke';

export interface ProjectChoice {
  name: string;
  slug: string;
}

/**
 * The projects of the workspace, loaded once. Until they arrive, and when the call fails, the
 * list is empty; `onError` decides whether the teacher hears about the failure.
 */
export function useProjectChoices(onError?: (reason: unknown) => void): ProjectChoice[] {
  const [projects, setProjects] = useState<ProjectChoice[]>([]);
  useEffect(() => {
    invokeModule<ProjectChoice[] | null>('workspace', 'listProjects')
      // An empty or odd result is no list: showing none beats a panel that fails to render.
      .then((list) => setProjects(Array.isArray(list) ? list : []))
      .catch((reason) => onError?.(reason));
    // Loaded once per panel, with the handler of the first render.
  }, []);
  return projects;
}

interface Props {
  /** The label's text, which is also the select's accessible name. */
  label: string;
  projects: readonly ProjectChoice[];
  value: string;
  onChange(slug: string): void;
  /** The first option, standing for "no project". */
  none: { value: string; text: string };
}

export function ProjectPicker({ label, projects, value, onChange, none }: Props) {
  return (
    <label>
      {label}
      <select value={value} onChange={(e) => onChange(e.currentTarget.value)}>
        <option value={none.value}>{none.text}</option>
        {projects.map((p) => (
          <option key={p.slug} value={p.slug}>
            {p.name} ({p.slug})
          </option>
        ))}
      </select>
    </label>
  );
}
