#include "window/engine/page_scripts.h"

namespace corvanel::window::engine {

std::string channel_script() {
  std::string name(channel_binding_name);
  return R"JS((() => {
  const binding = globalThis[')JS" + name + R"JS('];
  if (typeof binding !== 'function') return;
  try { delete globalThis[')JS" + name + R"JS(']; } catch (e) {}
  const send = (kind, text) => binding(kind + text);
  const webview = Object.freeze({
    postMessage(message) {
      if (typeof message === 'string') send('m', message); else send('n', '');
    },
  });
  let chrome = globalThis.chrome;
  if (typeof chrome !== 'object' || chrome === null) {
    chrome = {};
    Object.defineProperty(globalThis, 'chrome', { value: chrome, configurable: true, writable: true });
  }
  Object.defineProperty(chrome, 'webview', { value: webview });
  if (window.top === window) {
    Object.defineProperty(window, 'close', { value: function close() { send('c', ''); }, configurable: true, writable: true });
    window.addEventListener('focus', () => send('f', ''));
    window.addEventListener('blur', () => setTimeout(() => { if (!document.hasFocus()) send('b', ''); }, 0));
  }
})();)JS";
}

std::string input_guard_script(const WebViewOptions& options) {
  std::string keys;
  if (!options.developer_tools) {
    keys += "if (e.key === 'F12' || ((e.ctrlKey || e.metaKey) && e.shiftKey && ['I', 'J', 'C', 'i', 'j', 'c'].includes(e.key))) e.preventDefault();";
  }
  std::string wheel;
  if (!options.zoom_hotkeys) {
    keys += "if ((e.ctrlKey || e.metaKey) && ['+', '=', '-', '_', '0'].includes(e.key)) e.preventDefault();";
    wheel = "addEventListener('wheel', e => { if (e.ctrlKey) e.preventDefault(); }, { capture: true, passive: false });";
  }
  if (keys.empty()) return {};
  return "(() => { addEventListener('keydown', e => { " + keys + " }, true); " + wheel + " })();";
}

}  // namespace corvanel::window::engine
