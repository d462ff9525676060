// Sends the drawing and a one-line note to the teacher through the classroom SDK. Students are
// told apart only by the SDK's anonymous key; nothing here asks who they are.
(() => {
  'use strict';

  const DEFAULT_COMMENT = '캔버스 활동 산출물을 제출합니다.';

  Oskaro.init({
    appId: "{{PROJECT_SLUG}}",
    appTitle: "{{PROJECT_NAME}}",
    autoResize: true,
    maxDimension: 1200,
    quality: 0.75
  });

  const deviceTag = document.getElementById('device-tag');
  const canvasPad = document.getElementById('activity-canvas');
  const comment = document.getElementById('comment');
  const submitBar = document.getElementById('submit-bar');

  deviceTag.setAttribute('key', Oskaro.getStudentKey());

  submitBar.addEventListener('edu-submit-request', async () => {
    submitBar.setStatus('pending', '선생님께 보내는 중이에요…');
    try {
      const result = await Oskaro.submit({
        comment: comment.value.trim() || DEFAULT_COMMENT,
        attachments: [{ name: '활동캔버스.jpg', canvas: canvasPad.canvas }]
      });
      if (result.queued) {
        submitBar.setStatus('queued', result.message);
      } else {
        submitBar.setStatus('success', result.message || '선생님께 제출되었습니다.');
      }
    } catch (error) {
      submitBar.setStatus('error', '제출하지 못했어요. 잠시 후 다시 시도해 주세요. (' + error.message + ')');
    }
  });
})();
