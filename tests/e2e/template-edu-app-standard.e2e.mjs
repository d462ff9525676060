// End-to-end: the edu-app-standard template on a fresh machine, from 새 프로젝트 to the market (see
// support/template_path.mjs for the steps).
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/template-edu-app-standard.e2e.mjs
import { templatePathJourney } from './support/template_path.mjs';

templatePathJourney('edu-app-standard', { name: '관찰 일기', slug: 'gwanchal-ilgi' });
