// What the page does once when it starts: subscribe to drops and export progress,
// make style changes schedule previews, and fit the window to the first view.
import { setChangeListener } from '../model/editing';
import { page } from '../model/state.svelte';
import { autoHeight } from '../interaction/auto-height';
import { exportFlow } from './export-flow';
import { intake } from './intake';
import { preview } from './preview';

export async function startPage(): Promise<void> {
  setChangeListener(page, () => preview.schedulePreview());
  autoHeight.onStart();
  // The page's first message through the bridge costs the web view 4-6 ms, so
  // the subscriptions wait until the first view is on the screen. Nothing is
  // missed: the shell keeps events until their first listener.
  await afterFirstFrame();
  await Promise.all([intake.subscribe(), exportFlow.subscribe()]);
}

/** Resolves once the page's first frame has been drawn. */
function afterFirstFrame(): Promise<void> {
  return new Promise((done) => {
    const later = () => setTimeout(done, 0);
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(later);
    else later();
  });
}
