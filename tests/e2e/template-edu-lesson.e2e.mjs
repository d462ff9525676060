// End-to-end: the edu-lesson template on a fresh machine, from 새 프로젝트 to the market (see
// support/template_path.mjs for the steps).
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/template-edu-lesson.e2e.mjs
import { templatePathJourney } from './support/template_path.mjs';

templatePathJourney('edu-lesson', { name: '물의 여행 학습지', slug: 'mul-yeohaeng' });
