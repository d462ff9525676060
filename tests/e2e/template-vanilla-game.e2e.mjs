// End-to-end: the vanilla-game template on a fresh machine, from 새 프로젝트 to the market (see
// support/template_path.mjs for the steps).
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/template-vanilla-game.e2e.mjs
import { templatePathJourney } from './support/template_path.mjs';

templatePathJourney('vanilla-game', { name: '동그라미 잡기', slug: 'donggeurami' });
