// End-to-end: the go-api template on a fresh machine, from 새 프로젝트 to the market (see
// support/template_path.mjs for the steps).
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/template-go-api.e2e.mjs
import { templatePathJourney } from './support/template_path.mjs';

templatePathJourney('go-api', { name: '급식 안내 서버', slug: 'geupsik-server' });
