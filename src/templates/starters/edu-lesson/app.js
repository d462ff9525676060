// The lesson sheet: quiz answer, observation sketch and a one-line summary go to the teacher
// through the classroom SDK. Students are told apart only by the SDK's anonymous key.
(() => {
  'use strict';

  const DEFAULT_COMMENT = '학습지 활동을 완료하여 제출합니다.';
  const SKETCH_NAME = '관찰스케치.jpg';

  Oskaro.init({
    appId: "{{PROJECT_SLUG}}",
    appTitle: "{{PROJECT_NAME}}",
    autoResize: true,
    maxDimension: 1200,
    quality: 0.75
  });

  const deviceTag = document.getElementById('device-tag');
  const steps = document.getElementById('lesson-steps');
  const quiz = document.getElementById('lesson-quiz');
  const sketch = document.getElementById('lesson-sketch');
  const clearButton = document.getElementById('sketch-clear');
  const summary = document.getElementById('lesson-summary');
  const submitBar = document.getElementById('submit-bar');

  deviceTag.setAttribute('key', Oskaro.getStudentKey());

  let quizAnswer = null;
  let quizCorrect = false;

  // Moves the step bar forward only, so going back to redraw does not undo the progress shown.
  const advanceTo = (index) => {
    if (Number(steps.getAttribute('current') || 1) < index + 1) steps.go(index);
  };

  // The quiz item shows right or wrong feedback itself (the second option is right); the sheet
  // keeps the choice for the submission and moves the step bar along.
  quiz.addEventListener('edu-answer', (event) => {
    const answer = event.detail.answer;
    quizAnswer = answer && typeof answer === 'object' ? answer.index : answer;
    quizCorrect = Boolean(event.detail.correct);
    advanceTo(1);
  });

  sketch.addEventListener('edu-drawing-change', () => advanceTo(1));
  clearButton.addEventListener('click', () => sketch.clear());
  summary.addEventListener('input', () => {
    if (summary.value.trim()) advanceTo(2);
  });

  submitBar.addEventListener('edu-submit-request', async () => {
    submitBar.setStatus('pending', '학습지를 보내는 중이에요…');
    try {
      const result = await Oskaro.submit({
        comment: summary.value.trim() || DEFAULT_COMMENT,
        data: { quizAnswer, quizCorrect },
        attachments: [{ name: SKETCH_NAME, canvas: sketch.canvas }]
      });
      if (result.queued) {
        submitBar.setStatus('queued', '연결이 불안정해 학습지를 기기에 보관했어요. 연결되면 자동으로 보내요.');
      } else {
        submitBar.setStatus('success', '학습지가 선생님께 제출되었어요. 수고했어요!');
      }
    } catch (error) {
      submitBar.setStatus('error', '제출하지 못했어요. 잠시 후 다시 시도해 주세요. (' + error.message + ')');
    }
  });
})();
