// End-to-end: the react-vite template's whole path with every command confined by bubblewrap
// instead of Landlock: the dependency install from the registry, the build, git and the deploy
// (see support/template_path.mjs for the steps).
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/template-react-vite-bubblewrap.e2e.mjs
import { templatePathJourney } from './support/template_path.mjs';

templatePathJourney('react-vite', { name: '분수 탐험', slug: 'bunsu-tamheom', sandbox: 'bubblewrap' });
