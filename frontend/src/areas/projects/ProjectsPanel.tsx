// The projects area: the list, or one open project. The open project and its unsaved edits are
// remembered when the teacher visits another area, and the page warns before it is closed with
// edits unsaved.
import { useEffect, useState } from 'preact/hooks';
import type { PanelProps } from '../../ui/panels';
import { getProject, type Project } from './api';
import { anyUnsaved, forgetSession, lastOpenProject, setLastOpenProject } from './openDocument';
import { ProjectList } from './ProjectList';
import { ProjectView } from './ProjectView';
import './projectIcons.css';

function warnBeforeUnload(event: BeforeUnloadEvent) {
  if (!anyUnsaved()) return;
  event.preventDefault();
  event.returnValue = '';
}

export function ProjectsPanel({ visit = 0 }: PanelProps) {
  const [project, setProject] = useState<Project | null>(null);
  const [restoring, setRestoring] = useState(() => lastOpenProject() !== null);

  useEffect(() => {
    window.addEventListener('beforeunload', warnBeforeUnload);
    return () => window.removeEventListener('beforeunload', warnBeforeUnload);
  }, []);

  useEffect(() => {
    const slug = lastOpenProject();
    if (!slug) return;
    getProject(slug)
      .then(setProject)
      .catch(() => setLastOpenProject(null))
      .finally(() => setRestoring(false));
  }, []);

  const open = (next: Project | null) => {
    setLastOpenProject(next?.slug ?? null);
    setProject(next);
  };

  if (restoring) return null;
  if (project) {
    return (
      <ProjectView
        key={project.slug}
        project={project}
        onBack={() => open(null)}
        onReplaced={(next) => {
          forgetSession(project.slug);
          open(next);
        }}
        leaveRequest={visit}
      />
    );
  }
  return <ProjectList onOpen={open} onDeleted={forgetSession} />;
}
