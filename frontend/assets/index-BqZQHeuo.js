// The welcome page: a greeting form that asks the host's `greet` command and
// shows its answer. Plain DOM, no framework: the page is small enough that a
// few element builders say everything.

const frameworkLogo =
  'data:image/svg+xml,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="37.07" height="36" viewBox="0 0 37.07 36">' +
      '<path d="M18.54 1 L35.6 10 V26 L18.54 35 L1.47 26 V10 Z" fill="#249b73"/>' +
      '<path d="M18.54 8 L29.5 13.8 V22.2 L18.54 28 L7.6 22.2 V13.8 Z" fill="#1b4d3e"/>' +
      '<circle cx="18.54" cy="18" r="4.2" fill="#9be5c8"/>' +
      '</svg>',
  );

const sites = {
  bundler: 'https://corvanel.example/bundler',
  bridge: 'https://corvanel.example/bridge',
  framework: 'https://corvanel.example/framework',
};

function element(tag, attributes = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  node.append(...children);
  return node;
}

function logoLink(href, src, kind, alt) {
  return element('a', { href, target: '_blank' }, [element('img', { src, class: `logo ${kind}`, alt })]);
}

function welcome() {
  const state = { name: '', message: '' };

  const input = element('input', { id: 'greet-input', placeholder: 'Enter a name...' });
  const button = element('button', { type: 'submit' }, ['Greet']);
  const form = element('form', { class: 'row' }, [input, button]);
  const message = element('p');

  input.addEventListener('input', () => {
    // Exactly what was typed: the host sees leading and trailing blanks too.
    state.name = input.value;
  });

  async function greet() {
    // No catch on purpose: a refused call leaves the last greeting in place
    // and shows up as an unhandled rejection, where a developer looks first.
    state.message = await window.__BRIDGE_INTERNALS__.invoke('greet', { name: state.name });
    // textContent, never markup: a name such as <b> is shown as typed.
    message.textContent = state.message;
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    greet();
  });

  return element('main', { class: 'container' }, [
    element('h1', {}, ['Welcome to Bridge + Framework']),
    element('div', { class: 'row' }, [
      logoLink(sites.bundler, '/bundler.svg', 'bundler', 'Bundler logo'),
      logoLink(sites.bridge, '/bridge.svg', 'bridge', 'Bridge logo'),
      logoLink(sites.framework, frameworkLogo, 'framework', 'Framework logo'),
    ]),
    element('p', {}, ['Click on the Bridge, Bundler, and Framework logos to learn more.']),
    form,
    message,
  ]);
}

const app = document.getElementById('app');
app.replaceChildren(welcome());
app.setAttribute('data-v-app', '');
