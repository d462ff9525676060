// End-to-end: the web-static template on a fresh machine, from 새 프로젝트 to the market (see
// support/template_path.mjs for the steps).
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/template-web-static.e2e.mjs
import { templatePathJourney } from './support/template_path.mjs';

templatePathJourney('web-static', { name: '우리 반 안내', slug: 'uri-annae', narrow: true });
