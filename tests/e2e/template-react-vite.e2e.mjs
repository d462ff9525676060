// End-to-end: the react-vite template on a fresh machine, from 새 프로젝트 to the market (see
// support/template_path.mjs for the steps).
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/template-react-vite.e2e.mjs
import { templatePathJourney } from './support/template_path.mjs';

templatePathJourney('react-vite', { name: '분수 탐험', slug: 'bunsu-tamheom' });
