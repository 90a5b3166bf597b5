import { mount } from 'svelte';
import './styles/fonts';
import './styles/global.css';
import App from './App.svelte';

mount(App, { target: document.getElementById('root')! });

// The first frame painted with the page's own fonts: the start-up benchmark reads
// this mark. The first frame lets layout request the fonts, so that fonts.ready
// waits for them.
requestAnimationFrame(() =>
  document.fonts.ready.then(() => requestAnimationFrame(() => performance.mark('vorlint:interactive'))),
);
