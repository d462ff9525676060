import { render } from 'preact';
import { App } from './ui/App';
import './styles/global.css';
import './styles/icons.css';

render(<App shell={window.tavelund?.Shell} />, document.getElementById('app') as HTMLElement);
