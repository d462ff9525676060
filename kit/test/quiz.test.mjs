import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';

const env = useBrowser();

// Each quiz type answered right and wrong through the UI, as a student would.
const answerWays = {
  multiple: {
    right: (quiz) => quiz.getByRole('radio', { name: '광합성' }).click(),
    wrong: (quiz) => quiz.getByRole('radio', { name: '호흡' }).click()
  },
  ox: {
    right: (quiz) => quiz.getByRole('radio', { name: /^O/ }).click(),
    wrong: (quiz) => quiz.getByRole('radio', { name: /^X/ }).click()
  },
  short: {
    right: async (quiz) => {
      await quiz.getByLabel('나의 답').fill('  서울특별시 ');
      await quiz.getByLabel('나의 답').press('Enter');
    },
    wrong: async (quiz) => {
      await quiz.getByLabel('나의 답').fill('부산');
      await quiz.getByRole('button', { name: '확인하기' }).click();
    }
  },
  ordering: {
    right: async (quiz) => {
      const wanted = ['알', '올챙이', '뒷다리가 나온 올챙이', '개구리'];
      for (let target = 0; target < wanted.length; target++) {
        let items = await quiz.locator('.edu-quiz__order-text').allTextContents();
        for (let at = items.indexOf(wanted[target]); at > target; at--) {
          await quiz.getByRole('button', { name: `${wanted[target]} 위로 옮기기`, exact: true }).click();
        }
        items = await quiz.locator('.edu-quiz__order-text').allTextContents();
        assert.equal(items[target], wanted[target]);
      }
      await quiz.getByRole('button', { name: '순서 확인하기' }).click();
    },
    // The items start shuffled and never already in order.
    wrong: (quiz) => quiz.getByRole('button', { name: '순서 확인하기' }).click()
  },
  matching: {
    right: async (quiz) => {
      await quiz.getByLabel('고래').selectOption('바다');
      await quiz.getByLabel('낙타').selectOption('사막');
      await quiz.getByLabel('펭귄').selectOption('극지방');
      await quiz.getByRole('button', { name: '짝 확인하기' }).click();
    },
    wrong: async (quiz) => {
      await quiz.getByLabel('고래').selectOption('사막');
      await quiz.getByLabel('낙타').selectOption('바다');
      await quiz.getByLabel('펭귄').selectOption('극지방');
      await quiz.getByRole('button', { name: '짝 확인하기' }).click();
    }
  }
};

for (const [type, ways] of Object.entries(answerWays)) {
  for (const outcome of ['right', 'wrong']) {
    test(`${type} quiz answered ${outcome}: feedback and edu-answer event agree`, async () => {
      const page = await env.open('/gallery.html');
      const quiz = page.locator(`#quiz-${type}-demo`);
      await page.evaluate((id) => {
        window.answers = [];
        document.getElementById(id).addEventListener('edu-answer', (event) => window.answers.push(event.detail));
      }, `quiz-${type}-demo`);
      await ways[outcome](quiz);
      const feedback = quiz.locator('edu-answer-feedback');
      assert.equal(await feedback.getAttribute('state'), outcome === 'right' ? 'correct' : 'wrong');
      assert.match(await feedback.textContent(), outcome === 'right' ? /정답이에요/ : /다시 생각해/);
      const answers = await page.evaluate(() => window.answers);
      assert.equal(answers.length, 1);
      assert.equal(answers[0].type, type);
      assert.equal(answers[0].correct, outcome === 'right');
      assert.deepEqual(page.errors || [], []);
      await page.context().close();
    });
  }
}

test('multiple choice is keyboard operable: arrows move focus, Space chooses', async () => {
  const page = await env.open('/gallery.html');
  const quiz = page.locator('#quiz-multiple-demo');
  await quiz.getByRole('radio', { name: '호흡' }).focus();
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '②광합성');
  assert.equal(await quiz.locator('edu-answer-feedback').getAttribute('state'), null, 'moving focus alone must not answer');
  await page.keyboard.press('Space');
  assert.equal(await quiz.getByRole('radio', { name: '광합성' }).getAttribute('aria-checked'), 'true');
  assert.equal(await quiz.locator('edu-answer-feedback').getAttribute('state'), 'correct');
  assert.match(await quiz.locator('edu-answer-feedback').textContent(), /엽록체/, 'explanation shown with the right answer');
  await page.context().close();
});

test('short answer with an empty input asks for an answer and fires no event', async () => {
  const page = await env.open('/gallery.html');
  const quiz = page.locator('#quiz-short-demo');
  await page.evaluate(() => {
    window.answered = 0;
    document.getElementById('quiz-short-demo').addEventListener('edu-answer', () => window.answered++);
  });
  await quiz.getByRole('button', { name: '확인하기' }).click();
  assert.equal(await quiz.locator('edu-answer-feedback').getAttribute('state'), 'info');
  assert.equal(await page.evaluate(() => window.answered), 0);
  await page.context().close();
});
