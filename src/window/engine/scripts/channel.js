// The page's message channel, on the binding the engine layer adds: what the
// real target's web view gives a page natively (window.chrome.webview), and
// the reports the engine does not send (a top-level window.close(), focus).
// Called with the binding's name and the kind letters of its payloads.
((name, kind) => {
  const binding = globalThis[name];
  if (typeof binding !== 'function') return;
  try { delete globalThis[name]; } catch (e) {}
  const send = (letter, text) => binding(letter + text);
  const webview = Object.freeze({
    postMessage(message) {
      if (typeof message === 'string') send(kind.message, message); else send(kind.nonString, '');
    },
  });
  let chrome = globalThis.chrome;
  if (typeof chrome !== 'object' || chrome === null) {
    chrome = {};
    Object.defineProperty(globalThis, 'chrome', { value: chrome, configurable: true, writable: true });
  }
  Object.defineProperty(chrome, 'webview', { value: webview });
  if (window.top === window) {
    Object.defineProperty(window, 'close', { value: function close() { send(kind.close, ''); }, configurable: true, writable: true });
    window.addEventListener('focus', () => send(kind.focus, ''));
    window.addEventListener('blur', () => setTimeout(() => { if (!document.hasFocus()) send(kind.blur, ''); }, 0));
  }
})
