(function () {
  // The brownfield pattern hands every message to the host unchanged.
  Object.defineProperty(window.__BRIDGE_INTERNALS__, 'ipc', {
    value: Object.freeze(function (message) {
      window.__BRIDGE_INTERNALS__.postMessage(message);
    })
  });
})();
