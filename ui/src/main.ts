import { mount } from 'svelte';
import './styles/fonts';
import './styles/global.css';
import App from './App.svelte';

mount(App, { target: document.getElementById('root')! });
