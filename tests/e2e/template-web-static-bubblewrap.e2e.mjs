// End-to-end: the web-static template's whole path with every command confined by bubblewrap
// instead of Landlock (see support/template_path.mjs for the steps).
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/template-web-static-bubblewrap.e2e.mjs
import { templatePathJourney } from './support/template_path.mjs';

templatePathJourney('web-static', { name: '우리 반 안내', slug: 'uri-annae', sandbox: 'bubblewrap' });
