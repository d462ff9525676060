// Failed module calls reach the teacher as a toast with the explanation of the error; the back
// end's own words, when the explanation leaves them out, are folded under "자세히".
import { InvokeError, explainFailure, messageOf } from '../../api/invoke';
import { showToast } from '../toasts';

export function toastFailure(reason: unknown): void {
  if (reason instanceof InvokeError) {
    showToast(reason.message, 'error', reason.detail);
    return;
  }
  const explained = explainFailure(messageOf(reason));
  showToast(explained.text, 'error', explained.detail);
}
