// Failed module calls reach the teacher as a toast with the explanation of the error.
import { InvokeError, explainError, messageOf } from '../../api/invoke';
import { showToast } from '../toasts';

export function toastFailure(reason: unknown): void {
  showToast(reason instanceof InvokeError ? reason.message : explainError(messageOf(reason)));
}
