// Busy spinners that the shell draws over the page. Where the web view paints
// in software, a spinner turning inside the page repaints the page under it
// and copies the whole view into the window for every frame: more than a
// third of a core at 60 frames a second on a two-core machine, taken from the
// ffmpeg run the user waits for. The shell's spinner redraws its own few
// pixels. The page's element stays in the layout, still and hidden, and the
// shell is told its box and looks whenever they may have moved.
import { core, type SpinnerPlace } from './core';

/** The class that keeps a page spinner still and hidden while the shell draws it. */
export const SHELL_DRAWN = 'shell-drawn';

const shown: HTMLElement[] = [];
let sent = '';

function placeOf(el: HTMLElement): SpinnerPlace {
  const box = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  // The layout box, whatever turn a transform would give it.
  const size = el.offsetWidth;
  return {
    x: box.left + box.width / 2 - size / 2,
    y: box.top + box.height / 2 - size / 2,
    size,
    border: parseFloat(style.borderTopWidth) || 0,
    turnSeconds: parseFloat(style.animationDuration) || 0.7,
    track: style.borderRightColor,
    arc: style.borderTopColor,
  };
}

/** Tells the shell where the newest spinner on the page is, or that there is none. */
function update(): void {
  const el = shown.at(-1);
  const place = el && el.isConnected ? placeOf(el) : null;
  const text = JSON.stringify(place);
  if (text === sent) return;
  sent = text;
  (place ? core.showSpinner(place) : core.hideSpinner()).catch(() => {});
}

/** Svelte action on a spinner element: where the shell draws spinners, this one is drawn there. */
export function shellSpinner(el: HTMLElement) {
  if (!core.drawsSpinners) return;
  el.classList.add(SHELL_DRAWN);
  shown.push(el);
  // Its place changes with the window and with the size of anything that holds it.
  const moved = () => update();
  const watch = new ResizeObserver(moved);
  for (let box = el.parentElement; box; box = box.parentElement) watch.observe(box);
  window.addEventListener('resize', moved);
  update();
  return {
    destroy() {
      watch.disconnect();
      window.removeEventListener('resize', moved);
      shown.splice(shown.indexOf(el), 1);
      update();
    },
  };
}
