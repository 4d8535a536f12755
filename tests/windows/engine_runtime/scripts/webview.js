// window.chrome.webview as the runtime gives it to every document before any
// other script: postMessage to the host (the message as JSON), and the
// host's messages as 'message' events whose data is the message parsed and
// whose source is window.chrome.webview itself. Also window.close() of the
// top document, and its title as it changes, which the engine does not
// report. Called with the binding's
// name, the name of the symbol the runtime delivers messages through, and the
// kind letters of the binding's payloads.
((bindingName, deliveryName, kind) => {
  const binding = globalThis[bindingName];
  if (typeof binding !== 'function') return;
  try { delete globalThis[bindingName]; } catch (e) {}
  const listeners = [];
  const webview = {
    postMessage(message) {
      const json = JSON.stringify(message);
      if (json === undefined) throw new TypeError('postMessage: the message cannot be converted to JSON');
      binding(kind.message + json);
    },
    addEventListener(type, listener) {
      if (type !== 'message' || typeof listener !== 'function' || listeners.includes(listener)) return;
      listeners.push(listener);
    },
    removeEventListener(type, listener) {
      const at = listeners.indexOf(listener);
      if (type === 'message' && at >= 0) listeners.splice(at, 1);
    },
  };
  Object.freeze(webview);
  Object.defineProperty(globalThis, Symbol.for(deliveryName), {
    value: (data) => {
      const event = new MessageEvent('message', { data, source: null });
      Object.defineProperty(event, 'source', { value: webview });
      for (const listener of [...listeners]) {
        try { listener.call(webview, event); } catch (e) { setTimeout(() => { throw e; }); }
      }
    },
  });
  let chrome = globalThis.chrome;
  if (typeof chrome !== 'object' || chrome === null) {
    chrome = {};
    Object.defineProperty(globalThis, 'chrome', { value: chrome, configurable: true, writable: true });
  }
  Object.defineProperty(chrome, 'webview', { value: webview, enumerable: true });
  if (window.top === window) {
    Object.defineProperty(window, 'close', {
      value: function close() { binding(kind.close); }, configurable: true, writable: true,
    });
    let told = null;
    const tell = () => {
      if (document.title === told) return;
      told = document.title;
      binding(kind.title + told);
    };
    new MutationObserver(tell).observe(document, { subtree: true, childList: true, characterData: true });
    document.addEventListener('DOMContentLoaded', tell);
  }
})
